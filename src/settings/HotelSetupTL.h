// Types of the hotel settings catalogue.
//
// TSetting (one member per setting) and TTabPageName (the setup pages) are generated from
// data/settings; this header adds the value kinds, the read options and the catalogue
// record. The table of records itself is Setting in HotelSetupKL.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings/HotelSetupTL_gen.h"
#include "util/EnumSet.h"
#include "util/Types.h"

namespace tesvora {

// How a setting's stored text is read and written. No setting has skColor; it stays for
// the stored kind numbers that follow it.
enum TSettingKind : std::uint8_t {
    skUnknown,
    skString,
    skBoolean,
    skInteger,
    skTime,
    skColor,
    skFloat,
    skDateTime,
    skDateTimeYYYYMMDD,
};
inline constexpr std::size_t SettingKindCount = 9;

// Options of a read without a hotel (see the settings access).
enum TSettingOption : std::uint8_t {
    shoBreakOnFirstDiffDefault,
};
using TSettingOptionSet = TEnumSet<TSettingOption, 1>;

using TTabPageNameSet = TEnumSet<TTabPageName, TabPageNameCount>;

// One catalogue entry. Tab, SearchKey, Default, SettingType, Kind, PH and AG are fixed once
// the catalogue is complete; Cached and Loaded are the one-slot value cache of the
// settings access: Loaded is the hotel (customer number) Cached belongs to, 0 the value for
// all hotels, -1 nothing cached.
struct TSettingRecord {
    TTabPageName Tab = TTabPageName{};
    String SearchKey;
    String Default;
    String Cached;
    TSetting SettingType = TSetting{};
    TSettingKind Kind = skUnknown;
    bool PH = false;
    bool AG = false; // not used by any operation; kept false
    std::int32_t Loaded = -1;

    friend bool operator==(const TSettingRecord&, const TSettingRecord&) = default;
};

static_assert(sizeof(TTabPageName) == 1 && sizeof(TSetting) == 2 && sizeof(TSettingKind) == 1);

} // namespace tesvora
