/*
 * Keeps the process-wide TFormatSettings in a lazily filled static pointer. The first
 * FormatSettings call reads them from the platform, SetFormatSettings replaces them, and
 * TScopedFormatSettings copies the current ones and restores that copy on destruction.
 */
#include "util/FormatSettings.h"

#include <memory>

#include "platform/Regional.h"

namespace tesvora {

namespace {
std::unique_ptr<TFormatSettings>& Current() {
    static std::unique_ptr<TFormatSettings> current;
    return current;
}

TFormatSettings FromPlatform() {
    platform::RegionalSettings r = platform::ReadRegionalSettings();
    TFormatSettings s;
    s.DecimalSeparator = r.DecimalSeparator;
    s.ThousandSeparator = r.ThousandSeparator;
    s.DateSeparator = r.DateSeparator;
    s.TimeSeparator = r.TimeSeparator;
    s.ShortDateFormat = r.ShortDateFormat;
    s.LongDateFormat = r.LongDateFormat;
    s.ShortTimeFormat = r.ShortTimeFormat;
    s.LongTimeFormat = r.LongTimeFormat;
    s.CurrencyDecimals = r.CurrencyDecimals;
    return s;
}
} // namespace

const TFormatSettings& FormatSettings() {
    auto& current = Current();
    // The platform is read only while no settings exist, so after SetFormatSettings it is not read
    // again.
    if (!current)
        current = std::make_unique<TFormatSettings>(FromPlatform());
    return *current;
}

void SetFormatSettings(const TFormatSettings& settings) {
    // The old object is freed here, so a reference from an earlier FormatSettings call must not be
    // used after this.
    Current() = std::make_unique<TFormatSettings>(settings);
}

TScopedFormatSettings::TScopedFormatSettings(const TFormatSettings& settings)
    : FSaved(FormatSettings()) {
    SetFormatSettings(settings);
}

TScopedFormatSettings::~TScopedFormatSettings() {
    SetFormatSettings(FSaved);
}

} // namespace tesvora
