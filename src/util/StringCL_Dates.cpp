// Dates, times and amounts of TString: typed entries and their shortcuts.
#include "util/StringCL.h"

#include <algorithm>
#include <cstdint>

#include "util/DateTime.h"
#include "util/FormatSettings.h"
#include "util/StringCLPrivate.h"

namespace tesvora {

namespace {

using strings::TryDigits;

// Which of day, month and year comes first in the short date pattern; TryParseDate uses it to
// assign the scanned numbers.
enum class TDateOrder { MDY, DMY, YMD };

// The order of day, month and year in a short date pattern: the first of
// the letters d, m and y decides.
TDateOrder DateOrder(StringView pattern) {
    // The first d, m or y in either case wins, so "dd.mm.yyyy" gives DMY and "yyyy-MM-dd" gives
    // YMD.
    for (Char c : pattern) {
        switch (c) {
        case u'd':
        case u'D':
            return TDateOrder::DMY;
        case u'm':
        case u'M':
            return TDateOrder::MDY;
        case u'y':
        case u'Y':
            return TDateOrder::YMD;
        default:
            break;
        }
    }
    // A pattern with none of the three letters falls back to month-day-year.
    return TDateOrder::MDY;
}

// Reads numbers separated by `separator`, with blanks allowed around them.
class TNumberScanner {
public:
    // Holds only a view, so the text must outlive the scanner. FAt only moves forward, so calls
    // must follow the entry from left to right.
    TNumberScanner(StringView text, Char separator) : FText(text), FSeparator(separator) {}

