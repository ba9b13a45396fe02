// The version resource of an executable or library file.
//
// Windows: GetFileVersionInfoW and VerQueryValueW ("version.dll", loaded for
// the call): the fixed file version and, from the string table of the first
// language and code page of "\VarFileInfo\Translation", the values asked
// for. POSIX programs carry no version resource: the answer is always
// "none".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tesvora::platform {

struct FileVersionInfo {
    // Most significant first.
    std::array<uint16_t, 4> Version{};
    // The requested string values, in request order; empty when absent.
    std::vector<std::u16string> Strings;
};

// Nothing when the file has no version information.
[[nodiscard]] std::optional<FileVersionInfo>
ReadFileVersion(std::u16string_view fileName, const std::vector<std::u16string>& stringNames);

} // namespace tesvora::platform
