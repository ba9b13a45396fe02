/*
 * Tests serial dates (day 0 is 1899-12-30, fractions are the time of day), FormatDateTime
 * patterns, the fixed-point Currency type's rounding, arithmetic and overflow, and exception
 * message forms. TFormatSettings is filled in by hand so the results do not depend on the
 * machine's locale.
 */
#include <gtest/gtest.h>

#include "util/Currency.h"
#include "util/DateTime.h"
#include "util/Exceptions.h"

namespace tesvora {
namespace {

// 1900-01-01 is serial 2, two days after day 0. The first and last cases are the calendar's ends,
// 1-1-1 and 9999-12-31.
TEST(DateTime, EncodeDecodeKnownDays) {
    struct Case {
        int Y, M, D;
        double Serial;
    } cases[] = {{1899, 12, 30, 0},    {1900, 1, 1, 2},    {2014, 11, 5, 41948},
                 {2000, 2, 29, 36585}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465}};
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.Y, c.M, c.D), c.Serial) << c.Y << "-" << c.M << "-" << c.D;
        TDateParts p = DecodeDate(c.Serial);
        // Packing as yyyymmdd checks all three parts in one comparison.
        EXPECT_EQ(p.Year * 10000 + p.Month * 100 + p.Day, c.Y * 10000 + c.M * 100 + c.D);
    }
    // 2015 is not a leap year, so 29 February is refused.
    EXPECT_THROW((void)EncodeDate(2015, 2, 29), EConvertError);
}

TEST(DateTime, FormatPatterns) {
    TFormatSettings s;
    s.DateSeparator = u'.';
    s.TimeSeparator = u':';
    s.ShortDateFormat = u"dd/mm/yyyy";
    s.LongTimeFormat = u"hh:nn:ss";
    // The EncodeTime arguments are hour, minute, second and millisecond. 45 ms prints as "045"
    // under zzz.
    TDateTime t = EncodeDate(2014, 11, 5) + EncodeTime(14, 3, 27, 45);
    struct Case {
        const char16_t* Format;
        const char16_t* Expected;
    } cases[] = {
        {u"dd.mm.yy", u"05.11.14"},      {u"yyyymmdd", u"20141105"},  {u"ddmmyy", u"051114"},
        {u"ddddd", u"05.11.2014"},       {u"tt", u"14:03:27"},        {u"hh:mm", u"14:03"},
        {u"h:n:s.zzz", u"14:3:27.045"},  {u"'d'd \"m\"m", u"d5 m11"}, {u"hh am/pm", u"02 pm"},
        {u"dddd mmm", u"Wednesday Nov"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(c.Format, t, s), c.Expected);
}

// 0.295 rounds to 0.30 and -0.125 to -0.13. -0.0049 gives "0.00", never "-0.00".
TEST(Currency, FixedTextRoundsHalfAwayFromZero) {
    struct Case {
        const char* Amount;
        int Decimals;
        const char16_t* Expected;
    } cases[] = {{"1250", 2, u"1250.00"}, {"0.295", 2, u"0.30"},   {"-0.125", 2, u"-0.13"},
                 {"-5", 2, u"-5.00"},     {"0.0049", 2, u"0.00"},  {"-0.0049", 2, u"0.00"},
                 {"1234.5", 0, u"1235"},  {"1.2345", 4, u"1.2345"}};
    for (const auto& c : cases)
        EXPECT_EQ(Currency::Parse(c.Amount).ToFixed(c.Decimals, u'.'), c.Expected) << c.Amount;
    // Raw values carry four implied decimals. INT64_MIN is -922337203685477.5808, which rounds to
    // ",58".
    EXPECT_EQ(Currency::FromRaw(INT64_MIN).ToFixed(2, u','), u"-922337203685477,58");
    // Overflow throws instead of wrapping.
    EXPECT_THROW(Currency::FromRaw(INT64_MAX) + Currency::FromRaw(1), std::overflow_error);
}

TEST(Exceptions, TesvoraMessageForm) {
    EBrokenConnectionException e(u"TPSQLConnection", u"StateTransactionEnd",
                                 u"Broken connection (Commit failed)");
    EXPECT_EQ(e.Message(),
              u"TPSQLConnection.StateTransactionEnd: Broken connection (Commit failed)");
    EXPECT_STREQ(e.what(),
                 "TPSQLConnection.StateTransactionEnd: Broken connection (Commit failed)");
}

} // namespace
} // namespace tesvora

namespace tesvora {
namespace {

// Sums and differences stay exact to four decimals, and += matches +.
TEST(Currency, ExactSumsAndDifferences) {
    struct Case {
        const char* A;
        const char* B;
        const char16_t* Sum;
        const char16_t* Difference;
    } cases[] = {{"1250", "250", u"1500.0000", u"1000.0000"},
                 {"0.125", "-0.25", u"-0.1250", u"0.3750"},
                 {"-19.905", "0.0001", u"-19.9049", u"-19.9051"}};
    for (const auto& c : cases) {
        Currency a = Currency::Parse(c.A), b = Currency::Parse(c.B);
        EXPECT_EQ((a + b).ToFixed(4, u'.'), c.Sum) << c.A << " + " << c.B;
        EXPECT_EQ((a - b).ToFixed(4, u'.'), c.Difference) << c.A << " - " << c.B;
        Currency acc = a;
        acc += b;
        EXPECT_EQ(acc, a + b);
    }
    EXPECT_THROW(Currency::FromRaw(INT64_MIN) - Currency::FromRaw(1), std::overflow_error);
}

// The 0.25 fraction (06:00) survives the shift. 3000000 days from serial 41948 passes 2958465, the
// last day of 9999. 2^40 checks that huge counts raise rather than wrap.
TEST(DateTime, AddDaysKeepsTheTimeAndRaisesOutsideTheCalendar) {
    const TDateTime t = EncodeDate(2014, 11, 5) + 0.25;
    EXPECT_EQ(AddDays(30, t), EncodeDate(2014, 12, 5) + 0.25);
    EXPECT_EQ(AddDays(-1, t), EncodeDate(2014, 11, 4) + 0.25);
    EXPECT_EQ(AddDays(0, EncodeDate(1, 1, 1)), EncodeDate(1, 1, 1));
    EXPECT_EQ(AddDays(1, EncodeDate(9999, 12, 30) + 0.5), EncodeDate(9999, 12, 31) + 0.5);
    for (int64_t days : {int64_t{1} << 40, -(int64_t{1} << 40), int64_t{3000000}}) {
        try {
            (void)AddDays(days, t);
            ADD_FAILURE() << days << " days gave a date";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), u"Date out of range") << days;
        }
    }
    EXPECT_THROW((void)AddDays(-1, EncodeDate(1, 1, 1)), EConvertError);
    EXPECT_THROW((void)AddDays(1, EncodeDate(9999, 12, 31)), EConvertError);
}

} // namespace
} // namespace tesvora