    // Reads the longest run of ASCII digits after any blanks. A sign is never accepted. An empty
    // run fails in TryDigits, so a missing number is rejected. `digits` reports the run length,
    // which ExpandYear needs to tell "05" from "005".
    bool Number(int& value, int& digits) {
        SkipBlanks();
        size_t start = FAt;
        while (FAt < FText.size() && FText[FAt] >= u'0' && FText[FAt] <= u'9')
            ++FAt;
        digits = static_cast<int>(FAt - start);
        return TryDigits(FText.substr(start, FAt - start), value);
    }
    // Consumes exactly one separator, and only when it is next; otherwise nothing past the blanks
    // is used.
    bool Separator() {
        SkipBlanks();
        if (FAt < FText.size() && FText[FAt] == FSeparator) {
            ++FAt;
            return true;
        }
        return false;
    }
    // Trailing blanks are allowed; anything else left over means the entry is not fully read.
    bool AtEnd() {
        SkipBlanks();
        return FAt == FText.size();
    }

private:
    void SkipBlanks() {
        while (FAt < FText.size() && FText[FAt] == u' ')
            ++FAt;
    }
    StringView FText;
    Char FSeparator;
    size_t FAt = 0;
};

// Validation comes first, so an impossible date such as day 31 of month 2 returns false and leaves
// `value` untouched.
bool MakeDate(int year, int month, int day, TDateTime& value) {
    if (!IsValidDate(year, month, day))
        return false;
    value = EncodeDate(year, month, day);
    return true;
}

// A two-digit year lies within fifty years either side of this year.
int ExpandYear(int year, int digits) {
    // Only years written with one or two digits are expanded; "005" stays year 5.
    if (year > 99 || digits > 2)
        return year;
    // Example: with a base of 1974, 30 becomes 1930, which is below the base and so moves to 2030;
    // 80 becomes 1980 and is kept.
    const int centuryBase = DecodeDate(Now()).Year - 50;
    year += centuryBase / 100 * 100;
    if (year < centuryBase)
        year += 100;
    return year;
}

// The locale's date parser: two or three numbers in the order of the short
// date pattern, joined by the date separator; the year defaults to this one.
bool TryParseDate(StringView text, const TFormatSettings& fs, TDateTime& value) {
    TNumberScanner scan(text, fs.DateSeparator);
    int n[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    // At least two numbers are required; a lone number is never a date here.
    if (!scan.Number(n[0], digits[0]) || !scan.Separator() || !scan.Number(n[1], digits[1]))
        return false;
    bool hasYear = false;
    if (scan.Separator()) {
        if (!scan.Number(n[2], digits[2]))
            return false;
        hasYear = true;
    }
    // Text after the third number, such as a time, makes this parser fail; TryParseDateTime splits
    // off the time first.
    if (!scan.AtEnd())
        return false;
    // The year of Now(), not the caller's system date, fills in when only two numbers are given.
    int year = DecodeDate(Now()).Year;
    int month = 0;
    int day = 0;
    switch (DateOrder(fs.ShortDateFormat)) {
    case TDateOrder::MDY:
        month = n[0], day = n[1];
        if (hasYear)
            year = ExpandYear(n[2], digits[2]);
        break;
    case TDateOrder::DMY:
        day = n[0], month = n[1];
        if (hasYear)
            year = ExpandYear(n[2], digits[2]);
        break;
    case TDateOrder::YMD:
        // Under a year-first pattern, two numbers are read as month and day, not as year and
        // month.
        if (hasYear) {
            year = ExpandYear(n[0], digits[0]);
            month = n[1], day = n[2];
        } else {
            month = n[0], day = n[1];
        }
        break;
    }
    return MakeDate(year, month, day, value);
}

// The locale's time parser: hours, optionally minutes, optionally seconds,
// joined by the time separator; hours 0-23, minutes and seconds 0-59.
bool TryParseTime(StringView text, const TFormatSettings& fs, TDateTime& value) {
    // Accepts "h", "h:m" or "h:m:s" with the locale separator. A trailing separator without a
    // number, as in "12:", fails. Milliseconds are always 0.
    TNumberScanner scan(text, fs.TimeSeparator);
    int part[3] = {0, 0, 0};
    int digits = 0;
    if (!scan.Number(part[0], digits))
        return false;
    for (int i = 1; i < 3 && scan.Separator(); ++i)
        if (!scan.Number(part[i], digits))
            return false;
    // The scanner reads no signs, so only the upper bounds need checking.
    if (!scan.AtEnd() || part[0] > 23 || part[1] > 59 || part[2] > 59)
        return false;
    value = EncodeTime(part[0], part[1], part[2], 0);
    return true;
}

// The locale's date-time parser: a date, optionally followed by a blank and a
// time, or a time alone.
bool TryParseDateTime(StringView text, const TFormatSettings& fs, TDateTime& value) {
    const String trimmed = strings::TrimControl(text);
    TDateTime date = 0;
    // The date is tried first. If date and time separators are both '.', "10.5" is read as a date,
    // not as 10:05.
    if (TryParseDate(trimmed, fs, date)) {
        value = date;
        return true;
    }
    const size_t blank = trimmed.find(u' ');
    TDateTime time = 0;
    if (blank != String::npos && TryParseDate(StringView(trimmed).substr(0, blank), fs, date) &&
        TryParseTime(StringView(trimmed).substr(blank + 1), fs, time)) {
        // For a date before day zero, the time is subtracted so the value moves further from zero.
        value = date >= 0 ? date + time : date - time;
        return true;
    }
    if (TryParseTime(trimmed, fs, time)) {
        value = time;
        return true;
    }
    return false;
}

// Each fixed-width piece must be digits only; the characters between the pieces are never looked
// at.
bool DateFromPieces(StringView y, StringView m, StringView d, TDateTime& value) {
    int year = 0;
    int month = 0;
    int day = 0;
    return TryDigits(y, year) && TryDigits(m, month) && TryDigits(d, day) &&
           MakeDate(year, month, day, value);
}

// The date shortcuts by length of the entry.
bool ShortcutDate(TDateTime systemDate, const String& text, const TFormatSettings& fs,
                  TDateTime& value) {
    // The day, month and year come from the caller's systemDate, not from the clock.
    const TDateParts today = DecodeDate(systemDate);
    const StringView t = text;
    switch (t.size()) {
    // "7" means day 7 of the system month. Text that is not a number gives 0 and is rejected.
    case 1:
    case 2: {
        const int day = strings::StrToIntDef(t, 0);
        return day >= 1 && day <= 31 && MakeDate(today.Year, today.Month, day, value);
    }
    // "0311" becomes "03<sep>11<sep><year>" and is then read in the locale's order, so a DMY
    // locale gives day 3 of month 11.
    case 4: {
        const String sep(1, fs.DateSeparator);
        const String entry = String(t.substr(0, 2)) + sep + String(t.substr(2)) + sep +
                             strings::IntToStr(today.Year);
        return TryParseDate(entry, fs, value);
    }
    // Read as ddmmyy, with the century fixed at 20: "250312" gives day 25, month 3, year 2012.
    case 6:
        return DateFromPieces(u"20" + String(t.substr(4, 2)), t.substr(2, 2), t.substr(0, 2),
                              value);
    // First tried as yyyymmdd, then as ddmmyyyy. An 8-character entry with separators, such as
    // "01.02.24", is then parsed with the day-month-year order forced.
    case 8: {
        if (DateFromPieces(t.substr(0, 4), t.substr(4, 2), t.substr(6, 2), value) ||
            DateFromPieces(t.substr(4, 4), t.substr(2, 2), t.substr(0, 2), value))
            return true;
        TFormatSettings dayMonthYear = fs;
        dayMonthYear.ShortDateFormat =
            String(u"dd") + fs.DateSeparator + u"mm" + fs.DateSeparator + u"yy";
        return TryParseDate(t, dayMonthYear, value);
    }
    // Either dd?mm?yyyy or yyyy?mm?dd, where any character may stand at the separator positions.
    case 10:
        return DateFromPieces(t.substr(6, 4), t.substr(3, 2), t.substr(0, 2), value) ||
               DateFromPieces(t.substr(0, 4), t.substr(5, 2), t.substr(8, 2), value);
    default:
        return false;
    }
}

// `at` must not exceed the length of the text. The callers only insert within the entry's size,
// after checking its length.
String Inserted(StringView text, size_t at, Char c) {
    String out(text);
    out.insert(at, 1, c);
    return out;
}

// The time of day that a time entry stands for, -1 when none.
TDateTime EntryTime(StringView entry) {
    // Goes back through the public ToTime, which re-qualifies the longer entry. Each inserted
    // entry is at most 5 characters long (a case that never inserts), so this stops.
    return TString::ToTime(entry);
}

// Each case is chosen by entry length after separators are normalised.
bool ShortcutTime(const String& t, const TFormatSettings& fs, TDateTime& value) {
    const Char sep = fs.TimeSeparator;
    switch (t.size()) {
    case 1:
    case 2: {
        const int hour = strings::StrToIntDef(t, 0);
        if (hour < 0 || hour > 23)
            return false;
        value = EncodeTime(hour, 0, 0, 0);
        return true;
    }
    // "930" becomes "9:30", which gives 09:30.
    case 3:
        value = EntryTime(Inserted(t, 1, sep));
        return value >= 0;
    case 4:
        if (TryParseTime(t, fs, value))
            return true;
        value = EntryTime(Inserted(t, 2, sep));
        return value >= 0;
    case 5:
    case 8:
        return TryParseTime(t, fs, value);
    case 6:
        value = EntryTime(Inserted(Inserted(t, 2, sep), 5, sep));
        return value >= 0;
    default:
        return false;
    }
}

// The sign is accepted only at position 0. A lone separator fails because neither part has digits,
// while "5." is accepted. Only the fifth decimal decides rounding; later digits are ignored.
bool TryTextToCurr(StringView text, Char decimalSeparator, Currency& value) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == u'-';
    if (negative)
        ++i;
    // Bounds the whole part while digits are summed so the uint64 cannot overflow; the exact range
    // check comes later on `raw`.
    constexpr uint64_t MaxWhole = static_cast<uint64_t>(INT64_MAX) / Currency::Scale + 1;
    uint64_t whole = 0;
    int wholeDigits = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++wholeDigits) {
        whole = whole * 10 + (text[i] - u'0');
        if (whole > MaxWhole)
            return false;
    }
    uint64_t fraction = 0; // ten-thousandths
    int fractionDigits = 0;
    bool roundUp = false;
    if (i < text.size() && text[i] == decimalSeparator) {
        for (++i; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++fractionDigits) {
            if (fractionDigits < 4)
                fraction = fraction * 10 + (text[i] - u'0');
            else if (fractionDigits == 4)
                roundUp = text[i] >= u'5';
        }
    }
    if (i != text.size() || wholeDigits + fractionDigits == 0)
        return false;
    // Pads the fraction to four decimals, so "1.5" gives 5000.
    for (int d = std::min(fractionDigits, 4); d < 4; ++d)
        fraction *= 10;
    // Half away from zero on the fifth decimal, as amounts are rounded.
    const uint64_t raw = whole * Currency::Scale + fraction + (roundUp ? 1 : 0);
    // A negative amount may reach one more than INT64_MAX, the magnitude of INT64_MIN.
    const uint64_t limit = static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0);
    if (raw > limit)
        return false;
    value = Currency::FromRaw(negative ? static_cast<int64_t>(0 - raw) : static_cast<int64_t>(raw));
    return true;
}

} // namespace

