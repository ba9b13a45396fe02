// The commands of tesvora-settings, apart from the command line: each reads
// or writes through the settings access (THotelSetupTX, THotelSetupMX) and
// prints to the given stream. Values of secret settings are printed masked.
//
// Failure: Exception (or a database error) with a message for the user:
// an unknown setting, a value the setting cannot take, a hotel value of a
// setting without per-hotel values, a write without a user, a user or a
// hotel that is not in the database.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "settings/HotelSetupTL.h"
#include "util/Types.h"

namespace tesvora::tools {

// The member of that name (case ignored); Exception "unknown setting".
[[nodiscard]] TSetting SettingByName(const std::string& name);

// The value as the tools show it: Booleans as true/false, integers as the
// access reads them, the rest as stored; secret values masked.
[[nodiscard]] String ShownSettingValue(TSetting s, int32_t hotel);

// The value as the settings access resolves it; Booleans as true/false.
void GetCommand(std::ostream& out, const std::string& name, int32_t hotel);
// Writes VALUE (checked by CheckSettingValue) for the hotel (below 1: all
// hotels), logged under user `user`; the user and the hotel must be in the
// database. The stored label and text of the setting are kept.
void SetCommand(std::ostream& out, const std::string& name, const std::string& value, int32_t hotel,
                int32_t user);
// Every setting of the catalogue (of one page, named by its caption as the
// setup module shows it) with its kind and value for all hotels.
void ListCommand(std::ostream& out, const std::optional<std::string>& page);
// Under a heading, the stored settings whose key, label or text contains
// TEXT, then the settings of the catalogue whose key contains it and that
// were never stored (number "-", the value their default).
void SearchCommand(std::ostream& out, const std::string& text);

} // namespace tesvora::tools
