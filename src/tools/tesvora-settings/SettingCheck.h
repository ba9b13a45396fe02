// Whether a value typed for a setting can be stored: of the setting's kind,
// within the range and among the values that the readers of the setting
// (the export among them) can use. One check for every place a user types a
// value (tesvora-settings set, the settings page), so that none of them
// stores what another refuses.
//
//   const String stored = tools::CheckSettingValue(hsEconomySystem, u"4");
//
// Failure: Exception saying what was typed, for which setting, and what the
// setting takes.
#pragma once

#include "settings/HotelSetupTL.h"
#include "util/Types.h"

namespace tesvora::tools {

// What the setting takes, in the user's words: "true or false", "a whole
// number from 0 to 27 (the accounting system: 0 none, 4 Navision, ...)".
[[nodiscard]] String AllowedSettingValues(TSetting s);

// The text as the setting's kind reads it (a number with a comma given
// with the separator the readers take), or Exception
// "'<text>' cannot be stored in <setting>: it takes <what it takes>".
[[nodiscard]] String CheckSettingValue(TSetting s, StringView text);

} // namespace tesvora::tools
