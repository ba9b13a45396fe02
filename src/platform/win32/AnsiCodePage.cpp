#include "platform/AnsiCodePage.h"

#include <windows.h>

namespace tesvora::platform {

unsigned AnsiCodePage() {
    return GetACP();
}

std::string AnsiFromUtf16(std::u16string_view text) {
    if (text.empty())
        return {};
    // Without WC_NO_BEST_FIT_CHARS Windows writes a look-alike for a letter
    // that the code page lacks ("L" for a Polish L with stroke, "8" for an
    // infinity sign): a name in an export file would silently change. Every
    // such character becomes the default character '?', as on POSIX.
    constexpr DWORD flags = WC_NO_BEST_FIT_CHARS;
    auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int size = static_cast<int>(text.size());
    int n = WideCharToMultiByte(CP_ACP, flags, wide, size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, flags, wide, size, out.data(), n, nullptr, nullptr);
    return out;
}

std::u16string Utf16FromAnsi(std::string_view bytes) {
    if (bytes.empty())
        return {};
    int n =
        MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::u16string out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                        reinterpret_cast<wchar_t*>(out.data()), n);
    return out;
}

} // namespace tesvora::platform
