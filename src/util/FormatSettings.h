// Regional settings of the process: separators, date and time formats and the
// currency decimals that apply wherever a file format does not fix its own.
//
// Read once from the platform on first use. Tests (and a host that changes
// its locale) replace them with SetFormatSettings; nothing caches a copy.
#pragma once

#include "util/Types.h"

namespace tesvora {

struct TFormatSettings {
    Char DecimalSeparator = u'.';
    Char ThousandSeparator = u',';
    Char DateSeparator = u'-';
    Char TimeSeparator = u':';
    // Delphi-style patterns: d dd m mm yy yyyy for dates, h hh n nn s ss z zzz
    // for times, '/' and ':' standing for the date and time separators.
    String ShortDateFormat = u"yyyy/mm/dd";
    String LongDateFormat = u"d mmmm yyyy";
    String ShortTimeFormat = u"hh:nn";
    String LongTimeFormat = u"hh:nn:ss";
    int CurrencyDecimals = 2;
};

// The process-wide settings (read from the platform the first time).
const TFormatSettings& FormatSettings();
void SetFormatSettings(const TFormatSettings& settings);

// Scoped replacement for tests: restores the previous settings on exit.
class TScopedFormatSettings {
public:
    explicit TScopedFormatSettings(const TFormatSettings& settings);
    ~TScopedFormatSettings();
    TScopedFormatSettings(const TScopedFormatSettings&) = delete;
    TScopedFormatSettings& operator=(const TScopedFormatSettings&) = delete;

private:
    TFormatSettings FSaved;
};

} // namespace tesvora
