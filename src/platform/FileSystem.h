// File operations of the operating system and its shell that the portable
// std::filesystem does not cover: the recycle bin, shell renames, special
// folders, unique temporary files, drives, sharing and locks.
//
// Paths are framework texts (backslashes); see Folders.h NativePath.
//
// POSIX equivalents:
//   - the recycle bin is the desktop trash of the freedesktop.org
//     specification ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash), with
//     its .trashinfo record, so that a file manager can restore the item;
//   - a rename never replaces an existing target;
//   - special folders map to the XDG folders (see SpecialFolder);
//   - there are no drive letters, so no fixed drive is ever found;
//   - "in use" means the file cannot be opened for reading and writing, or
//     another process holds a lock on it (flock or fcntl);
//   - there is no folder dialog: BrowseForFolder answers false.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace tesvora::platform {

// Deletes a file or a folder with its contents without asking; with
// allowUndo it goes to the recycle bin instead. True on success.
bool ShellDelete(std::u16string_view path, bool allowUndo);
// Renames (moves) a file or folder; the names are made absolute first.
bool ShellRename(std::u16string_view from, std::u16string_view to);

// Windows: SHGetSpecialFolderPathW without creating the folder. POSIX:
// desktop (0x00) ~/Desktop, personal (0x05) ~/Documents, application data
// (0x1A) $XDG_CONFIG_HOME or ~/.config, local application data (0x1C)
// $XDG_DATA_HOME or ~/.local/share, internet cache (0x20) $XDG_CACHE_HOME
// or ~/.cache, common application data (0x23) /var/lib, program files
// (0x26) ProgramFilesFolder(), profile (0x28) $HOME; empty for the others.
[[nodiscard]] std::u16string SpecialFolder(int csidl);

struct TempFileResult {
    bool Ok = false;
    std::u16string Name;  // the created file when Ok
    std::u16string Error; // the system's error text otherwise
};
// Creates a new, uniquely named empty file "<prefix><unique>.tmp" in folder
// (Windows: GetTempFileNameW).
[[nodiscard]] TempFileResult CreateTempFile(std::u16string_view folder, std::u16string_view prefix);

// Letters of the fixed (non-removable, local) drives, a to z.
[[nodiscard]] std::vector<char16_t> FixedDriveLetters();

// The local modification time, read through a handle opened for reading
// with no sharing restriction; nothing when it cannot be opened.
[[nodiscard]] std::optional<LocalTime> FileModifiedTime(std::u16string_view path);
// An existing file that cannot be opened for reading and writing with
// exclusive access.
[[nodiscard]] bool FileLockedByOthers(std::u16string_view path);
// A file (not a folder) that can be opened for reading.
[[nodiscard]] bool CanOpenForReading(std::u16string_view path);

// failIfExists: fail when the target exists; otherwise replace it.
bool CopyFileTo(std::u16string_view source, std::u16string_view target, bool failIfExists);
// Moves a file (also to another volume) or renames a folder; fails when the
// target exists.
bool MoveFileTo(std::u16string_view source, std::u16string_view target);
// Makes a file writable and plain (Windows: FILE_ATTRIBUTE_NORMAL; POSIX:
// owner write permission).
bool ClearAttributes(std::u16string_view path);
bool RemoveFile(std::u16string_view path);

// A native path that is absolute on POSIX ("/srv/export"); Windows paths
// never are, their absolute forms are drive and network paths.
[[nodiscard]] bool IsPosixAbsolutePath(std::u16string_view path);

// The shell's folder dialog rooted at the computer's drives; true and the
// chosen path when the user picks a folder with a file-system path.
bool BrowseForFolder(std::u16string_view caption, std::u16string& folder);

} // namespace tesvora::platform
