// The commands of tesvora-settings, apart from the command line: each reads
// or writes through the settings access (THotelSetupTX, THotelSetupMX) and
// prints to the given stream. Values of secret settings are printed masked.
//
// Failure: Exception (or a database error) with a message for the user:
// an unknown setting, a value that is not of the setting's kind, a hotel
// value of a setting without per-hotel values, a write without a user.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "settings/HotelSetupTL.h"

namespace tesvora::tools {

// The member of that name (case ignored); Exception "unknown setting".
[[nodiscard]] TSetting SettingByName(const std::string& name);

// The value as the settings access resolves it; Booleans as true/false.
void GetCommand(std::ostream& out, const std::string& name, int32_t hotel);
// Writes VALUE (checked against the setting's kind) as user `user` (0:
// nobody logged in). The stored label and text of the setting are kept.
void SetCommand(std::ostream& out, const std::string& name, const std::string& value, int32_t hotel,
                int32_t user);
// Every setting of the catalogue (of one page: member name or caption) with
// its kind and value for all hotels.
void ListCommand(std::ostream& out, const std::optional<std::string>& page);
// The stored settings whose key, label or text contains TEXT, and the
// published catalogue settings whose key does.
void SearchCommand(std::ostream& out, const std::string& text);

} // namespace tesvora::tools
