/*
 * Answers a module's full file name, growing the buffer by doubling whenever GetModuleFileNameW
 * fills it completely, since that result means the name was cut off.
 */
#include "platform/Modules.h"

#include <windows.h>

namespace tesvora::platform {

std::u16string ModuleFileNameOf(ModuleHandle module) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(reinterpret_cast<HMODULE>(module), buffer.data(),
                                     static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        if (n < buffer.size())
            return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), n);
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace tesvora::platform
