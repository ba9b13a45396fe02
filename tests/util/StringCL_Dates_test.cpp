/*
 * Tests the TString helpers that expand shorthand typed into date, time, year, date-time and
 * currency fields into full values for the current locale. A fixture pins the clock to 5 November
 * 2014 at 10:00 and installs a Danish-style locale for each test, so a lone day number resolves
 * against a known month and year. Some tests stack a second scoped locale on top, to show that
 * day-month order, the time separator and the short date format follow the settings in force.
 * Input that cannot be read yields an empty string.
 */
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "util/DateTime.h"
#include "util/FormatSettings.h"
#include "util/StringCL.h"

namespace tesvora {
namespace {

TFormatSettings DanishLocale() {
    TFormatSettings s;
    s.DecimalSeparator = u',';
    s.ThousandSeparator = u'.';
    s.DateSeparator = u'-';
    s.TimeSeparator = u':';
    // The slash in this format stands for DateSeparator, which is why results read 07-11-2014.
    s.ShortDateFormat = u"dd/mm/yyyy";
    return s;
}

// Month-first order with a slash separator. The other fields keep whatever TFormatSettings
// defaults to.
TFormatSettings UsLocale() {
    TFormatSettings s;
    s.DateSeparator = u'/';
    s.ShortDateFormat = u"m/d/yyyy";
    return s;
}

// Fixes "today" at 5 November 2014, 10:00 and the locale for one test.
class StringDatesTest : public ::testing::Test {
protected:
    StringDatesTest() : FLocale(DanishLocale()) {
        platform::SetClockOverride([] {
            platform::LocalTime t;
            t.Year = 2014, t.Month = 11, t.Day = 5, t.Hour = 10;
            return t;
        });
    }
    // An empty callable removes the override, so later tests read the real clock again.
    ~StringDatesTest() override { platform::SetClockOverride({}); }

    // Uses the pinned today as the reference date. An empty format means the locale's short date
    // format, as the results of the other tests show. The result is converted to UTF-8 so that
    // gtest prints it readably.
    static std::string Qualify(const char16_t* entry, const char16_t* format = u"") {
        return ToUtf8(TString::QualifyDate(EncodeDate(2014, 11, 5), entry, format));
    }