// The locale parser is tried before the length-based shortcuts. An empty ResultFormat means the
// short date pattern.
String TString::QualifyDate(TDateTime ASystemDate, StringView ADate, StringView ResultFormat) {
    const TFormatSettings& fs = FormatSettings();
    const String text = strings::TrimControl(ADate);
    TDateTime value = 0;
    if (!TryParseDate(text, fs, value) && !ShortcutDate(ASystemDate, text, fs, value))
        return {};
    // A date equal to zero is treated like a failed entry.
    if (value == 0)
        return {};
    return FormatDateTime(ResultFormat.empty() ? StringView(fs.ShortDateFormat) : ResultFormat,
                          value, fs);
}

// Commas are mapped before trimming and dots and colons after it, so all three end up as the
// locale's separator.
String TString::QualifyTime(StringView ATime) {
    const TFormatSettings& fs = FormatSettings();
    String text(ATime);
    for (Char& c : text)
        if (c == u',')
            c = fs.TimeSeparator;
    text = strings::TrimControl(text);
    for (Char& c : text)
        if (c == u'.' || c == u':')
            c = fs.TimeSeparator;
    TDateTime value = 0;
    if (!ShortcutTime(text, fs, value))
        return {};
    const TTimeParts parts = DecodeTime(value);
    // Adding 100 and dropping the first digit gives two digits: hour 9 becomes "109", then "09".
    // Seconds are dropped.
    return strings::IntToStr(100 + parts.Hour).substr(1) + fs.TimeSeparator +
           strings::IntToStr(100 + parts.Minute).substr(1);
}

