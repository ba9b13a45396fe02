// The hotel settings that the export preparation reads.
//
// Every setting of the export objects is read for all hotels (customer
// number 0, no read options). ExportSettings() is the source in use: the
// hotel setup (THotelSetupTX, cached there) unless a TScopedExportSettings
// has put another source in place - a test's fixed values, or a host that
// overrides single settings such as the export folders.
//
// Failure: a source raises what its reads raise (a database error, a value
// of the wrong kind); the preparation turns that into its own logged error.
// Threads: the current source is process-wide and unguarded, like the
// settings cache behind it; use it from the main thread.
#pragma once

#include <cstdint>

#include "settings/HotelSetupTL.h"
#include "util/Types.h"

namespace tesvora {

class TExportSettings {
public:
    TExportSettings() = default;
    virtual ~TExportSettings() = default;
    TExportSettings(const TExportSettings&) = delete;
    TExportSettings& operator=(const TExportSettings&) = delete;

    // The stored text, without a kind check.
    [[nodiscard]] virtual String Text(TSetting s) = 0;
    // A setting of the Boolean kind.
    [[nodiscard]] virtual bool Bool(TSetting s) = 0;
    // A setting of the integer kind.
    [[nodiscard]] virtual int32_t Int(TSetting s) = 0;
};

// The source in use; never null.
[[nodiscard]] TExportSettings& ExportSettings();

// Puts `source` in place for the scope's lifetime and restores the previous
// source at its end. The source must outlive the scope; scopes nest.
class TScopedExportSettings {
public:
    explicit TScopedExportSettings(TExportSettings& source);
    ~TScopedExportSettings();
    TScopedExportSettings(const TScopedExportSettings&) = delete;
    TScopedExportSettings& operator=(const TScopedExportSettings&) = delete;

private:
    TExportSettings* FPrevious;
};

} // namespace tesvora
