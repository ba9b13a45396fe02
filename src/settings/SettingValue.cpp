/*
 * Parses stored setting texts into bool, int, double and time values, and formats values back into
 * text. Each reader returns an empty optional instead of throwing when the text does not fit.
 * Numbers go through std::from_chars after Narrow reduces the text to ASCII. The float and time
 * readers and writers use the regional decimal and time separators, so what a writer produces
 * reads back in the same locale.
 */
#include "settings/SettingValue.h"

#include <charconv>
#include <cmath>
#include <string>

#include "util/DateTime.h"
#include "util/FormatSettings.h"
#include "util/StringCL.h"

namespace tesvora {

namespace {

// Only space and tab count as blanks; other whitespace, such as a line break, is kept and makes a
// number fail.
bool IsBlank(Char c) {
    return c == u' ' || c == u'\t';
}

StringView TrimBlanks(StringView text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Only the text is folded to lower case, so `word` must be given in lower case; "TRUE" matches
// u"true".
bool EqualsIgnoringCase(StringView text, std::u16string_view word) {
    if (text.size() != word.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        Char c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<Char>(c + 0x20);
        if (c != word[i])
            return false;
    }
    return true;
}

// The ASCII characters of `text`, or nothing when it has another one; what
// std::from_chars reads.
std::optional<std::string> Narrow(StringView text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (Char c : text) {
        if (c > 0x7F)
            return std::nullopt;
        narrow.push_back(static_cast<char>(c));
    }
    return narrow;
}

// Digits only, at least one and at most two.
std::optional<int> TwoDigits(StringView text) {
    if (text.empty() || text.size() > 2)
        return std::nullopt;
    int value = 0;
    for (Char c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

std::optional<bool> ReadSettingBool(StringView text) {
    // Integers are tried first, so " 2" gives true and "0" gives false before any word is
    // compared; the words are matched without trimming blanks.
    if (auto number = ReadSettingInt(text))
        return *number != 0;
    if (EqualsIgnoringCase(text, u"true"))
        return true;
    if (EqualsIgnoringCase(text, u"false"))
        return false;
    return std::nullopt;
}

std::optional<int32_t> ReadSettingInt(StringView text) {
    // Only leading blanks are skipped; a trailing blank leaves stop short of end, and the text is
    // rejected.
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    if (!text.empty() && text.front() == u'+')
        text.remove_prefix(1);
    const auto narrow = Narrow(text);
    // Rejecting a second '+' here keeps "++5" out, while a '-' is left for from_chars, which reads
    // negative numbers; an out-of-range text such as "3000000000" gives an error and so nothing.
    if (!narrow || narrow->empty() || narrow->front() == '+')
        return std::nullopt;
    int32_t value = 0;
    const char* end = narrow->data() + narrow->size();
    const auto [stop, error] = std::from_chars(narrow->data(), end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

std::optional<double> ReadSettingFloat(StringView text) {
    text = TrimBlanks(text);
    const Char separator = FormatSettings().DecimalSeparator;
    if (!text.empty() && text.front() == u'+')
        text.remove_prefix(1);
    String plain(text);
    // With ',' as separator, "1,5" becomes "1.5" and reads as 1.5, while "1.5" is rejected; with
    // '.' as separator, the first branch takes the point.
    for (Char& c : plain) {
        if (c == separator)
            c = u'.';
        else if (c == u'.')
            return std::nullopt; // a point is no separator in this locale
    }
    const auto narrow = Narrow(plain);
    if (!narrow || narrow->empty() || narrow->front() == '+')
        return std::nullopt;
    double value = 0;
    const char* end = narrow->data() + narrow->size();
    const auto [stop, error] = std::from_chars(narrow->data(), end, value);
    // isfinite turns away texts that from_chars reads as infinity or NaN.
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<TDateTime> ReadSettingTime(StringView text) {
    text = TrimBlanks(text);
    const Char separator = FormatSettings().TimeSeparator;
    auto isSeparator = [separator](Char c) { return c == separator || c == u':'; };
    std::optional<int> parts[3];
    int count = 0;
    std::size_t start = 0;
    // Running to i == size closes the last part: "7:5" gives parts 7 and 5 and the time 07:05:00.
    // A fourth part returns nothing, and a missing or non-digit part becomes -1 and fails the
    // range check.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isSeparator(text[i]))
            continue;
        if (count == 3)
            return std::nullopt;
        parts[count++] = TwoDigits(text.substr(start, i - start));
        start = i + 1;
    }
    if (count < 2)
        return std::nullopt;
    const int hour = parts[0].value_or(-1);
    const int minute = parts[1].value_or(-1);
    const int second = count == 3 ? parts[2].value_or(-1) : 0;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    return EncodeTime(hour, minute, second, 0);
}

TDateTime ReadSettingDateTime(StringView text) {
    return TString::ToDateTime(text);
}

String SettingBoolText(bool value) {
    return value ? u"1" : u"0";
}

String SettingIntText(int32_t value) {
    return Ascii(std::to_string(value));
}

String SettingFloatText(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars without a format gives the shortest text that reads back, e.g. 0.1 as "0.1", which
    // becomes "0,1" with a comma separator; on failure "0" is written.
    String text = error == std::errc() ? Ascii(std::string(buffer, end)) : String(u"0");
    const Char separator = FormatSettings().DecimalSeparator;
    for (Char& c : text)
        if (c == u'.')
            c = separator;
    return text;
}

String SettingTimeText(TDateTime value) {
    // The colon is quoted so it is written literally, which ReadSettingTime accepts whatever the
    // locale's time separator is.
    return FormatDateTime(u"hh\":\"nn", value);
}

String SettingDateTimeText(TDateTime value) {
    const TFormatSettings& settings = FormatSettings();
    return FormatDateTime(settings.ShortDateFormat + u" " + settings.LongTimeFormat, value,
                          settings);
}

String SettingDateTimeYYYYMMDDText(TDateTime value) {
    return FormatDateTime(u"yyyymmdd", value);
}

} // namespace tesvora
