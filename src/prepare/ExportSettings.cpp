#include "prepare/ExportSettings.h"

#include "util/Exceptions.h"

namespace tesvora {

namespace {

// The hotel setup itself: every read for all hotels, through its cache.
class THotelSetupSettings final : public TExportSettings {
public:
    String Text(TSetting) override { Unavailable(); }
    bool Bool(TSetting) override { Unavailable(); }
    int32_t Int(TSetting) override { Unavailable(); }
    [[noreturn]] static void Unavailable() {
        throw Exception(u"The hotel settings access is not part of this build yet");
    }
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
