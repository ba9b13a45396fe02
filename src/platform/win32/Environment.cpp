/*
 * Reads, sets and expands environment variables of this process through the Windows API, turning
 * between char16_t text and wide strings.
 */
#include "platform/Environment.h"

#include "platform/win32/WideText.h"
#include <windows.h>

namespace tesvora::platform {

std::optional<std::u16string> EnvironmentVariable(std::u16string_view name) {
    std::wstring w = Wide(name);
    // GetEnvironmentVariableW answers 0 both for a missing variable and for one set to empty text;
    // clearing the last error first lets the error code tell them apart.
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(w.c_str(), nullptr, 0);
    if (n == 0)
        return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt
                                                        : std::optional<std::u16string>(u"");
    std::wstring buffer(n, L'\0');
    n = GetEnvironmentVariableW(w.c_str(), buffer.data(), n);
    // On success n no longer counts the terminating zero, so it is the text length.
    return FromWide(buffer.data(), n);
}

bool SetProcessEnvironmentVariable(std::u16string_view name, std::u16string_view value) {
    // An empty name or one holding '=' is refused before the system is asked.
    if (name.empty() || name.find(u'=') != std::u16string_view::npos)
        return false;
    return SetEnvironmentVariableW(Wide(name).c_str(), Wide(value).c_str()) != 0;
}

std::optional<std::u16string> ExpandEnvironmentText(std::u16string_view text) {
    std::wstring w = Wide(text);
    DWORD size = 256;
    // ExpandEnvironmentStringsW reports the size it needs, terminator included; the loop retries
    // with that size, up to four times.
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::wstring buffer(size, L'\0');
        DWORD n = ExpandEnvironmentStringsW(w.c_str(), buffer.data(), size);
        if (n == 0)
            return std::nullopt;
        if (n <= size)
            return FromWide(buffer.data(), n - 1); // n counts the terminating zero
        size = n;
    }
    return std::nullopt;
}

} // namespace tesvora::platform
