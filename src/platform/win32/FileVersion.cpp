/*
 * Reads a file's version resource through version.dll, loaded for each call. The numeric file
 * version comes from the fixed part, and each requested string is looked up in the string table
 * named by the first language and code page pair. Strings keep the order of the names asked for
 * and stay empty when not found.
 */
#include "platform/FileVersion.h"

#include <cstdio>

#include "platform/win32/WideText.h"
#include <windows.h>

namespace tesvora::platform {

namespace {
using TInfoSize = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
using TInfo = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
using TQuery = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);

// Holds version.dll loaded for the length of one read and frees it on destruction.
class TVersionLibrary {
public:
    TVersionLibrary() : FModule(LoadLibraryW(L"version.dll")) {}
    ~TVersionLibrary() {
        if (FModule != nullptr)
            FreeLibrary(FModule);
    }
    TVersionLibrary(const TVersionLibrary&) = delete;
    TVersionLibrary& operator=(const TVersionLibrary&) = delete;
    HMODULE Get() const { return FModule; }

private:
    HMODULE FModule;
};
} // namespace

std::optional<FileVersionInfo> ReadFileVersion(std::u16string_view fileName,
                                               const std::vector<std::u16string>& stringNames) {
    TVersionLibrary library;
    if (library.Get() == nullptr)
        return std::nullopt;
    auto infoSize = ProcAddress<TInfoSize>(library.Get(), "GetFileVersionInfoSizeW");
    auto info = ProcAddress<TInfo>(library.Get(), "GetFileVersionInfoW");
    auto query = ProcAddress<TQuery>(library.Get(), "VerQueryValueW");
    if (infoSize == nullptr || info == nullptr || query == nullptr)
        return std::nullopt;

    std::wstring name(fileName.begin(), fileName.end());
    DWORD handle = 0;
    // A size of 0 means the file has no version resource or could not be read.
    DWORD size = infoSize(name.c_str(), &handle);
    if (size == 0)
        return std::nullopt;
    std::vector<unsigned char> block(size);
    if (!info(name.c_str(), 0, size, block.data()))
        return std::nullopt;

    FileVersionInfo result;
    // Sized up front so every name keeps its slot even when the translation table is missing.
    result.Strings.resize(stringNames.size());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (query(block.data(), L"\\", reinterpret_cast<LPVOID*>(&fixed), &length) &&
        fixed != nullptr && length >= sizeof(VS_FIXEDFILEINFO)) {
        // Each DWORD holds two 16-bit parts, high first; e.g. MS 0x00020005 with LS 0x00010003
        // gives 2.5.1.3.
        result.Version = {HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                          HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
    }
    WORD* translation = nullptr;
    if (query(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<LPVOID*>(&translation),
              &length) &&
        translation != nullptr && length >= 2 * sizeof(WORD)) {
        wchar_t table[16];
        // Builds the table name from language and code page as eight lower-case hex digits, e.g.
        // 0x0409 and 0x04B0 give "040904b0".
        std::swprintf(table, 16, L"%4.4x%4.4x", translation[0], translation[1]);
        for (size_t i = 0; i < stringNames.size(); ++i) {
            std::wstring path = L"\\StringFileInfo\\" + std::wstring(table) + L"\\" +
                                std::wstring(stringNames[i].begin(), stringNames[i].end());
            wchar_t* value = nullptr;
            UINT chars = 0;
            if (query(block.data(), path.c_str(), reinterpret_cast<LPVOID*>(&value), &chars) &&
                value != nullptr && chars > 0)
                result.Strings[i] =
                    std::u16string(reinterpret_cast<const char16_t*>(value), wcsnlen(value, chars));
        }
    }
    return result;
}

} // namespace tesvora::platform
