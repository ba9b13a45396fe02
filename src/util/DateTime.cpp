/*
 * Converts between civil dates and times and TDateTime day counts measured from 30 December 1899,
 * and renders them through Delphi-style format patterns. SplitValue turns a value into whole days
 * plus the milliseconds of its fraction, read as a distance from the day boundary even for
 * negative values. DecodeDate, DecodeTime and DayOfWeek build on it, and EncodeDate and EncodeTime
 * produce the matching doubles. FormatDateTime decodes the value once into a Formatter, which
 * walks the pattern and writes one output string. Named sub-formats from the settings are expanded
 * with bounded nesting.
 */
#include "util/DateTime.h"

#include <cmath>
#include <cstdint>

#include "platform/Clock.h"
#include "util/Exceptions.h"
#include "util/TextCompare.h"

namespace tesvora {

namespace {
// EncodeDate subtracts this from its 1-based count since 1/1/0001, so 30/12/1899 encodes as 0.
constexpr int64_t DateDelta = 693594; // days from 1/1/0001 to 30/12/1899
constexpr int64_t MSecsPerDay = 86400000;
// The valid range of a TDateTime: 1 January 0001 up to the end of 9999.
constexpr double FirstValidDay = -693593.0;
// This is the first value past the last valid day, so AddDays rejects any result greater than or
// equal to it.
constexpr double LastValidDayEnd = 2958466.0;

struct Split {
    int64_t Days;
    int64_t MSecs;
};

// The fraction is taken as an absolute distance from the whole day, so -1.25 splits into day -1
// and six hours. If rounding reaches a full day, the carry moves one day away from zero. For
// example, 0.9999999999 becomes day 1 with 0 ms.
Split SplitValue(TDateTime value) {
    double whole = std::trunc(value);
    auto ms = static_cast<int64_t>(std::llround(std::fabs(value - whole) * MSecsPerDay));
    auto days = static_cast<int64_t>(whole);
    if (ms >= MSecsPerDay) {
        ms -= MSecsPerDay;
        days += value < 0 ? -1 : 1;
    }
    return {days, ms};
}

const char16_t* const ShortMonths[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                       u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
const char16_t* const LongMonths[] = {u"January",   u"February", u"March",    u"April",
                                      u"May",       u"June",     u"July",     u"August",
                                      u"September", u"October",  u"November", u"December"};
const char16_t* const ShortDays[] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
const char16_t* const LongDays[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                    u"Thursday", u"Friday", u"Saturday"};

// Pads with zeros up to width but never truncates: (7, 2) gives "07", and (2024, 2) stays four
// digits.
void AppendNumber(String& out, int64_t value, int width) {
    String digits = Ascii(std::to_string(value));
    if (static_cast<int>(digits.size()) < width)
        out.append(static_cast<size_t>(width) - digits.size(), u'0');
    out += digits;
}

// Format letters are ASCII; any other code unit is taken literally.
Char Upper(Char c) {
    return FoldUpper(c, TCaseFold::Ascii);
}

// Counts the run of the same format letter starting at i, ignoring ASCII case, so "dDd" is a run
// of three.
size_t CountRun(StringView f, size_t i, Char c) {
    size_t n = 0;
    while (i + n < f.size() && Upper(f[i + n]) == Upper(c))
        ++n;
    return n;
}

bool StartsWithNoCase(StringView f, size_t i, StringView what) {
    return StartsWithText(f.substr(i), what, TCaseFold::Ascii);
}

// Holds the date and time parts, decoded once in the constructor, and a reference to the settings.
// The settings must outlive the formatter.
class Formatter {
public:
    Formatter(TDateTime value, const TFormatSettings& s)
        : FDate(DecodeDate(value)), FTime(DecodeTime(value)), FValue(value), FSettings(s) {}

    // afterHour records whether the last letter token was an hour. Separators and literals do not
    // reset it, so in "hh:mm" the "mm" prints minutes. Y, D, N, S and M tokens clear it.
    void Run(StringView f, String& out, int depth) {
        bool afterHour = false;
        // 12-hour display applies to every hour in the pattern if an am/pm or a/p marker appears
        // anywhere in it, even after the hour.
        bool hasAmPm = HasAmPm(f);
        size_t i = 0;
        while (i < f.size()) {
            Char c = f[i];
            Char u = Upper(c);
            // A quoted literal is copied without its quotes. An unclosed quote copies the rest of
            // the pattern, and i then moves past the end, which ends the loop.
            if (c == u'"' || c == u'\'') {
                size_t end = f.find(c, i + 1);
                if (end == StringView::npos)
                    end = f.size();
                out.append(f.substr(i + 1, end - i - 1));
                i = end + 1;
                continue;
            }
            if (u == u'D') {
                size_t n = CountRun(f, i, u'D');
                // A run of 1–2 gives the day number, 3 and 4 give day names, 5 gives the short
                // date format, and 6 or more give the long date format.
                if (n == 1 || n == 2)
                    AppendNumber(out, FDate.Day, static_cast<int>(n));
                else if (n == 3)
                    out += ShortDays[DayOfWeek(FValue) - 1];
                else if (n == 4)
                    out += LongDays[DayOfWeek(FValue) - 1];
                else if (n == 5)
                    Nested(FSettings.ShortDateFormat, out, depth);
                else
                    Nested(FSettings.LongDateFormat, out, depth);
                i += n;
                afterHour = false;
            } else if (u == u'M') {
                size_t n = CountRun(f, i, u'M');
                // M means minutes only for 1–2 letters right after an hour. Otherwise 1–2 give the
                // month number, 3 the short name and 4 or more the full name.
                if (afterHour && n <= 2)
                    AppendNumber(out, FTime.Minute, static_cast<int>(n));
                else if (n <= 2)
                    AppendNumber(out, FDate.Month, static_cast<int>(n));
                else if (n == 3)
                    out += ShortMonths[FDate.Month - 1];
                else
                    out += LongMonths[FDate.Month - 1];
                i += n;
                afterHour = false;
            } else if (u == u'Y') {
                size_t n = CountRun(f, i, u'Y');
                // One or two Y give the year modulo 100 as two digits, for example 5 for 2005
                // prints "05". Three or more give at least four digits.
                if (n <= 2)
                    AppendNumber(out, FDate.Year % 100, 2);
                else
                    AppendNumber(out, FDate.Year, 4);
                i += n;
                afterHour = false;
            } else if (u == u'H') {
                size_t n = CountRun(f, i, u'H');
                int hour = FTime.Hour;
                // In 12-hour mode 0 and 12 both print as 12, and 13 prints as 1.
                if (hasAmPm) {
                    hour %= 12;
                    if (hour == 0)
                        hour = 12;
                }
                AppendNumber(out, hour, n >= 2 ? 2 : 1);
                i += n;
                afterHour = true;
            } else if (u == u'N') {
                size_t n = CountRun(f, i, u'N');
                AppendNumber(out, FTime.Minute, n >= 2 ? 2 : 1);
                i += n;
                afterHour = false;
            } else if (u == u'S') {
                size_t n = CountRun(f, i, u'S');
                AppendNumber(out, FTime.Second, n >= 2 ? 2 : 1);
                i += n;
                afterHour = false;
            } else if (u == u'Z') {
                size_t n = CountRun(f, i, u'Z');
                // Milliseconds are padded to three digits only for runs of three or more; "z"
                // prints 7 ms as "7".
                AppendNumber(out, FTime.MilliSecond, n >= 3 ? 3 : 1);
                i += n;
            } else if (u == u'T') {
                size_t n = CountRun(f, i, u'T');
                // A run of two or more T letters selects the long time format, and a single T
                // selects the short one.
                Nested(n >= 2 ? FSettings.LongTimeFormat : FSettings.ShortTimeFormat, out, depth);
                i += n;
            } else if (u == u'C') {
                Nested(FSettings.ShortDateFormat, out, depth);
                // The time part is written only when the time is not exactly midnight, so a pure
                // date prints just the short date.
                if (FTime.Hour || FTime.Minute || FTime.Second || FTime.MilliSecond) {
                    out.push_back(u' ');
                    Nested(FSettings.LongTimeFormat, out, depth);
                }
                ++i;
            } else if (u == u'A' && StartsWithNoCase(f, i, u"am/pm")) {
                // The marker's letters are matched without regard to case, but the output is
                // always lower case.
                out += FTime.Hour < 12 ? u"am" : u"pm";
                i += 5;
            } else if (u == u'A' && StartsWithNoCase(f, i, u"a/p")) {
                out += FTime.Hour < 12 ? u"a" : u"p";
                i += 3;
            } else if (c == u'/') {
                // The separator characters are replaced by the settings' separators; every other
                // unrecognised code unit is copied as it stands.
                out.push_back(FSettings.DateSeparator);
                ++i;
            } else if (c == u':') {
                out.push_back(FSettings.TimeSeparator);
                ++i;
            } else {
                out.push_back(c);
                ++i;
            }
        }
    }

private:
    // Scans every position so that a marker anywhere in the pattern switches all hours to 12-hour
    // display.
    static bool HasAmPm(StringView f) {
        for (size_t i = 0; i < f.size(); ++i)
            if (StartsWithNoCase(f, i, u"am/pm") || StartsWithNoCase(f, i, u"a/p"))
                return true;
        return false;
    }
    // The depth limit stops self-referring settings. From FormatDateTime (depth 0), a sub-format
    // runs at depth 1, its own sub-format runs at depth 2, and any deeper one writes nothing.
    void Nested(StringView f, String& out, int depth) {
        if (depth < 2)
            Run(f, out, depth + 1);
    }

    TDateParts FDate;
    TTimeParts FTime;
    TDateTime FValue;
    const TFormatSettings& FSettings;
};
} // namespace

// Uses the Gregorian rule: 1900 is not a leap year, and 2000 is.
bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1..12, because it indexes the table directly.
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month);
}

