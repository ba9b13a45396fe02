/*
 * Holds the process-wide settings source. By default it is a hotel-setup reader.
 * TScopedExportSettings swaps in another source for its lifetime, saving the previous pointer and
 * restoring it in its destructor.
 */
#include "prepare/ExportSettings.h"

#include "settings/HotelSetupTX.h"

namespace tesvora {

namespace {

// The hotel setup itself: every read for all hotels, through its cache.
class THotelSetupSettings final : public TExportSettings {
public:
    // Every read passes customer number 0 and no options, so it gets the value that holds for all
    // hotels.
    String Text(TSetting s) override { return THotelSetupTX::Setting(s, 0, {}); }
    bool Bool(TSetting s) override { return THotelSetupTX::SettingBool(s, 0, {}); }
    int32_t Int(TSetting s) override { return THotelSetupTX::SettingInt(s, 0); }
};

THotelSetupSettings HotelSetup;
TExportSettings* Current = &HotelSetup;

} // namespace

TExportSettings& ExportSettings() {
    return *Current;
}

TScopedExportSettings::TScopedExportSettings(TExportSettings& source) : FPrevious(Current) {
    Current = &source;
}

TScopedExportSettings::~TScopedExportSettings() {
    Current = FPrevious;
}

} // namespace tesvora
