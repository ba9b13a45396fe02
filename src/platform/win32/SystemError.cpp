/*
 * Gives the calling thread's last Windows error code and turns a code into the system's message
 * text, or into a fixed text with the number when the system has no message.
 */
#include "platform/SystemError.h"

#include <windows.h>

namespace tesvora::platform {

uint32_t LastSystemError() {
    return GetLastError();
}

std::u16string SystemErrorText(uint32_t code) {
    wchar_t buffer[512];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                 FORMAT_MESSAGE_MAX_WIDTH_MASK,
                             nullptr, code, 0, buffer, 512, nullptr);
    // Trailing blanks and line ends are cut so the text can be joined into longer messages.
    while (n > 0 && (buffer[n - 1] == L' ' || buffer[n - 1] == L'\r' || buffer[n - 1] == L'\n'))
        --n;
    if (n == 0)
        return u"System Error.  Code: " +
               std::u16string(reinterpret_cast<const char16_t*>(std::to_wstring(code).c_str()));
    return std::u16string(reinterpret_cast<const char16_t*>(buffer), n);
}

} // namespace tesvora::platform