// Example: "75" gives 1975, "7" gives 2007 and "2024" stays. Years 100 to 999, 0 and text that is
// not a number give an empty string.
String TString::QualifyYear(StringView AYear) {
    const int year = strings::StrToIntDef(AYear, -1);
    if (year >= 1000 && year <= 9999)
        return strings::IntToStr(year);
    if (year >= 51 && year <= 99)
        return strings::IntToStr(1900 + year);
    if (year >= 1 && year <= 50)
        return strings::IntToStr(2000 + year);
    return {};
}

String TString::QualifyDateTime(StringView ADateTime) {
    const size_t blank = ADateTime.find(u' ');
    StringView datePart = ADateTime;
    StringView timePart;
    if (blank != StringView::npos) {
        datePart = ADateTime.substr(0, blank);
        // The time part keeps its leading blank, which is trimmed before QualifyTime. With no
        // blank the time part is empty and qualifies to an empty string.
        timePart = ADateTime.substr(blank);
    }
    const String date = QualifyDate(Date(), strings::TrimControl(datePart), u"");
    const String time = QualifyTime(strings::TrimControl(timePart));
    return strings::TrimControl(date + u" " + time);
}

// Returns 0 both for empty text and for an entry that cannot be read. The qualified text is tried
// before the raw entry.
TDateTime TString::ToDateTime(StringView ADate) {
    if (ADate.empty())
        return 0;
    const TFormatSettings& fs = FormatSettings();
    const String qualified = QualifyDateTime(ADate);
    if (qualified.empty())
        return 0;
    TDateTime value = 0;
    if (TryParseDateTime(qualified, fs, value) || TryParseDateTime(ADate, fs, value))
        return value;
    return 0;
}

TDateTime TString::ToTime(StringView ADate) {
    // -1 marks failure, since 0 is midnight, a valid time.
    if (ADate.empty())
        return -1.0;
    TDateTime value = 0;
    if (TryParseTime(QualifyTime(ADate), FormatSettings(), value))
        return value;
    return -1.0;
}

Currency TString::ToCurrDef(StringView AString, Currency ADefault) {
    if (strings::TrimControl(AString).empty())
        return ADefault;
    const Char decimal = FormatSettings().DecimalSeparator;
    String number;
    // Keeps only minus signs, digits and the decimal separator. With ',' as the decimal separator,
    // "1.234,50 kr" becomes "1234,50".
    for (Char c : AString)
        if (c == u'-' || (c >= u'0' && c <= u'9') || c == decimal)
            number.push_back(c);
    Currency value;
    // Amounts typed the Danish way (decimal comma) are read as a second try.
    if (TryTextToCurr(number, decimal, value) || TryTextToCurr(number, u',', value))
        return value;
    return ADefault;
}

Currency TString::ToCurr(StringView AString) {
    return ToCurrDef(AString, Currency());
}

void TString::ExtractCurrencyNumberAndCurrencyCode(StringView AStr, Currency& ACurrencyValue,
                                                   String& ACurrencyCode) {
    // Blank input leaves both outputs as they were; every other input resets them first.
    if (strings::TrimControl(AStr).empty())
        return;
    ACurrencyValue = Currency();
    ACurrencyCode.clear();
    String number;
    size_t i = 0;
    for (; i < AStr.size(); ++i) {
        const Char c = AStr[i];
        // No-break spaces, char 160, inside the number are skipped. A plain blank ends the number.
        if (c == 160)
            continue;
        if (c != u',' && c != u'-' && c != u'.' && (c < u'0' || c > u'9'))
            break;
        number.push_back(c);
    }
    // The rest, with all blanks removed, is the code. "DKK 10" has no number and gives the code
    // "DKK10" with a zero value.
    for (Char c : strings::TrimControl(AStr.substr(i)))
        if (c != u' ')
            ACurrencyCode.push_back(c);
    if (!strings::TrimControl(number).empty())
        ACurrencyValue = ToCurr(number);
}

} // namespace tesvora
