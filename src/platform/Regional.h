// Regional settings of the process as the operating system reports them.
// Formats use Delphi's letters (d m y for dates, h n s z for times, '/' and
// ':' for the separators); util/FormatSettings.h turns this into the
// process-wide TFormatSettings.
#pragma once

#include <string>

namespace tesvora::platform {

struct RegionalSettings {
    char16_t DecimalSeparator = u'.';
    char16_t ThousandSeparator = u',';
    char16_t DateSeparator = u'-';
    char16_t TimeSeparator = u':';
    std::u16string ShortDateFormat = u"yyyy/mm/dd";
    std::u16string LongDateFormat = u"d mmmm yyyy";
    std::u16string ShortTimeFormat = u"hh:nn";
    std::u16string LongTimeFormat = u"hh:nn:ss";
    int CurrencyDecimals = 2;
};

// Windows: the user's locale (GetLocaleInfoW). POSIX has no such per-user
// Windows locale: it answers the fixed ISO-like defaults above.
[[nodiscard]] RegionalSettings ReadRegionalSettings();

} // namespace tesvora::platform
