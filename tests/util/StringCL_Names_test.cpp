/*
 * Checks TString's name and number formatting: FormatFullName through parameterized cases named by
 * their Label, the zero-padding helpers, UpcaseFirstChar, locale-dependent FormatPrice, and smoker
 * status text in both directions.
 */
#include <gtest/gtest.h>

#include "util/FormatSettings.h"
#include "util/StringCL.h"

namespace tesvora {
namespace {

// Label becomes the name of each instantiated test, so it must be unique and use only letters,
// digits and underscores.
struct FullNameCase {
    const char* Label;
    const char16_t* Format;
    const char16_t* First;
    const char16_t* Last;
    const char16_t* Middle;
    const char16_t* Expected;
};

class FormatFullNameTest : public ::testing::TestWithParam<FullNameCase> {};

TEST_P(FormatFullNameTest, Formats) {
    const FullNameCase& c = GetParam();
    EXPECT_EQ(ToUtf8(TString::FormatFullName(c.Format, c.First, c.Last, c.Middle)),
              ToUtf8(c.Expected));
}

// The cases show the format upper-cased, with F, M and L taking first, middle and last name. Text
// before the first letter is always kept, and text between letters only when the following name is
// non-empty. So "Name: L" becomes "NAE: Berg": the M of Name takes the empty middle name while
// "NA" stays as prefix. Names are trimmed of blanks and control characters but keep their case.
// Without any letter the names are joined with blanks, and the middle name is dropped when the
// first is empty.
const FullNameCase FullNameCases[] = {
    {"LastCommaFirst", u"L, F", u"Anna", u"Berg", u"Marie", u"Berg, Anna"},
    {"LastCommaFirstNoLast", u"L, F", u"Anna", u"", u"", u", Anna"},
    {"LastCommaFirstNoFirst", u"L, F", u"", u"Berg", u"", u"Berg"},
    {"LastCommaFirstBothEmpty", u"L, F", u"", u"", u"", u""},
    {"AllThree", u"F M L", u"Anna", u"Berg", u"Marie", u"Anna Marie Berg"},
    {"MiddleEmptyKeepsNextSeparator", u"F M L", u"Anna", u"Berg", u"", u"Anna Berg"},
    {"FirstEmptyDropsNoSeparatorOfNext", u"F-M L", u"", u"Berg", u"Marie", u"-Marie Berg"},
    {"LowerCaseLetters", u"l, f", u"Anna", u"Berg", u"", u"Berg, Anna"},
    {"PrefixUpperCased", u"Dear F L", u"Anna", u"Berg", u"", u"DEAR Anna Berg"},
    {"LetterInsideLiteralWord", u"Name: L", u"Anna", u"Berg", u"", u"NAE: Berg"},
    {"SuffixAfterLastLetter", u"(L)", u"Anna", u"Berg", u"", u"(Berg)"},
    {"OnlyThreeLetters", u"F L M F", u"Anna", u"Berg", u"Marie", u"Anna Berg Marie F"},
    {"NamesTrimmedOfBlanks", u"F L", u"  ", u"Berg", u"", u"Berg"},
    {"NameNotUpperCased", u"F", u"anna", u"", u"", u"anna"},
    {"NoLetterFallsBack", u"--", u"Anna", u"Berg", u"Marie", u"Anna Marie Berg"},
    {"EmptyFormatAllNames", u"", u"Anna", u"Berg", u"Marie", u"Anna Marie Berg"},
    {"EmptyFormatNoMiddle", u"", u"Anna", u"Berg", u"", u"Anna Berg"},
    {"EmptyFormatOnlyLast", u"", u"", u"Berg", u"", u"Berg"},
    {"EmptyFormatOnlyFirst", u"", u"Anna", u"", u"", u"Anna"},
    {"EmptyFormatNoFirstIgnoresMiddle", u"", u"", u"Berg", u"Marie", u"Berg"},
    {"EmptyFormatNothing", u"", u"", u"", u"", u""},
    {"ControlCharactersTrimmed", u"F L", u"\tAnna", u"Berg\r\n", u"", u"Anna Berg"},
    {"CommaAndQuoteInNames", u"L, F", u"A\"n", u"B,g", u"", u"B,g, A\"n"},
};

INSTANTIATE_TEST_SUITE_P(Names, FormatFullNameTest, ::testing::ValuesIn(FullNameCases),
                         [](const auto& info) { return std::string(info.param.Label); });

// FormatNumber pads the whole text, sign included, so -5 at width 3 is "0-5". LeadingZeros pads
// only the digits and puts the sign in front, giving "-005". A width of zero or less, or narrower
// than the number, leaves it whole, except for LeftPadStr, which cuts to the width from the left.
TEST(StringNumbers, FormatNumberFamily) {
    // A guest number of 0 with the flag set leaves four blanks, the width of "/007", and a
    // negative one without the flag adds nothing.
    struct Case {
        String Got;
        const char16_t* Expected;
    } cases[] = {
        {TString::FormatNumber(5, 3), u"005"},
        {TString::FormatNumber(-5, 3), u"0-5"},
        {TString::FormatNumber(12345, 3), u"12345"},
        {TString::FormatNumber(7, 0), u"7"},
        {TString::FormatNumber(7, -2), u"7"},
        {TString::FormatReferenceNumber(42), u"000042"},
        {TString::FormatGuestNumber(7), u"007"},
        {TString::FormatCompleteNumber(42, 7, true, u'/'), u"000042/007"},
        {TString::FormatCompleteNumber(42, 0, true, u'/'), u"000042    "},
        {TString::FormatCompleteNumber(42, -1, false, u'/'), u"000042"},
        {TString::LeadingZeros(3, 5), u"005"},
        {TString::LeadingZeros(3, -5), u"-005"},
        {TString::LeadingZeros(2, 1234), u"1234"},
        {TString::LeadingZeros(0, 0), u"0"},
        {TString::LeadingZeros(-1, -7), u"-7"},
        {TString::LeadingZeros(12, INT32_MIN), u"-002147483648"},
        {TString::LeftPadStr(u"7", u'0', 3), u"007"},
        {TString::LeftPadStr(u"12345", u'0', 3), u"123"},
        {TString::LeftPadStr(u"abc", u' ', 3), u"abc"},
        {TString::LeftPadStr(u"abc", u' ', 0), u""},
        {TString::LeftPadStr(u"abc", u' ', -4), u""},
        {TString::AKIntToStrNoZero(0), u""},
        {TString::AKIntToStrNoZero(-12), u"-12"},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ToUtf8(cases[i].Got), ToUtf8(cases[i].Expected)) << "case " << i;
}

// Only a to z are upper-cased, and only at the start or after a blank; everything else is
// lower-cased, so "o'NEIL-SMITH" gives "O'neil-smith".
TEST(StringNumbers, UpcaseFirstChar) {
    struct Case {
        const char16_t* In;
        const char16_t* Expected;
    } cases[] = {
        {u"ANNA MARIE berg", u"Anna Marie Berg"},
        {u"", u""},
        {u" leading", u" Leading"},
        {u"two  blanks", u"Two  Blanks"},
        {u"\u00C5SE \u00D8STER", u"\u00E5se \u00F8ster"}, // lower-cased, not a to z
        {u"o'NEIL-SMITH", u"O'neil-smith"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToUtf8(TString::UpcaseFirstChar(c.In)), ToUtf8(c.Expected)) << ToUtf8(c.In);
}

// Amounts round half away from zero, 999.5 to 1.000 and -0.005 to -0,01, and a result that rounds
// to zero drops its sign.
TEST(StringNumbers, FormatPriceUsesLocaleSeparatorsAndRounds) {
    TFormatSettings danish;
    danish.DecimalSeparator = u',';
    danish.ThousandSeparator = u'.';
    TFormatSettings english;
    struct Case {
        const TFormatSettings* Locale;
        int Decimals;
        const char* Amount;
        const char16_t* Expected;
    } cases[] = {
        {&english, 2, "1234567.891", u"1,234,567.89"},
        {&danish, 2, "1234567.891", u"1.234.567,89"},
        {&danish, 0, "999.5", u"1.000"},
        {&danish, 0, "-999.5", u"-1.000"},
        {&danish, 2, "-0.005", u"-0,01"},
        {&danish, 2, "-0.004", u"0,00"},
        {&english, 2, "100", u"100.00"},
        {&english, 2, "-123456", u"-123,456.00"},
        {&english, 6, "1.2345", u"1.234500"},
        {&english, 3, "0", u"0.000"},
    };
    for (const auto& c : cases) {
        TScopedFormatSettings locale(*c.Locale);
        EXPECT_EQ(ToUtf8(TString::FormatPrice(static_cast<uint8_t>(c.Decimals),
                                              Currency::Parse(c.Amount))),
                  ToUtf8(c.Expected))
            << c.Amount;
    }
    TScopedFormatSettings locale(english);
    // The raw value counts ten-thousandths, so INT64_MIN prints as -922,337,203,685,477.5808 with
    // all four decimals.
    EXPECT_EQ(ToUtf8(TString::FormatPrice(4, Currency::FromRaw(INT64_MIN))),
              "-922,337,203,685,477.5808");
}

TEST(StringNumbers, SmokerText) {
    EXPECT_EQ(TString::SmokerToStr(TSmokerStatus::ssNotSmoker), u"No");
    EXPECT_EQ(TString::SmokerToStr(TSmokerStatus::ssSmoker), u"Yes");
    EXPECT_EQ(TString::SmokerToStr(TSmokerStatus::ssUnknown), u"Unknown");
    // StrToSmoker ignores case but not blanks, so "yes " is Unknown.
    struct Case {
        const char16_t* In;
        TSmokerStatus Expected;
    } cases[] = {{u"No", TSmokerStatus::ssNotSmoker}, {u"nO", TSmokerStatus::ssNotSmoker},
                 {u"YES", TSmokerStatus::ssSmoker},   {u"yes ", TSmokerStatus::ssUnknown},
                 {u"", TSmokerStatus::ssUnknown},     {u"Unknown", TSmokerStatus::ssUnknown}};
    for (const auto& c : cases)
        EXPECT_EQ(TString::StrToSmoker(c.In), c.Expected) << ToUtf8(c.In);
}

} // namespace
} // namespace tesvora