    // Built in the constructor's initializer list, so the Danish locale is active for the whole
    // test body and is restored when the fixture is destroyed.
    TScopedFormatSettings FLocale;
};

// A lone day fills in the current month and year, and 31 is rejected because November has 30 days.
// Four digits read as ddmm and six as ddmmyy. Eight digits work as either yyyymmdd or ddmmyyyy.
// Lengths 3, 7 and 11 fail. With separators, two-digit year 64 becomes 1964 but 63 becomes 2063,
// while six packed digits ending 99 give 2099. Leap days and month ranges are checked, and
// 30-12-1899 is refused.
TEST_F(StringDatesTest, QualifyDateShortcuts) {
    struct Case {
        const char16_t* Entry;
        const char* Expected;
    } cases[] = {
        {u"7", "07-11-2014"},
        {u" 7 ", "07-11-2014"},
        {u"07", "07-11-2014"},
        {u"30", "30-11-2014"},
        {u"31", ""},
        {u"0", ""},
        {u"x", ""},
        {u"-1", ""},
        {u"0711", "07-11-2014"},
        {u"3102", ""},
        {u"071114", "07-11-2014"},
        {u"310299", ""},
        {u"010199", "01-01-2099"},
        {u"20141107", "07-11-2014"},
        {u"07112014", "07-11-2014"},
        {u"20141331", ""},
        {u"07.11.2014", "07-11-2014"},
        {u"2014/11/07", "07-11-2014"},
        {u"2014.13.07", ""},
        {u"123", ""},
        {u"1234567", ""},
        {u"12345678901", ""},
        {u"", ""},
        {u"7-11", "07-11-2014"},
        {u"7-11-2014", "07-11-2014"},
        {u"7 - 11 - 14", "07-11-2014"},
        {u"07-11-64", "07-11-1964"},
        {u"07-11-65", "07-11-1965"},
        {u"07-11-63", "07-11-2063"},
        {u"30-12-1899", ""},
        {u"29-02-2015", ""},
        {u"29-02-2016", "29-02-2016"},
        {u"ab-cd", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Qualify(c.Entry), c.Expected) << ToUtf8(c.Entry);
}

// The format argument replaces the locale's short date layout. Separators still come from the
// locale, so d/m/yy prints 7-11-14.
TEST_F(StringDatesTest, QualifyDateResultFormat) {
    EXPECT_EQ(Qualify(u"7", u"yyyymmdd"), "20141107");
    EXPECT_EQ(Qualify(u"7", u"d/m/yy"), "7-11-14");
}

TEST_F(StringDatesTest, QualifyDateFollowsLocaleOrder) {
    TScopedFormatSettings us(UsLocale());
    EXPECT_EQ(Qualify(u"11/7/2014"), "11/7/2014");
    // Four digits are day and month for the parser of the locale: month first here.
    EXPECT_EQ(Qualify(u"0711"), "7/11/2014");
    // Not a date month-first: read once more day-month-two-digit-year.
    EXPECT_EQ(Qualify(u"13/11/14"), "11/13/2014");
    // The nested US scope is still active at this point, so the settings read back are the US ones
    // rather than the fixture's.
    EXPECT_EQ(ToUtf8(FormatSettings().ShortDateFormat), "m/d/yyyy");
}

// One or two digits are an hour; three or four digits read as hmm or hhmm. Six digits, or a third
// separated group, carry seconds, which are range-checked (60 fails) and then dropped from the
// hh:mm result. Dot, comma and colon all separate, and five or seven digits fail.
TEST_F(StringDatesTest, QualifyTimeShortcuts) {
    struct Case {
        const char16_t* Entry;
        const char* Expected;
    } cases[] = {
        {u"9", "09:00"},
        {u"09", "09:00"},
        {u"0", "00:00"},
        {u"23", "23:00"},
        {u"24", ""},
        {u"-1", ""},
        {u"930", "09:30"},
        {u"960", ""},
        {u"0930", "09:30"},
        {u"2359", "23:59"},
        {u"2360", ""},
        {u"9.30", "09:30"},
        {u"9,30", "09:30"},
        {u"9:30", "09:30"},
        {u" 9:30 ", "09:30"},
        {u"09:30", "09:30"},
        {u"093015", "09:30"},
        {u"09:30:15", "09:30"},
        {u"09.30.15", "09:30"},
        {u"093060", ""},
        {u"1234567", ""},
        {u"", ""},
        {u"ab:cd", ""},
        {u"12345", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToUtf8(TString::QualifyTime(c.Entry)), c.Expected) << ToUtf8(c.Entry);
}

// With a dot time separator the output uses the dot, and a comma entry still reads as 9:30. A
// single minute digit after the separator ('9,3') yields empty.
TEST_F(StringDatesTest, QualifyTimeUsesLocaleSeparator) {
    TFormatSettings dotted = DanishLocale();
    dotted.TimeSeparator = u'.';
    TScopedFormatSettings locale(dotted);
    EXPECT_EQ(ToUtf8(TString::QualifyTime(u"9:30")), "09.30");
    EXPECT_EQ(ToUtf8(TString::QualifyTime(u"930")), "09.30");
    EXPECT_EQ(ToUtf8(TString::QualifyTime(u"9,30")), "09.30");
    EXPECT_EQ(ToUtf8(TString::QualifyTime(u"9,3")), "");
}

// Years 1 to 50 map into the 2000s and 51 to 99 into the 1900s; a single digit follows the same
// rule (1 gives 2001). Four digits pass unchanged, while 0, three or five digits, signs and
// letters give empty.
TEST_F(StringDatesTest, QualifyYear) {
    struct Case {
        const char16_t* Entry;
        const char* Expected;
    } cases[] = {{u"14", "2014"}, {u"50", "2050"},   {u"51", "1951"},   {u"99", "1999"},
                 {u"1", "2001"},  {u"1999", "1999"}, {u"9999", "9999"}, {u"0", ""},
                 {u"100", ""},    {u"999", ""},      {u"10000", ""},    {u"abc", ""},
                 {u"", ""},       {u"-14", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(ToUtf8(TString::QualifyYear(c.Entry)), c.Expected) << ToUtf8(c.Entry);
}

// A space splits the date part from the time part, and either part may be empty, so a leading
// space means time only. ToDateTime turns the same entries into a date value and returns 0 for
// empty or unreadable input.
TEST_F(StringDatesTest, QualifyDateTimeAndToDateTime) {
    EXPECT_EQ(ToUtf8(TString::QualifyDateTime(u"7 930")), "07-11-2014 09:30");
    EXPECT_EQ(ToUtf8(TString::QualifyDateTime(u"7")), "07-11-2014");
    EXPECT_EQ(ToUtf8(TString::QualifyDateTime(u" 930")), "09:30");
    EXPECT_EQ(ToUtf8(TString::QualifyDateTime(u"x 25")), "");
    // One or two characters that are no number count as hour 0.
    EXPECT_EQ(ToUtf8(TString::QualifyDateTime(u"x y")), "00:00");

    EXPECT_DOUBLE_EQ(TString::ToDateTime(u"7 930"),
                     EncodeDate(2014, 11, 7) + EncodeTime(9, 30, 0, 0));
    EXPECT_DOUBLE_EQ(TString::ToDateTime(u"20141107"), EncodeDate(2014, 11, 7));
    EXPECT_DOUBLE_EQ(TString::ToDateTime(u" 930"), EncodeTime(9, 30, 0, 0));
    EXPECT_DOUBLE_EQ(TString::ToDateTime(u""), 0);
    EXPECT_DOUBLE_EQ(TString::ToDateTime(u"nonsense"), 0);
}

TEST_F(StringDatesTest, ToDateTimeFallsBackToTheRawText) {
    // A short date with a month name cannot be read back; the typed text can.
    TFormatSettings named = DanishLocale();
    named.ShortDateFormat = u"dd mmm yyyy";
    TScopedFormatSettings locale(named);
    // The qualified text uses the month-name format, so it cannot be parsed back. ToDateTime must
    // therefore still reach 7 Nov 2014 09:30 from the typed input itself.
    EXPECT_EQ(ToUtf8(TString::QualifyDateTime(u"7-11-2014 9:30")), "07 Nov 2014 09:30");
    EXPECT_DOUBLE_EQ(TString::ToDateTime(u"7-11-2014 9:30"),
                     EncodeDate(2014, 11, 7) + EncodeTime(9, 30, 0, 0));
}

// Returns a fraction of a day with seconds dropped, so 09:30:15 gives 9.5/24. Unreadable input
// returns -1, which keeps failure distinct from midnight, which is 0.
TEST_F(StringDatesTest, ToTime) {
    EXPECT_DOUBLE_EQ(TString::ToTime(u"9"), 9.0 / 24);
    EXPECT_DOUBLE_EQ(TString::ToTime(u"09:30:15"), 9.5 / 24);
    EXPECT_DOUBLE_EQ(TString::ToTime(u"0"), 0.0);
    EXPECT_DOUBLE_EQ(TString::ToTime(u""), -1.0);
    EXPECT_DOUBLE_EQ(TString::ToTime(u"25"), -1.0);
    EXPECT_DOUBLE_EQ(TString::ToTime(u"12:61"), -1.0);
}

// Currency keeps four decimals: 0,00005 rounds to 0.0001 and -0,00005 to -0.0001, while 0,00004
// gives 0. The 64-bit raw range is the limit, so 922337203685477,5807 is the largest value
// accepted and the next one falls back. Codes and symbols around the number are ignored. Text with
// no digits, a second decimal separator, an inner minus or a double minus returns the default.
TEST_F(StringDatesTest, ToCurrDefReadsTypedAmounts) {
    // Default settings read a dot as the decimal and a comma as thousands. The thousands comma is
    // dropped wherever it appears, so 12.345,67 reads as 12.34567 and rounds to 12.3457.
    TFormatSettings english;
    struct Case {
        const TFormatSettings* Locale;
        const char16_t* Text;
        const char* Expected; // "default" when the default comes back
    } cases[] = {
        {nullptr, u"1.234,50 DKK", "1234.5"},
        {nullptr, u"kr. -1.234,5", "-1234.5"},
        {nullptr, u"12", "12"},
        {nullptr, u",5", "0.5"},
        {nullptr, u"5,", "5"},
        {nullptr, u"0,00005", "0.0001"},
        {nullptr, u"-0,00005", "-0.0001"},
        {nullptr, u"0,00004", "0"},
        {nullptr, u"922337203685477,5807", "922337203685477.5807"},
        {nullptr, u"-922337203685477,5808", "min"},
        {nullptr, u"922337203685477,5808", "default"},
        {nullptr, u"99999999999999999999999", "default"},
        {nullptr, u"   ", "default"},
        {nullptr, u"", "default"},
        {nullptr, u"DKK", "default"},
        {nullptr, u"1,2,3", "default"},
        {nullptr, u"12-3", "default"},
        {nullptr, u"--3", "default"},
        {&english, u"1,234.50 USD", "1234.5"},
        {&english, u"$ 12.345,67", "12.3457"},
    };
    // Equality with this value is how a case shows that the default came back.
    const Currency fallback = Currency::Parse("-7.77");
    for (const auto& c : cases) {
        TScopedFormatSettings locale(c.Locale ? *c.Locale : DanishLocale());
        const Currency got = TString::ToCurrDef(c.Text, fallback);
        const std::string text = c.Expected;
        // The lowest value is compared through FromRaw(INT64_MIN), the raw form of
        // -922337203685477,5808.
        const Currency expected = text == "default" ? fallback
                                  : text == "min"   ? Currency::FromRaw(INT64_MIN)
                                                    : Currency::Parse(text);
        EXPECT_EQ(got.Raw(), expected.Raw()) << ToUtf8(c.Text);
    }
    // ToCurr without a default gives raw 0 for unreadable text.
    EXPECT_EQ(TString::ToCurr(u"junk").Raw(), 0);
}

// Separators are read by the locale, and a non-breaking space counts as a thousands gap. Spaces
// between letters are squeezed out (U S D becomes USD), and a code alone sets the amount to 0. An
// ordinary space ends the number, and the rest, spaces removed, becomes the code.
TEST_F(StringDatesTest, ExtractCurrencyNumberAndCurrencyCode) {
    struct Case {
        const char16_t* Text;
        const char* Amount;
        const char* Code;
    } cases[] = {
        {u"1.234,50 DKK", "1234.5", "DKK"},
        {u"1\u00A0234,50EUR", "1234.5", "EUR"},
        {u"-12 U S D ", "-12", "USD"},
        {u"EUR", "0", "EUR"},
        {u"12", "12", ""},
        {u"1 234,50 DKK", "1", "234,50DKK"},
    };
    for (const auto& c : cases) {
        Currency amount = Currency::Parse("99");
        String code = u"old";
        TString::ExtractCurrencyNumberAndCurrencyCode(c.Text, amount, code);
        EXPECT_EQ(amount.Raw(), Currency::Parse(c.Amount).Raw()) << ToUtf8(c.Text);
        EXPECT_EQ(ToUtf8(code), c.Code) << ToUtf8(c.Text);
    }
    // Blank input must leave both outputs at their old values, unlike the lone EUR case above,
    // which reset the amount to 0.
    Currency amount = Currency::Parse("99");
    String code = u"old";
    TString::ExtractCurrencyNumberAndCurrencyCode(u"  ", amount, code);
    EXPECT_EQ(amount.Raw(), Currency::Parse("99").Raw());
    EXPECT_EQ(code, u"old");
}

} // namespace
} // namespace tesvora