TDateTime EncodeDate(int year, int month, int day) {
    if (!IsValidDate(year, month, day))
        throw EConvertError(u"Invalid argument to date encode");
    int64_t days = 0;
    for (int m = 1; m < month; ++m)
        days += DaysInMonth(year, m);
    int64_t y = year - 1;
    // Counts days since 1/1/0001, 1-based. For 30/12/1899, the months Jan–Nov give 334, plus 30,
    // plus 1898*365 = 692770, plus 474 - 18 + 4 leap days, which totals 693594 and yields 0.
    days += day + y * 365 + y / 4 - y / 100 + y / 400;
    return static_cast<double>(days - DateDelta);
}

TDateTime EncodeTime(int hour, int minute, int second, int milliSecond) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        milliSecond < 0 || milliSecond > 999)
        throw EConvertError(u"Invalid argument to time encode");
    // A time is a fraction of one day: 12:00 is 43200000 / 86400000 = 0.5.
    return static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + milliSecond) /
           MSecsPerDay;
}

TDateTime EncodeDateTime(const TDateParts& date, const TTimeParts& time) {
    TDateTime d = EncodeDate(date.Year, date.Month, date.Day);
    TDateTime t = EncodeTime(time.Hour, time.Minute, time.Second, time.MilliSecond);
    // Before the epoch the time is subtracted, to match SplitValue's reading of the fraction:
    // 29/12/1899 06:00 becomes -1 - 0.25 = -1.25.
    return d >= 0 ? d + t : d - t;
}

