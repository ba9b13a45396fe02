/*
 * Wraps Windows file operations behind char16_t paths. Delete and rename go through the shell with
 * full path names in double-zero-terminated lists; the other calls map straight onto single
 * Windows API calls, opening files through a handle wrapper that closes them on scope exit. It
 * also gives special folders, fixed drive letters, file modification times in local time,
 * temporary file creation and a folder picker that starts at a given folder.
 */
#include "platform/FileSystem.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include "platform/SystemError.h"
#include "platform/win32/WideText.h"

namespace tesvora::platform {

namespace {
// Resolves a relative path against the current folder; when GetFullPathNameW fails the path is
// passed on as given.
std::wstring FullName(std::u16string_view path) {
    std::wstring w = Wide(path);
    DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return w;
    std::wstring buffer(n, L'\0');
    n = GetFullPathNameW(w.c_str(), n, buffer.data(), nullptr);
    buffer.resize(n);
    return buffer;
}

// The shell wants lists ending in two zeros.
std::wstring DoubleZero(std::wstring name) {
    name.push_back(L'\0');
    name.push_back(L'\0');
    return name;
}

// source and target must live until SHFileOperationW returns, since op only points into them.
// Success needs both a zero result and no operation the user or the shell cancelled.
bool ShellOperation(UINT operation, const std::wstring& from, const std::wstring* to,
                    FILEOP_FLAGS flags) {
    std::wstring source = DoubleZero(from);
    std::wstring target = to != nullptr ? DoubleZero(*to) : std::wstring();
    SHFILEOPSTRUCTW op{};
    op.wFunc = operation;
    op.pFrom = source.c_str();
    op.pTo = to != nullptr ? target.c_str() : nullptr;
    op.fFlags = flags;
    return SHFileOperationW(&op) == 0 && !op.fAnyOperationsAborted;
}

class THandle {
public:
    explicit THandle(HANDLE h) : FHandle(h) {}
    ~THandle() {
        if (FHandle != INVALID_HANDLE_VALUE)
            CloseHandle(FHandle);
    }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    HANDLE Get() const { return FHandle; }
    bool Valid() const { return FHandle != INVALID_HANDLE_VALUE; }

private:
    HANDLE FHandle;
};
} // namespace

bool ShellDelete(std::u16string_view path, bool allowUndo) {
    if (path.empty())
        return false;
    // No confirmation and no progress window; allowUndo sends the item to the recycle bin instead
    // of erasing it.
    FILEOP_FLAGS flags = FOF_NOCONFIRMATION | FOF_SILENT | (allowUndo ? FOF_ALLOWUNDO : 0);
    return ShellOperation(FO_DELETE, FullName(path), nullptr, flags);
}

bool ShellRename(std::u16string_view from, std::u16string_view to) {
    if (from.empty() || to.empty())
        return false;
    std::wstring target = FullName(to);
    return ShellOperation(FO_RENAME, FullName(from), &target,
                          FOF_NOCONFIRMMKDIR | FOF_ALLOWUNDO | FOF_NOCONFIRMATION);
}

// FALSE asks the shell not to create the folder when it is missing; a failure answers an empty
// string.
std::u16string SpecialFolder(int csidl) {
    wchar_t buffer[MAX_PATH + 1] = {};
    if (!SHGetSpecialFolderPathW(nullptr, buffer, csidl, FALSE))
        return {};
    return FromWide(buffer, wcslen(buffer));
}

// With 0 as the unique number, GetTempFileNameW creates an empty file under a fresh name; on
// failure Error carries the system's text.
TempFileResult CreateTempFile(std::u16string_view folder, std::u16string_view prefix) {
    TempFileResult result;
    wchar_t buffer[MAX_PATH + 1] = {};
    if (GetTempFileNameW(Wide(folder).c_str(), Wide(prefix).c_str(), 0, buffer) == 0) {
        result.Error = SystemErrorText(GetLastError());
        return result;
    }
    result.Ok = true;
    result.Name = FromWide(buffer, wcslen(buffer));
    return result;
}

std::vector<char16_t> FixedDriveLetters() {
    std::vector<char16_t> letters;
    DWORD drives = GetLogicalDrives();
    // Bit i of the drive mask stands for letter A plus i; fixed drives are reported in lower case,
    // e.g. bit 2 gives 'c'.
    for (int i = 0; i < 26; ++i) {
        if ((drives & (1u << i)) == 0)
            continue;
        wchar_t root[] = {static_cast<wchar_t>(L'A' + i), L':', L'\\', L'\0'};
        if (GetDriveTypeW(root) == DRIVE_FIXED)
            letters.push_back(static_cast<char16_t>(u'a' + i));
    }
    return letters;
}

std::optional<LocalTime> FileModifiedTime(std::u16string_view path) {
    // The share flags let the file open even while others have it open for reading, writing or
    // deletion, so only the time is read.
    THandle file(CreateFileW(Wide(path).c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    FILETIME written{}, local{};
    SYSTEMTIME t{};
    // The stored time is UTC; it is moved to local time before being split into fields.
    if (!file.Valid() || !GetFileTime(file.Get(), nullptr, nullptr, &written) ||
        !FileTimeToLocalFileTime(&written, &local) || !FileTimeToSystemTime(&local, &t))
        return std::nullopt;
    return LocalTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

// Opening with share mode 0 fails whenever another handle is open; any failure to open, for
// whatever cause, reports true.
bool FileLockedByOthers(std::u16string_view path) {
    THandle file(CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return !file.Valid();
}

bool CanOpenForReading(std::u16string_view path) {
    THandle file(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.Valid();
}

bool CopyFileTo(std::u16string_view source, std::u16string_view target, bool failIfExists) {
    return CopyFileW(Wide(source).c_str(), Wide(target).c_str(), failIfExists ? TRUE : FALSE) != 0;
}

bool MoveFileTo(std::u16string_view source, std::u16string_view target) {
    return MoveFileW(Wide(source).c_str(), Wide(target).c_str()) != 0;
}

bool ClearAttributes(std::u16string_view path) {
    // FILE_ATTRIBUTE_NORMAL replaces all attributes, clearing read-only, hidden and system.
    return SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
}

bool RemoveFile(std::u16string_view path) {
    return DeleteFileW(Wide(path).c_str()) != 0;
}

// Paths here are Windows paths, so this answers false for every input.
bool IsPosixAbsolutePath(std::u16string_view) {
    return false;
}

namespace {
// data carries the start folder text. On open it selects that folder, and it enables OK then and
// on every selection change, even for items the flags would disable.
int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM, LPARAM data) {
    if (message == BFFM_INITIALIZED) {
        SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
        SendMessageW(window, BFFM_ENABLEOK, 0, TRUE);
    } else if (message == BFFM_SELCHANGED) {
        SendMessageW(window, BFFM_ENABLEOK, 0, TRUE);
    }
    return 0;
}
} // namespace

// folder is both the start folder and the answer; it changes only when a choice maps to a
// file-system path. The tree is rooted at the computer's drives.
bool BrowseForFolder(std::u16string_view caption, std::u16string& folder) {
    PIDLIST_ABSOLUTE root = nullptr;
    SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &root);
    std::wstring title = Wide(caption);
    std::wstring start = Wide(folder);
    wchar_t display[MAX_PATH + 1] = {};
    BROWSEINFOW info{};
    info.pidlRoot = root;
    info.pszDisplayName = display;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = &BrowseCallback;
    // start must stay alive until the dialog closes, since the callback receives only this
    // pointer.
    info.lParam = reinterpret_cast<LPARAM>(start.c_str());
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    bool ok = false;
    if (chosen != nullptr) {
        wchar_t path[MAX_PATH + 1] = {};
        if (SHGetPathFromIDListW(chosen, path)) {
            folder = FromWide(path, wcslen(path));
            ok = true;
        }
        // Both item lists come from the shell allocator and are freed with CoTaskMemFree, the
        // chosen one whether or not it had a path.
        CoTaskMemFree(chosen);
    }
    if (root != nullptr)
        CoTaskMemFree(root);
    return ok;
}

} // namespace tesvora::platform
