// Helpers shared by the Windows platform layer: the framework's UTF-16
// texts and the system's wide-character ones (the same code units on
// Windows), and typed look-ups of functions in system libraries that are
// loaded at run time.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tesvora::platform {

inline std::wstring Wide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

inline std::u16string FromWide(const wchar_t* text, size_t n) {
    return std::u16string(reinterpret_cast<const char16_t*>(text), n);
}

// The function `name` of `module` as type F; null when it is not there.
template <class F> F ProcAddress(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

} // namespace tesvora::platform
