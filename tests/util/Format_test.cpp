/*
 * Checks Format, the printf-like formatter that renders a TConstArray of tagged values, and
 * TVarRec, the element type of that array. A parameterized table runs each specifier case under a
 * fixed neutral locale and a scoped money format, so the expected text does not depend on the
 * machine's settings. Separate tests cover per-call separators, the money layout codes, the
 * EConvertError messages for bad formats or missing arguments, the kind number each TVarRec
 * constructor yields, and that stored text outlives its source variable.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "util/Exceptions.h"
#include "util/Format.h"

namespace tesvora {
namespace {

// Settings every table case runs under: dot decimals, comma thousands and two currency decimals.
// This is why %m and %n results below show two decimals and comma grouping.
TFormatSettings Neutral() {
    TFormatSettings s;
    s.DecimalSeparator = u'.';
    s.ThousandSeparator = u',';
    s.CurrencyDecimals = 2;
    return s;
}

// One table row: a readable label, the format text, its arguments and the exact expected output.
struct TCase {
    const char16_t* Label;
    const char16_t* FormatText;
    TConstArray Args;
    const char16_t* Expected;
};

// gtest prints a failing parameter through this overload. Without it, a failure would show the
// struct's raw bytes instead of the label.
void PrintTo(const TCase& c, std::ostream* os) {
    *os << ToUtf8(c.Label);
}

class FormatTable : public ::testing::TestWithParam<TCase> {};

TEST_P(FormatTable, Formats) {
    const TCase& c = GetParam();
    // Both guards are scoped, so each case gets a fresh locale and money format, and nothing leaks
    // into the next case. The money format puts the dollar sign first, with positive layout 0 and
    // negative layout 1: 2.0 gives $2.00 and -2.0 gives -$2.00.
    TScopedFormatSettings locale(Neutral());
    TScopedMoneyFormat money({u"$", 0, 1});
    EXPECT_EQ(Format(c.FormatText, c.Args), String(c.Expected)) << ToUtf8(c.Label);
}

// Notable rules pinned here: after an explicit index, a plain specifier goes on from the next
// index, so %1:s %s %0:s over a,b,c gives b c a. A star takes the width from an int argument, and
// a negative width left-aligns. Ties round away from zero (-2.675 to -2.68). %u and %x show a
// negative int as its 32-bit pattern. %e defaults to 15 significant digits with a three-digit
// signed exponent. %g turns scientific at 0.000001 but not at 0.00001.
INSTANTIATE_TEST_SUITE_P(
    Specifiers, FormatTable,
    ::testing::Values(
        TCase{u"plain text", u"no signs", {}, u"no signs"},
        TCase{u"percent", u"100%%", {}, u"100%"},
        TCase{u"string", u"%s.%s", {u"TA", String(u"B")}, u"TA.B"},
        TCase{u"ansi string", u"[%s]", {AnsiString("ab")}, u"[ab]"},
        TCase{u"ansi high byte", u"%s", {AnsiString("\xE9")}, u"\u00E9"},
        TCase{u"wide char", u"%s", {u'x'}, u"x"},
        TCase{u"variant text", u"%s", {Variant(int32_t{7})}, u"7"},
        TCase{u"string precision cuts", u"%.2s", {u"abcdef"}, u"ab"},
        TCase{u"width right", u"(%4s)", {u"aa"}, u"(  aa)"},
        TCase{u"width left", u"(%-4s)", {u"aa"}, u"(aa  )"},
        TCase{u"empty text without width", u"[%s]", {u""}, u"[]"},
        TCase{u"index then left width", u"[%0:-3s]", {u"a"}, u"[a  ]"},
        TCase{u"precision without digits", u"%.f", {2.5}, u"3"},
        TCase{u"width smaller than text", u"%1s", {u"abc"}, u"abc"},
        TCase{u"star width", u"(%*s)", {3, u"a"}, u"(  a)"},
        TCase{u"negative star width aligns left", u"(%*s)", {-3, u"a"}, u"(a  )"},
        TCase{u"decimal", u"%d", {-42}, u"-42"},
        TCase{u"decimal precision", u"(%.3d)", {99}, u"(099)"},
        TCase{u"decimal precision negative", u"%.4d", {-7}, u"-0007"},
        TCase{u"int64", u"%d", {int64_t{1} << 40}, u"1099511627776"},
        TCase{u"int64 minimum", u"%d", {INT64_MIN}, u"-9223372036854775808"},
        TCase{u"unsigned of negative integer", u"%u", {-1}, u"4294967295"},
        TCase{u"unsigned 32 bit value", u"%u", {uint32_t{4000000000u}}, u"4000000000"},
        TCase{u"hex upper", u"%x", {255}, u"FF"}, TCase{u"hex precision", u"%.4x", {255}, u"00FF"},
        TCase{u"hex of negative integer", u"%x", {-1}, u"FFFFFFFF"},
        TCase{u"index", u"%2:s %1:s %0:s", {u"1st", u"2nd", u"3rd"}, u"3rd 2nd 1st"},
        TCase{u"index then continue", u"%1:s %s %0:s", {u"a", u"b", u"c"}, u"b c a"},
        TCase{u"index with width", u"[%1:3d]", {1, 2}, u"[  2]"},
        TCase{u"fixed default", u"%f", {2.5}, u"2.50"},
        TCase{u"fixed rounds half away", u"%.2f", {1.005}, u"1.01"},
        TCase{u"fixed negative half", u"%.2f", {-2.675}, u"-2.68"},
        TCase{u"fixed no decimals", u"%.0f", {2.5}, u"3"},
        TCase{u"fixed small negative is zero", u"%.2f", {-0.001}, u"0.00"},
        TCase{u"fixed carry", u"%.1f", {9.96}, u"10.0"},
        TCase{u"fixed below one", u"%.3f", {0.0625}, u"0.063"},
        TCase{u"fixed currency exact", u"%.4f", {Currency::FromRaw(-123456789)}, u"-12345.6789"},
        TCase{u"fixed width", u"%8.2f", {3.14159}, u"    3.14"},
        TCase{u"number thousands", u"%n", {1234567.891}, u"1,234,567.89"},
        TCase{u"number small", u"%.0n", {999.0}, u"999"},
        TCase{u"number negative", u"%.1n", {-1234.56}, u"-1,234.6"},
        TCase{u"money", u"%m", {Currency::FromUnits(1234, 5000)}, u"$1,234.50"},
        TCase{u"money negative", u"%m", {-2.0}, u"-$2.00"},
        TCase{u"money precision", u"%.0m", {2.0}, u"$2"},
        TCase{u"scientific", u"%e", {1234.5}, u"1.23450000000000E+003"},
        TCase{u"scientific precision", u"%.3e", {-0.00012345}, u"-1.23E-004"},
        TCase{u"scientific zero", u"%.2e", {0.0}, u"0.0E+000"},
        TCase{u"general integer", u"%g", {2.0}, u"2"},
        TCase{u"general fraction", u"%g", {123.456}, u"123.456"},
        TCase{u"general large", u"%.2g", {123456789.123456789}, u"1.2E008"},
        TCase{u"general precision", u"%.6g", {123456789.123456789}, u"1.23457E008"},
        TCase{u"general fits", u"%.15g", {123456789.123456789}, u"123456789.123457"},
        TCase{u"general tiny", u"%g", {0.000001}, u"1E-006"},
        TCase{u"general small fixed", u"%g", {0.00001}, u"0.00001"},
        TCase{u"general zero", u"%g", {0.0}, u"0"}, TCase{u"infinity", u"%f", {1.0 / 0.0}, u"INF"},
        TCase{u"pointer null",
              u"%p",
              {nullptr},
              sizeof(void*) == 4 ? u"00000000" : u"0000000000000000"},
        TCase{u"pointer value",
              u"%p",
              {reinterpret_cast<const void*>(uintptr_t{0xABCDEF})},
              sizeof(void*) == 4 ? u"00ABCDEF" : u"0000000000ABCDEF"},
        TCase{u"upper-case letters", u"%S %D", {u"a", 1}, u"a 1"}),
    [](const auto& info) {
        // Test names must be plain identifiers, so each case is named by its position (c0, c1,
        // ...). The readable label reaches the output through PrintTo and the failure message
        // instead.
        std::string name = "c" + std::to_string(info.index);
        return name;
    });

// The settings are passed straight to Format rather than installed. Every float specifier picks up
// the comma decimal, but only %n groups thousands: 1234.5 becomes 1.234,50.
TEST(Format, LocaleSeparators) {
    TFormatSettings s = Neutral();
    s.DecimalSeparator = u',';
    s.ThousandSeparator = u'.';
    EXPECT_EQ(Format(u"%n|%f|%e|%g", {1234.5, 1.25, 1.5, 0.5}, s),
              u"1.234,50|1,25|1,50000000000000E+000|0,5");
}

// Each row pairs a positive and a negative layout code with the output for 1.5 and -1.5 under the
// currency text kr. For example, negative code 0 wraps the amount in parentheses, 5 puts the minus
// first and the symbol after, and 15 wraps the trailing-symbol form in parentheses.
TEST(Format, MoneyLayouts) {
    TScopedFormatSettings locale(Neutral());
    struct TLayout {
        uint8_t Positive, Negative;
        const char16_t* Expected;
    };
    const TLayout layouts[] = {{0, 0, u"kr1.50|(kr1.50)"},    {1, 5, u"1.50kr|-1.50kr"},
                               {2, 9, u"kr 1.50|-kr 1.50"},   {3, 8, u"1.50 kr|-1.50 kr"},
                               {3, 15, u"1.50 kr|(1.50 kr)"}, {0, 12, u"kr1.50|kr -1.50"}};
    for (const TLayout& l : layouts) {
        TScopedMoneyFormat money({u"kr", l.Positive, l.Negative});
        EXPECT_EQ(Format(u"%m|%m", {1.5, -1.5}), l.Expected)
            << int(l.Positive) << "/" << int(l.Negative);
    }
}

// Every case must raise EConvertError with a message that quotes the whole format text. Type
// mismatches, an unknown letter, a trailing percent, a text star argument and an overflowing width
// share one message. Running out of arguments, by count or by explicit index, has its own.
TEST(Format, ErrorsNameTheFormat) {
    struct TBad {
        const char16_t* FormatText;
        TConstArray Args;
        const char16_t* Message;
    };
    const TBad cases[] = {
        {u"%d", {u"text"}, u"Format '%d' invalid or incompatible with argument"},
        {u"%f", {1}, u"Format '%f' invalid or incompatible with argument"},
        {u"%s", {1}, u"Format '%s' invalid or incompatible with argument"},
        {u"%p", {1}, u"Format '%p' invalid or incompatible with argument"},
        {u"%q", {1}, u"Format '%q' invalid or incompatible with argument"},
        {u"abc %", {1}, u"Format 'abc %' invalid or incompatible with argument"},
        {u"%*d", {u"x", 1}, u"Format '%*d' invalid or incompatible with argument"},
        {u"%99999999999d", {1}, u"Format '%99999999999d' invalid or incompatible with argument"},
        {u"%s %s", {u"one"}, u"No argument for format '%s %s'"},
        {u"%3:s", {u"one"}, u"No argument for format '%3:s'"},
    };
    for (const TBad& c : cases) {
        try {
            (void)Format(c.FormatText, c.Args);
            // Reached only when Format returns normally, which counts as a failure. An exception
            // of any other type escapes the loop and fails the test as well.
            ADD_FAILURE() << "no error for " << ToUtf8(c.FormatText);
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}

// Each value must report the kind number at the same position in expected. Number 7 is absent from
// the list and is checked separately with a null TObject pointer.
TEST(VarRec, KindsFollowTheClassicNumbering) {
    int local = 0;
    const TConstArray values = {1,
                                true,
                                'c',
                                1.5,
                                TVarRec::ShortString("s"),
                                &local,
                                "pchar",
                                TVarRec::Class(&local),
                                u'w',
                                TVarRec::PWideChar(u"pw"),
                                AnsiString("ansi"),
                                Currency::FromUnits(1),
                                Variant(int32_t{2}),
                                TVarRec::Interface(std::make_shared<int>(3)),
                                TVarRec::WideString(u"ws"),
                                int64_t{5},
                                u"unicode"};
    const int expected[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    // Stops the loop from reading past expected if an entry is added to one array but not the
    // other.
    ASSERT_EQ(values.size(), std::size(expected));
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(static_cast<int>(values[i].Kind()), expected[i]) << i;
    EXPECT_EQ(static_cast<int>(TVarRec(static_cast<const TObject*>(nullptr)).Kind()), 7);
}

TEST(VarRec, ShortStringIsCutTo255Bytes) {
    EXPECT_EQ(TVarRec::ShortString(AnsiString(300, 'a')).AsShortString().size(), 255u);
}

TEST(VarRec, WrongKindAccessRaises) {
    // Reading a value as the wrong kind throws instead of converting. The next line shows the same
    // accessor succeeds when the kind matches.
    EXPECT_THROW((void)TVarRec(1).AsUnicodeString(), EConvertError);
    EXPECT_EQ(TVarRec(u"x").AsUnicodeString(), u"x");
}

TEST(VarRec, TextOutlivesTheCallersVariable) {
    TConstArray copy;
    {
        String name = u"temporary";
        // The inner scope destroys name before Format reads the array. The test therefore passes
        // only if the stored element keeps the text alive by itself.
        copy.push_back(name);
    }
    EXPECT_EQ(Format(u"%s", copy), u"temporary");
}

} // namespace
} // namespace tesvora
