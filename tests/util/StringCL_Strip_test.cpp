/*
 * Checks TString's stripping, filtering and trimming helpers. Most tests pass a list of input and
 * expected text to ExpectEach, which applies one StringView-to-String function to each case.
 */
#include <gtest/gtest.h>

#include "util/StringCL.h"

namespace tesvora {
namespace {

struct TextCase {
    const char16_t* In;
    const char16_t* Expected;
};

void ExpectEach(const std::vector<TextCase>& cases, String (*op)(StringView)) {
    for (const auto& c : cases)
        EXPECT_EQ(ToUtf8(op(c.In)), ToUtf8(c.Expected)) << ToUtf8(c.In);
}

TEST(StringStrip, Brackets) {
    ExpectEach({{u"[dbo].[Accounts]", u"dbo.Accounts"}, {u"]x[", u"x"}, {u"", u""}},
               TString::StripBrackets);
}

TEST(StringStrip, FileAndComponentNames) {
    EXPECT_EQ(ToUtf8(TString::StripInvalidFileChars(u"a b\"c*d/e:f<g>h?i\\j|k-l.m", u"_")),
              "a_b_c_d_e_f_g_h_i_j_k-l.m");
    EXPECT_EQ(ToUtf8(TString::StripInvalidComponentNameChars(u"a b\"c*d/e:f<g>h?i\\j|k-l.m", u"")),
              "abcdefghijklm");
    EXPECT_EQ(ToUtf8(TString::StripInvalidFileChars(u"a:b", u"--")), "a--b");
    EXPECT_EQ(ToUtf8(TString::StripInvalidFileChars(u"\u00E6\u0161", u"_")), "\u00E6\u0161");
}

TEST(StringStrip, InvalidChars) {
    const TSysCharSet digits = TSysCharSet().IncludeRange(u'0', u'9');
    EXPECT_EQ(ToUtf8(TString::StripInvalidChars(u"12-34 56", digits, u"")), "123456");
    // Each invalid character is replaced by the first replacement character only, "#" here.
    EXPECT_EQ(ToUtf8(TString::StripInvalidChars(u"12-34 56", digits, u"#*")), "12#34#56");
    EXPECT_EQ(ToUtf8(TString::StripInvalidChars(u"1\u01312", digits, u"?")), "1?2");
    EXPECT_EQ(ToUtf8(TString::StripInvalidChars(u"", digits, u"?")), "");

    // With OnlyLeading, leading copies of the '0' argument go and the first other character is
    // kept; later invalid characters get the whole replacement. So "0a0b" keeps "a", keeps the
    // later "0" as a digit, and drops "b".
    struct Case {
        const char16_t* In;
        bool OnlyLeading;
        const char16_t* Replace;
        const char16_t* Expected;
    } cases[] = {
        {u"00+45 12-34", true, u"", u"+451234"},       // first other character kept as it is
        {u"00+45 12-34", true, u"<>", u"+45<>12<>34"}, // the whole replacement text
        {u"0000", true, u"x", u""},
        {u"", true, u"x", u""},
        {u"0a0b", true, u"", u"a0"},
        {u"00+45 12-34", false, u"<>", u"00<45<12<34"}, // three-argument form: first character
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToUtf8(TString::StripInvalidChars(c.In, digits, c.OnlyLeading, u'0', c.Replace)),
                  ToUtf8(c.Expected))
            << ToUtf8(c.In);
}

TEST(StringStrip, SqlQuotes) {
    ExpectEach({{u"O'Neil \"Jr\"", u"ONeil Jr"}, {u"''", u""}, {u"plain", u"plain"}},
               TString::StripInvalidSQLChars);
}

// Runs of blanks and tabs shrink to one blank, and CR LF is removed. Entities are decoded once, so
// "&amp;lt;" gives "&lt;". A tag ends at the first ">", even inside quotes, and one with no ">"
// runs to the end. A lone ">" goes while the blanks around it stay.
TEST(StringStrip, HtmlTags) {
    ExpectEach(
        {
            {u"<p>Hello</p>", u"Hello"},
            // A blank in front of a tag goes, even between words.
            {u"Hello <b>Anna</b>", u"HelloAnna"},
            {u"a  \t b", u"a b"},
            {u"line\r\none", u"lineone"},
            {u"word <br>", u"word"},
            {u"x \r\ny", u"xy"},
            {u"&lt;b&gt; &amp; &quot;q&quot; &apos;s&apos;", u"<b> & \"q\" 's'"},
            {u"&amp;lt;", u"&lt;"},
            {u"<a href=\"x>y\">link</a>", u"y\"link"},
            {u"unclosed <tag", u"unclosed"},
            {u"stray > end", u"stray  end"},
            {u"", u""},
        },
        TString::StripHTMLTags);
}

// Escaped braces and backslashes become literal. A control word is removed with the text after it
// through the next ";", as are "\par" and a trailing backslash, while bare braces and line breaks
// stay.
TEST(StringStrip, RtfTags) {
    ExpectEach(
        {
            {u"a\\{b\\}c", u"a{b}c"},
            {u"x\\b bold;y", u"xy"},
            {u"a\\\\b", u"a\\b"},
            {u"{\\rtf1;Hi}", u"{Hi}"},
            {u"end\\par", u"end"},
            {u"end\\", u"end"},
            {u"two\r\nlines", u"two\r\nlines"},
        },
        TString::StripRTFTags);
}

TEST(StringStrip, KeepAndExtract) {
    // Kept are ASCII letters and digits, "-", "*", "+", "/" and Å Æ Ö Ø in both cases; blanks, Ä,
    // punctuation and š are dropped.
    ExpectEach({{u"Ab-1 *+/\u00C5\u00C6\u00D6\u00D8\u00E5\u00E6\u00F6\u00F8\u00C4!?\u0161",
                 u"Ab-1*+/\u00C5\u00C6\u00D6\u00D8\u00E5\u00E6\u00F6\u00F8"}},
               TString::QualifyString);
    // Only ASCII digits count; the Arabic-Indic digits are dropped.
    ExpectEach({{u"+45 (12) 34-56", u"45123456"}, {u"none", u""}, {u"\u0661\u0662", u""}},
               TString::ExtractNumbers);
    const TSysCharSet vowels(u"aeiou");
    EXPECT_EQ(ToUtf8(TString::FastKeepChars(u"hotel reservation", vowels)), "oeeeaio");
    EXPECT_EQ(ToUtf8(TString::FastKeepChars(u"", vowels)), "");
}

TEST(StringStrip, Trimming) {
    // Only one trailing CR LF pair goes; a lone LF stays.
    ExpectEach({{u"line\r\n", u"line"},
                {u"line\n", u"line\n"},
                {u"line\r\n\r\n", u"line\r\n"},
                {u"\r\n", u""},
                {u"", u""}},
               TString::TrimTrailingLineFeed);
    // Every trailing character found in the set is removed, zeros before the point included, so
    // "100.00" becomes "1".
    EXPECT_EQ(ToUtf8(TString::RightTrimChars(u"12.500", u"0.")), "12.5");
    EXPECT_EQ(ToUtf8(TString::RightTrimChars(u"100.00", u"0.")), "1");
    EXPECT_EQ(ToUtf8(TString::RightTrimChars(u"abc", u"")), "abc");
    EXPECT_EQ(ToUtf8(TString::RightTrimChars(u"000", u"0")), "");
    // Everything up to and including the first "_" is dropped; text without one is unchanged.
    ExpectEach({{u"+45_99 99 99 99", u"99 99 99 99"},
                {u"99_99_99", u"99_99"},
                {u"9999", u"9999"},
                {u"_", u""}},
               TString::RemoveCountryCodeFromPhoneMask);
    // Blank or empty text becomes "(Empty)"; other text is trimmed.
    ExpectEach({{u"  Anna ", u"Anna"}, {u"  ", u"(Empty)"}, {u"", u"(Empty)"}}, TString::Empty);
}

// Digits, the comma and backspace (8) pass; any other key is cleared to 0, including non-ASCII
// digits such as U+0669.
TEST(StringStrip, NumKeyCommaOnly) {
    struct Case {
        Char Key;
        Char Expected;
    } cases[] = {{u'0', u'0'}, {u'9', u'9'}, {u',', u','}, {8, 8},
                 {u'.', 0},    {u'a', 0},    {u'-', 0},    {0x0669, 0}};
    for (const auto& c : cases) {
        Char key = c.Key;
        TString::NumKeyCommaOnly(key);
        EXPECT_EQ(key, c.Expected) << static_cast<int>(c.Key);
    }
}

} // namespace
} // namespace tesvora
