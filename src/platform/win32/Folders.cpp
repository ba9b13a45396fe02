/*
 * Answers folder and path questions on Windows: current folder, executable and module paths,
 * Program Files and the temp folder, and converts between std::filesystem paths and the
 * framework's backslash-separated text.
 */
#include "platform/Folders.h"

#include <shlobj.h>
#include <windows.h>

#include "platform/win32/WideText.h"
#include <algorithm>

namespace tesvora::platform {

namespace {
// A result equal to the buffer size means the name was cut off, so the buffer doubles and the call
// repeats until it fits.
std::u16string ModuleFileName(HMODULE module) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        if (n < buffer.size())
            return FromWide(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}
} // namespace

std::filesystem::path NativePath(std::u16string_view windowsPath) {
    return std::filesystem::path(std::wstring(windowsPath.begin(), windowsPath.end()));
}

std::u16string FrameworkPath(const std::filesystem::path& path) {
    // Windows accepts '/' too, but the framework splits paths on '\' only.
    std::wstring w = path.native();
    std::replace(w.begin(), w.end(), L'/', L'\\');
    return FromWide(w.data(), w.size());
}

std::u16string CurrentFolder() {
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0)
        return {};
    std::wstring buffer(n, L'\0');
    n = GetCurrentDirectoryW(n, buffer.data());
    return FromWide(buffer.data(), n);
}

bool SetCurrentFolder(std::u16string_view folder) {
    std::wstring w(folder.begin(), folder.end());
    return SetCurrentDirectoryW(w.c_str()) != 0;
}

std::u16string ExecutablePath() {
    return ModuleFileName(nullptr);
}

// The address of this function names the module holding this code, which may differ from the
// executable; the unchanged reference count means nothing has to be freed.
std::u16string ModulePath() {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ModulePath), &self);
    return ModuleFileName(self);
}

std::u16string ProgramFilesFolder() {
    wchar_t buffer[MAX_PATH];
    if (SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, buffer) == S_OK)
        return FromWide(buffer, wcslen(buffer));
    // A fixed path is answered when the shell cannot give the folder.
    return u"C:\\Program Files";
}

std::u16string TempFolder() {
    wchar_t buffer[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    // n above MAX_PATH is the size the path would need, so the path did not fit and an empty
    // string is answered.
    if (n == 0 || n > MAX_PATH)
        return {};
    // Drops the trailing backslash, e.g. "C:\Temp\" becomes "C:\Temp".
    if (n > 0 && buffer[n - 1] == L'\\')
        --n;
    return FromWide(buffer, n);
}

} // namespace tesvora::platform