TDateTime AddDays(int64_t days, TDateTime value) {
    const double result = value + static_cast<double>(days);
    // Non-finite results such as NaN fail the isfinite test and throw like any other out-of-range
    // date.
    if (!std::isfinite(result) || result < FirstValidDay || result >= LastValidDayEnd)
        throw EConvertError(u"Date out of range");
    return result;
}

TDateParts DecodeDate(TDateTime value) {
    int64_t n = SplitValue(value).Days + DateDelta; // days since 1/1/0001, 1-based
    // 3652059 is the count for 31/12/9999. Values outside 1/1/0001..31/12/9999 decode to all-zero
    // parts instead of throwing.
    if (n <= 0 || n > 3652059)
        return {0, 0, 0};
    n -= 1;
    int64_t y400 = n / 146097;
    n %= 146097;
    int64_t y100 = n / 36524;
    // The final day of a 400-year cycle divides out to 4 centuries. Clamping to 3 keeps it as day
    // 36524 of the last century, and the same applies to the last day of a 4-year cycle below.
    if (y100 == 4)
        y100 = 3;
    n -= y100 * 36524;
    int64_t y4 = n / 1461;
    n %= 1461;
    int64_t y1 = n / 365;
    if (y1 == 4)
        y1 = 3;
    n -= y1 * 365;
    TDateParts p;
    // For value 0, n = 693593 splits into 4 cycles, 2 centuries, 24 quads and 2 years, giving
    // 1899. The remaining 363 days fall on 30 December.
    p.Year = static_cast<int>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
    p.Month = 1;
    while (n >= DaysInMonth(p.Year, p.Month)) {
        n -= DaysInMonth(p.Year, p.Month);
        ++p.Month;
    }
    p.Day = static_cast<int>(n + 1);
    return p;
}

TTimeParts DecodeTime(TDateTime value) {
    // Example: 0.5 gives 43200000 ms, which is 12:00:00.000.
    int64_t ms = SplitValue(value).MSecs;
    TTimeParts t;
    t.MilliSecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    t.Second = static_cast<int>(ms % 60);
    ms /= 60;
    t.Minute = static_cast<int>(ms % 60);
    t.Hour = static_cast<int>(ms / 60);
    return t;
}

int DayOfWeek(TDateTime value) {
    int64_t days = SplitValue(value).Days + DateDelta; // 1/1/0001 was a Monday
    // Value 0 gives 693594 % 7 = 6, so the result is 7, Saturday. Day 1 (1/1/0001) gives 2,
    // Monday.
    return static_cast<int>(days % 7) + 1;
}

TDateTime Now() {
    platform::LocalTime t = platform::LocalNow();
    return EncodeDateTime({t.Year, t.Month, t.Day}, {t.Hour, t.Minute, t.Second, t.MilliSecond});
}

TDateTime Date() {
    // trunc drops the fraction toward zero, which is the date for both positive and negative
    // values under this encoding.
    return std::trunc(Now());
}

String FormatDateTime(StringView format, TDateTime value, const TFormatSettings& settings) {
    String out;
    Formatter f(value, settings);
    // An empty pattern falls back to "c", the short date plus the long time when the time is not
    // midnight.
    f.Run(format.empty() ? StringView(u"c") : format, out, 0);
    return out;
}

} // namespace tesvora
