#include "platform/AnsiCodePage.h"

#include <windows.h>

namespace tesvora::platform {

unsigned AnsiCodePage() {
    return GetACP();
}

std::string AnsiFromUtf16(std::u16string_view text) {
    if (text.empty())
        return {};
    auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    int n = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(text.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(text.size()), out.data(), n, nullptr,
                        nullptr);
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
