/*
 * Checks TString's encoders against fixed cases and against references built inside the tests.
 * Covered are LIKE-pattern escaping, URL parameter encoding, the 7-bit conversion and Base64 in
 * both directions. The 7-bit test derives the expected byte of each of the 65536 code units from
 * GsmRows, and the Base64 test compares against ReferenceBase64, so neither check relies on the
 * encoder's own tables. Random inputs use fixed seeds, so a failing round repeats on every run.
 */
#include <gtest/gtest.h>

#include <random>

#include "util/StringCL.h"

namespace tesvora {
namespace {

// Single quotes are doubled and each of % _ [ ] - is wrapped in brackets, so "[x]" becomes
// "[[]x[]]"; caret, backslash and double quote pass unchanged.
TEST(StringEncode, EscapeStringForLikePatterns) {
    struct Case {
        const char16_t* In;
        const char16_t* Expected;
    } cases[] = {
        {u"O'Neil", u"O''Neil"},
        {u"100%", u"100[%]"},
        {u"a_b", u"a[_]b"},
        {u"[x]", u"[[]x[]]"},
        {u"x-y", u"x[-]y"},
        {u"'; DROP TABLE Accounts --", u"''; DROP TABLE Accounts [-][-]"},
        {u"''", u"''''"},
        {u"^\\\"", u"^\\\""},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToUtf8(TString::EscapeString(c.In)), ToUtf8(c.Expected)) << ToUtf8(c.In);
}

TEST(StringEncode, EscapedTextNeverEndsTheLiteral) {
    // Inside '...' a lone quote would end the literal: every quote of the
    // result must come in pairs, whatever the input.
    std::mt19937 random(7);
    // The draw below uses the size minus one, so the literal's trailing null is never picked, only
    // the ten listed characters.
    const char16_t pool[] = u"'%_[]-a \"\\";
    for (int round = 0; round < 500; ++round) {
        String text;
        for (int i = 0; i < 12; ++i)
            text.push_back(pool[random() % (std::size(pool) - 1)]);
        const String escaped = TString::EscapeString(text);
        size_t run = 0;
        // The loop runs one step past the end so that a run of quotes closing the result is
        // checked too.
        for (size_t i = 0; i <= escaped.size(); ++i) {
            if (i < escaped.size() && escaped[i] == u'\'') {
                ++run;
                continue;
            }
            EXPECT_EQ(run % 2, 0u) << ToUtf8(text);
            run = 0;
        }
    }
}

// Space becomes "+" and the listed punctuation gets two upper-case hex digits. Latin-1 code units
// such as æ and ÿ are written as one %XX byte, not UTF-8, while the euro sign passes through
// unchanged.
TEST(StringEncode, ConvertParamForUrls) {
    struct Case {
        const char16_t* In;
        const char16_t* Expected;
    } cases[] = {
        {u"a b&c=d?e@f_g`h", u"a+b%26c=d?e@f_g`h"},
        {u"Az09", u"Az09"},
        {u"+%#/.-~*", u"%2B%25%23%2F%2E%2D%7E%2A"},
        {u"\n\t", u"%0A%09"},
        {u"\u00E6\u00FF", u"%E6%FF"},
        {u"\u20AC", u"\u20AC"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToUtf8(TString::ConvertParam(c.In)), ToUtf8(c.Expected)) << ToUtf8(c.In);
}

// The GSM 03.38 default alphabet as published: 16 rows (low four bits) by 8
// columns (high three bits). 0 marks the escape to the extension table.
constexpr char16_t GsmRows[16][8] = {
    {u'@', 0x0394, u' ', u'0', 0x00A1, u'P', 0x00BF, u'p'},
    {0x00A3, u'_', u'!', u'1', u'A', u'Q', u'a', u'q'},
    {u'$', 0x03A6, u'"', u'2', u'B', u'R', u'b', u'r'},
    {0x00A5, 0x0393, u'#', u'3', u'C', u'S', u'c', u's'},
    {0x00E8, 0x039B, 0x00A4, u'4', u'D', u'T', u'd', u't'},
    {0x00E9, 0x03A9, u'%', u'5', u'E', u'U', u'e', u'u'},
    {0x00F9, 0x03A0, u'&', u'6', u'F', u'V', u'f', u'v'},
    {0x00EC, 0x03A8, u'\'', u'7', u'G', u'W', u'g', u'w'},
    {0x00F2, 0x03A3, u'(', u'8', u'H', u'X', u'h', u'x'},
    {0x00C7, 0x0398, u')', u'9', u'I', u'Y', u'i', u'y'},
    {u'\n', 0x039E, u'*', u':', u'J', u'Z', u'j', u'z'},
    {0x00D8, 0, u'+', u';', u'K', 0x00C4, u'k', 0x00E4},
    {0x00F8, 0x00C6, u',', u'<', u'L', 0x00D6, u'l', 0x00F6},
    {u'\r', 0x00E6, u'-', u'=', u'M', 0x00D1, u'm', 0x00F1},
    {0x00C5, 0x00DF, u'.', u'>', u'N', 0x00DC, u'n', 0x00FC},
    {0x00E5, 0x00C9, u'/', u'?', u'O', 0x00A7, u'o', 0x00E0},
};

TEST(StringEncode, ConvertTo7BitFollowsThePublishedAlphabet) {
    std::vector<int> expected(0x10000, -1);
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 8; ++column)
            if (GsmRows[row][column] != 0)
                expected[GsmRows[row][column]] = column * 16 + row;
    // Every code unit: its index in the alphabet, or else its low 8 bits.
    for (int code = 0; code < 0x10000; ++code) {
        const String text(1, static_cast<Char>(code));
        const AnsiString bytes = TString::ConvertTo7Bit(text);
        ASSERT_EQ(bytes.size(), 1u);
        int want = expected[code] >= 0 ? expected[code] : (code & 0xFF);
        // The low-byte fallback can land on 0x1B, as U+041B does; that case is expected as '?',
        // while the code unit 0x1B itself keeps 0x1B.
        if (want == 0x1B && code != 0x1B)
            want = '?'; // see NoCharacterButEscapeBecomesTheEscapeByte

        ASSERT_EQ(static_cast<uint8_t>(bytes[0]), want) << "code " << code;
    }
    // The length is given explicitly because '@' maps to a zero byte. The backtick is outside the
    // alphabet and keeps its low byte 0x60.
    EXPECT_EQ(TString::ConvertTo7Bit(u"@\u00A3`"), std::string("\x00\x01\x60", 3));
    EXPECT_EQ(TString::ConvertTo7Bit(u""), "");
}

TEST(StringEncode, NoCharacterButEscapeBecomesTheEscapeByte) {
    // 0x1B makes the receiver read the next byte from the extension table:
    // a Cyrillic El (U+041B) must not turn the "e" after it into a euro sign.
    EXPECT_EQ(TString::ConvertTo7Bit(u"\u041Be"), "?e");
    // U+011B also has 0x1B as its low byte, so it takes the same '?' path.
    EXPECT_EQ(TString::ConvertTo7Bit(u"\u011Be"), "?e");
    // The escape character itself stays: it is how extension characters are written.
    EXPECT_EQ(TString::ConvertTo7Bit(u"\x1B"
                                     u"e"),
              "\x1B"
              "e");
    for (int code = 0; code < 0x10000; ++code)
        if (code != 0x1B)
            ASSERT_NE(TString::ConvertTo7Bit(String(1, static_cast<Char>(code)))[0], '\x1B')
                << code;
}

// Base64 written bit by bit, independent of the encoder under test.
std::string ReferenceBase64(const std::vector<uint8_t>& bytes) {
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Worked example: "f" is 01100110, padded to 011001 100000. That gives indices 25 and 32,
    // "Zg", then two "=" to reach a multiple of four: "Zg==".
    std::string bits;
    for (uint8_t b : bytes)
        for (int i = 7; i >= 0; --i)
            bits.push_back((b >> i & 1) ? '1' : '0');
    while (bits.size() % 6 != 0)
        bits.push_back('0');
    std::string out;
    for (size_t i = 0; i < bits.size(); i += 6)
        out.push_back(alphabet[std::stoi(bits.substr(i, 6), nullptr, 2)]);
    while (out.size() % 4 != 0)
        out.push_back('=');
    return out;
}

TEST(StringEncode, MimeEncodeMatchesReferenceOnRandomInput) {
    std::mt19937 random(20141105);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> data(random() % 70);
        for (auto& b : data)
            b = static_cast<uint8_t>(random());
        const String encoded = TString::MIMEEncode(data.data(), static_cast<int>(data.size()));
        ASSERT_EQ(ToUtf8(encoded), ReferenceBase64(data)) << "round " << round;

        int discard = -1;
        TBytes decoded = TString::MIMEDeCode(encoded, discard);
        // Discard counts the zero bytes the decoder adds for padding: 4 input bytes leave
        // remainder 1, so (3-1)%3 = 2; 3 bytes give 0.
        ASSERT_EQ(discard, static_cast<int>((3 - data.size() % 3) % 3));
        ASSERT_EQ(decoded.size(), data.size() + static_cast<size_t>(discard));
        // Decoding yields whole three-byte groups, so the padding bytes are cut off before the
        // comparison with the input.
        decoded.resize(decoded.size() - static_cast<size_t>(discard));
        ASSERT_EQ(decoded, data) << "round " << round;
    }
}

TEST(StringEncode, MimeEncodeRfcVectorsAndErrors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, code] : vectors) {
        const std::string text = plain;
        EXPECT_EQ(ToUtf8(TString::MIMEEncode(reinterpret_cast<const uint8_t*>(text.data()),
                                             static_cast<int>(text.size()))),
                  code);
    }
    // A null pointer is accepted only with length zero; null with a positive length, or a negative
    // length, throws EMimeError.
    EXPECT_EQ(TString::MIMEEncode(nullptr, 0), u"");
    EXPECT_THROW((void)TString::MIMEEncode(nullptr, 3), EMimeError);
    const uint8_t one = 1;
    EXPECT_THROW((void)TString::MIMEEncode(&one, -1), EMimeError);
}

