// Environment variables of the running process.
//
// Windows: GetEnvironmentVariableW, SetEnvironmentVariableW and
// ExpandEnvironmentStringsW. POSIX: getenv/setenv on the UTF-8 forms of name
// and value; %NAME% references are expanded by the same rule as Windows: a
// defined variable is replaced by its value, an undefined one and a lone "%"
// stay as they stand, names compare with regard to case (POSIX names are
// case-sensitive).
#pragma once

#include <optional>
#include <string>

namespace tesvora::platform {

// Nothing when the variable is not set.
[[nodiscard]] std::optional<std::u16string> EnvironmentVariable(std::u16string_view name);
// False when the system refuses (an empty name or one containing "=").
bool SetProcessEnvironmentVariable(std::u16string_view name, std::u16string_view value);
// Nothing when the system reports a failure.
[[nodiscard]] std::optional<std::u16string> ExpandEnvironmentText(std::u16string_view text);

} // namespace tesvora::platform
