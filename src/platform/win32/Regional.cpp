/*
 * Reads the user's locale from Windows into a RegionalSettings record: separators, date and time
 * formats and currency decimals. Info fetches one locale value with a fallback. DateFormat and
 * TimeFormat rewrite the Windows pattern letters into the framework's letters, and the separator
 * read just before stands for '/' or ':'. The separators must therefore be read before the formats
 * that take them as input.
 */
#include "platform/Regional.h"

#include <windows.h>

namespace tesvora::platform {

namespace {
std::u16string Info(LCTYPE type, const char16_t* fallback) {
    wchar_t buffer[128];
    int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 128);
    // GetLocaleInfoW counts the terminating zero, so 1 means an empty value and 0 a failure; both
    // give the fallback.
    if (n <= 1)
        return fallback;
    // n - 1 drops the terminating zero; wchar_t on Windows holds the same UTF-16 code units as
    // char16_t.
    return std::u16string(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(n - 1));
}

// Windows writes "dd.MM.yyyy" and "HH:mm:ss"; the framework's formats use
// Delphi's letters, with '/' and ':' standing for the separators.
std::u16string DateFormat(const std::u16string& windows, char16_t separator) {
    std::u16string out;
    bool quoted = false;
    for (char16_t c : windows) {
        // A quote character is still copied. It only switches whether the letters inside quotes
        // are left alone.
        if (c == u'\'')
            quoted = !quoted;
        // Only 'M' changes letter, and an unquoted date separator becomes '/'. Example:
        // "dd.MM.yyyy" with separator '.' gives "dd/mm/yyyy".
        if (!quoted && c == u'M')
            out.push_back(u'm');
        else if (!quoted && c == separator)
            out.push_back(u'/');
        else
            out.push_back(c);
    }
    return out;
}

std::u16string TimeFormat(const std::u16string& windows, char16_t separator) {
    std::u16string out;
    bool quoted = false;
    for (char16_t c : windows) {
        if (c == u'\'')
            quoted = !quoted;
        // 'H' becomes 'h', 'm' becomes 'n' and each 't' becomes "am/pm". So "HH:mm tt" with ':'
        // gives "hh:nn am/pmam/pm" before the clean-up loop below turns it into "hh:nn am/pm".
        if (!quoted && c == u'H')
            out.push_back(u'h');
        else if (!quoted && c == u'm')
            out.push_back(u'n');
        else if (!quoted && c == u't')
            out += u"am/pm";
        else if (!quoted && c == separator)
            out.push_back(u':');
        else
            out.push_back(c);
    }
    // "tt" became "am/pmam/pm"
    for (size_t p; (p = out.find(u"am/pmam/pm")) != std::u16string::npos;)
        out.replace(p, 10, u"am/pm");
    return out;
}
} // namespace

RegionalSettings ReadRegionalSettings() {
    RegionalSettings r;
    // Info never answers an empty text here, because each fallback has one character and a real
    // value has at least one, so [0] is in range. A longer separator keeps only its first unit.
    r.DecimalSeparator = Info(LOCALE_SDECIMAL, u".")[0];
    r.ThousandSeparator = Info(LOCALE_STHOUSAND, u",")[0];
    r.DateSeparator = Info(LOCALE_SDATE, u"/")[0];
    r.TimeSeparator = Info(LOCALE_STIME, u":")[0];
    r.ShortDateFormat = DateFormat(Info(LOCALE_SSHORTDATE, u"dd/MM/yyyy"), r.DateSeparator);
    r.LongDateFormat = DateFormat(Info(LOCALE_SLONGDATE, u"d MMMM yyyy"), r.DateSeparator);
    r.LongTimeFormat = TimeFormat(Info(LOCALE_STIMEFORMAT, u"HH:mm:ss"), r.TimeSeparator);
    r.ShortTimeFormat = TimeFormat(Info(LOCALE_SSHORTTIME, u"HH:mm"), r.TimeSeparator);
    std::u16string digits = Info(LOCALE_ICURRDIGITS, u"2");
    // Only the first character is read: "3" gives 3, and a text starting with anything other than
    // a digit gives 2.
    r.CurrencyDecimals = digits[0] >= u'0' && digits[0] <= u'9' ? digits[0] - u'0' : 2;
    return r;
}

} // namespace tesvora::platform
