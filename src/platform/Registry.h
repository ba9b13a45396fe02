// String values in the Windows registry.
//
// Windows: RegOpenKeyExW / RegCreateKeyExW, RegQueryValueExW and
// RegSetValueExW (REG_SZ) under HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE.
// POSIX has no registry and no file the system reads in its place, so every
// operation consistently answers "not available": RegistryAvailable() is
// false, look-ups find nothing and writes answer false without touching
// anything.
#pragma once

#include <optional>
#include <string>

namespace tesvora::platform {

enum class RegistryRoot { CurrentUser, LocalMachine };

[[nodiscard]] bool RegistryAvailable();
[[nodiscard]] bool RegistryKeyExists(RegistryRoot root, std::u16string_view key);
[[nodiscard]] std::optional<std::u16string>
RegistryReadString(RegistryRoot root, std::u16string_view key, std::u16string_view name);
// Opens the key (creating it when missing) and writes the value; false when
// the key cannot be opened or the value not written.
bool RegistryWriteString(RegistryRoot root, std::u16string_view key, std::u16string_view name,
                         std::u16string_view value);

} // namespace tesvora::platform
