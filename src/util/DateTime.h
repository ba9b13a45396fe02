// TDateTime arithmetic: civil dates and times of day to and from the day
// count since 30 December 1899, and Delphi-style FormatDateTime.
#pragma once

#include <cstdint>

#include "util/FormatSettings.h"
#include "util/Types.h"

namespace tesvora {

struct TDateParts {
    int Year = 1899, Month = 12, Day = 30;
};
struct TTimeParts {
    int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

[[nodiscard]] bool IsLeapYear(int year);
[[nodiscard]] int DaysInMonth(int year, int month);
[[nodiscard]] bool IsValidDate(int year, int month, int day);

// Throws EConvertError for a date outside 1/1/1 .. 31/12/9999 or a time
// outside a day.
[[nodiscard]] TDateTime EncodeDate(int year, int month, int day);
[[nodiscard]] TDateTime EncodeTime(int hour, int minute, int second, int milliSecond);
[[nodiscard]] TDateTime EncodeDateTime(const TDateParts& date, const TTimeParts& time);
[[nodiscard]] TDateParts DecodeDate(TDateTime value);
[[nodiscard]] TTimeParts DecodeTime(TDateTime value);
// Day of week, Sunday = 1 .. Saturday = 7 (Delphi's DayOfWeek).
[[nodiscard]] int DayOfWeek(TDateTime value);
// The date-time plus a number of days, the time of day kept. Throws
// EConvertError ("Date out of range") when the result lies outside
// 1/1/1 .. 31/12/9999.
[[nodiscard]] TDateTime AddDays(int64_t days, TDateTime value);

// The local date and time from the platform clock.
[[nodiscard]] TDateTime Now();
[[nodiscard]] TDateTime Date();

// Delphi FormatDateTime patterns: d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn
// s ss z zzz am/pm a/p, '/' (date separator), ':' (time separator), c
// (short date + long time), ddddd (short date), tt (long time), t (short time),
// quoted literals "..." and '...'. "m" right after h/hh is the minute.
[[nodiscard]] String FormatDateTime(StringView format, TDateTime value,
                                    const TFormatSettings& settings = FormatSettings());

} // namespace tesvora
