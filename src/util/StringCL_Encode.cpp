// Escaping and encoding of TString: SQL patterns, URL parameters, the GSM
// 7-bit alphabet and Base64.
#include "util/StringCL.h"

#include <array>

#include "util/StringCLPrivate.h"

namespace tesvora {

namespace {

// The GSM 03.38 default alphabet by index. Index 0x1B is the escape to the
// extension table and has no character of its own.
constexpr Char NoCharacter = 0xFFFF;
constexpr std::array<Char, 128> GsmAlphabet = {
    u'@',      u'\u00A3', u'$',      u'\u00A5',   u'\u00E8', u'\u00E9', u'\u00F9', u'\u00EC',
    u'\u00F2', u'\u00C7', u'\n',     u'\u00D8',   u'\u00F8', u'\r',     u'\u00C5', u'\u00E5',
    u'\u0394', u'_',      u'\u03A6', u'\u0393',   u'\u039B', u'\u03A9', u'\u03A0', u'\u03A8',
    u'\u03A3', u'\u0398', u'\u039E', NoCharacter, u'\u00C6', u'\u00E6', u'\u00DF', u'\u00C9',
    u' ',      u'!',      u'"',      u'#',        u'\u00A4', u'%',      u'&',      u'\'',
    u'(',      u')',      u'*',      u'+',        u',',      u'-',      u'.',      u'/',
    u'0',      u'1',      u'2',      u'3',        u'4',      u'5',      u'6',      u'7',
    u'8',      u'9',      u':',      u';',        u'<',      u'=',      u'>',      u'?',
    u'\u00A1', u'A',      u'B',      u'C',        u'D',      u'E',      u'F',      u'G',
    u'H',      u'I',      u'J',      u'K',        u'L',      u'M',      u'N',      u'O',
    u'P',      u'Q',      u'R',      u'S',        u'T',      u'U',      u'V',      u'W',
    u'X',      u'Y',      u'Z',      u'\u00C4',   u'\u00D6', u'\u00D1', u'\u00DC', u'\u00A7',
    u'\u00BF', u'a',      u'b',      u'c',        u'd',      u'e',      u'f',      u'g',
    u'h',      u'i',      u'j',      u'k',        u'l',      u'm',      u'n',      u'o',
    u'p',      u'q',      u'r',      u's',        u't',      u'u',      u'v',      u'w',
    u'x',      u'y',      u'z',      u'\u00E4',   u'\u00F6', u'\u00F1', u'\u00FC', u'\u00E0',
};

constexpr uint8_t GsmEscape = 0x1B;
constexpr uint8_t GsmQuestionMark = 0x3F;

uint8_t GsmIndex(Char c) {
    if (c != NoCharacter)
        for (size_t i = 0; i < GsmAlphabet.size(); ++i)
            if (GsmAlphabet[i] == c)
                return static_cast<uint8_t>(i);
    const auto low = static_cast<uint8_t>(c & 0xFF);
    // Only the escape character itself may produce the escape byte (callers
    // write extension characters as escape + base character); any other
    // character whose low byte happens to be 0x1B (such as a Cyrillic El)
    // would turn the character after it into an extension character.
    if (low == GsmEscape && c != GsmEscape)
        return GsmQuestionMark;
    return low;
}

constexpr char16_t Base64Alphabet[] =
    u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of a Base64 character, -1 for any other character.
int Base64Value(Char c) {
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    return -1;
}

void AppendHex(String& out, unsigned value) {
    static constexpr char16_t Hex[] = u"0123456789ABCDEF";
    out.push_back(u'%');
    out.push_back(Hex[value >> 4 & 0xF]);
    out.push_back(Hex[value & 0xF]);
}

} // namespace

String TString::EscapeString(StringView AStr) {
    String out;
    out.reserve(AStr.size());
    for (Char c : AStr) {
        switch (c) {
        case u'\'':
            out += u"''";
            break;
        case u'%':
        case u'-':
        case u'[':
        case u']':
        case u'_':
            out.push_back(u'[');
            out.push_back(c);
            out.push_back(u']');
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

String TString::ConvertParam(StringView AParam) {
    String out;
    for (Char c : AParam) {
        const bool plain = (c >= u'0' && c <= u'9') || c == u'=' || c == u'?' || c == u'@' ||
                           (c >= u'A' && c <= u'Z') || c == u'_' || c == u'`' ||
                           (c >= u'a' && c <= u'z') || c > 255;
        if (c == u' ')
            out.push_back(u'+');
        else if (plain)
            out.push_back(c);
        else
            AppendHex(out, c);
    }
    return out;
}

AnsiString TString::ConvertTo7Bit(StringView AText) {
    AnsiString out;
    out.reserve(AText.size());
    for (Char c : AText)
        out.push_back(static_cast<char>(GsmIndex(c)));
    return out;
}

String TString::MIMEEncode(PMimeBytes P, int ASize) {
    if (ASize < 0)
        throw EMimeError(u"Negative size " + strings::IntToStr(ASize) + u" of data to encode");
    if (P == nullptr && ASize > 0)
        throw EMimeError(u"No data to encode");
    String out;
    try {
        out.reserve((static_cast<size_t>(ASize) + 2) / 3 * 4);
        for (size_t i = 0; i < static_cast<size_t>(ASize); i += 3) {
            const size_t count = std::min<size_t>(3, static_cast<size_t>(ASize) - i);
            // The last group is padded with zero bits internally; the
            // caller's buffer is never read beyond ASize.
            uint32_t group = static_cast<uint32_t>(P[i]) << 16;
            if (count > 1)
                group |= static_cast<uint32_t>(P[i + 1]) << 8;
            if (count > 2)
                group |= P[i + 2];
            for (size_t k = 0; k < 4; ++k)
                out.push_back(k <= count ? Base64Alphabet[group >> (18 - 6 * k) & 0x3F] : u'=');
        }
    } catch (const std::exception& e) {
        throw EMimeError(ExceptionMessage(e));
    }
    return out;
}

TBytes TString::MIMEDeCode(StringView ACode, int& ADiscard) {
    const size_t n = ACode.size();
    ADiscard = 0;
    if (n >= 2 && ACode[n - 2] == u'=') {
        if (ACode[n - 1] != u'=')
            throw EMimeError(u"Invalid Mime Code");
        ADiscard = 2;
    } else if (n >= 1 && ACode[n - 1] == u'=') {
        ADiscard = 1;
    }

    // Padding stands for zero bits; everything outside the alphabet (line
    // breaks, blanks, stray "=") is ignored.
    std::vector<int> values;
    values.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const int v = i >= n - static_cast<size_t>(ADiscard) ? 0 : Base64Value(ACode[i]);
        if (v >= 0)
            values.push_back(v);
    }

    TBytes bytes;
    bytes.reserve(values.size() / 4 * 3 + 2);
    size_t i = 0;
    for (; i + 4 <= values.size(); i += 4) {
        const uint32_t group =
            static_cast<uint32_t>(values[i]) << 18 | static_cast<uint32_t>(values[i + 1]) << 12 |
            static_cast<uint32_t>(values[i + 2]) << 6 | static_cast<uint32_t>(values[i + 3]);
        bytes.push_back(static_cast<uint8_t>(group >> 16));
        bytes.push_back(static_cast<uint8_t>(group >> 8));
        bytes.push_back(static_cast<uint8_t>(group));
    }
    // An incomplete last group yields the whole bytes that its bits carry.
    const size_t rest = values.size() - i;
    if (rest >= 2) {
        uint32_t group = 0;
        for (size_t k = 0; k < rest; ++k)
            group |= static_cast<uint32_t>(values[i + k]) << (18 - 6 * k);
        bytes.push_back(static_cast<uint8_t>(group >> 16));
        if (rest == 3)
            bytes.push_back(static_cast<uint8_t>(group >> 8));
    }
    // The caller drops ADiscard bytes from the end; never more than there are.
    ADiscard = std::min(ADiscard, static_cast<int>(bytes.size()));
    return bytes;
}

} // namespace tesvora
