// Files, folders and module paths.
//
// Paths are Windows texts (backslashes) throughout the framework; NativePath
// turns one into a filesystem path: on POSIX every backslash becomes a slash,
// so "\Logs" below "/srv/hotel" is "/srv/hotel/Logs". Drive letters have no
// POSIX meaning and are left as they stand.
#pragma once

#include <filesystem>
#include <string>

namespace tesvora::platform {

[[nodiscard]] std::filesystem::path NativePath(std::u16string_view windowsPath);
// The reverse: a filesystem path as a framework text (POSIX: slashes become
// backslashes, so that splitting on '\' works everywhere).
[[nodiscard]] std::u16string FrameworkPath(const std::filesystem::path& path);

[[nodiscard]] std::u16string CurrentFolder();
// False when the folder cannot be entered.
bool SetCurrentFolder(std::u16string_view folder);

// The host process's executable (not this library) and this library's own
// module file (the DLL on Windows; the running program on POSIX builds where
// the framework is linked statically).
[[nodiscard]] std::u16string ExecutablePath();
[[nodiscard]] std::u16string ModulePath();

// Special folders. POSIX: ProgramFiles is "/opt", Temp is $TMPDIR or "/tmp".
[[nodiscard]] std::u16string ProgramFilesFolder();
[[nodiscard]] std::u16string TempFolder();

} // namespace tesvora::platform