// Padded groups still decode to three bytes, the surplus ones zero, and discard tells how many to
// drop. An unpadded tail yields only its whole bytes and leaves discard at 0, so the six bits of
// the lone "Y" in "Zm9vY" add nothing.
TEST(StringEncode, MimeDecode) {
    struct Case {
        const char16_t* Code;
        int Discard;
        std::vector<uint8_t> Bytes;
    } cases[] = {
        {u"QQ==", 2, {0x41, 0, 0}},
        {u"QUI=", 1, {0x41, 0x42, 0}},
        {u"QUJD", 0, {0x41, 0x42, 0x43}},
        {u"Zm9v\r\nYmFy", 0, {'f', 'o', 'o', 'b', 'a', 'r'}},
        {u" Zm 9v ", 0, {'f', 'o', 'o'}},
        {u"Zm9vYg", 0, {'f', 'o', 'o', 'b'}}, // unpadded: whole bytes of the last group
        {u"Zm9vYmE", 0, {'f', 'o', 'o', 'b', 'a'}},
        {u"Zm9vY", 0, {'f', 'o', 'o'}},
        {u"QQ==\r\n", 0, {0x41}}, // padding before a line break is ignored
        {u"", 0, {}},
        {u"=", 0, {}},           // no byte to discard
        {u"Q===", 2, {0x40, 0}}, // stray "=" inside is dropped like any non-alphabet character
    };
    for (const auto& c : cases) {
        int discard = -1;
        EXPECT_EQ(TString::MIMEDeCode(c.Code, discard), c.Bytes) << ToUtf8(c.Code);
        EXPECT_EQ(discard, c.Discard) << ToUtf8(c.Code);
    }
    // An "=" followed by an alphabet character is an error, reported with the message checked
    // below.
    for (const char16_t* bad : {u"QQ=A", u"=A"}) {
        int discard = -1;
        try {
            (void)TString::MIMEDeCode(bad, discard);
            ADD_FAILURE() << "no error for " << ToUtf8(bad);
        } catch (const EMimeError& e) {
            EXPECT_EQ(ToUtf8(e.Message()), "Invalid Mime Code");
        }
    }
}

} // namespace
} // namespace tesvora
