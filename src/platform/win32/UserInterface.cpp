/*
 * Shows a blocking system message box and drains the calling thread's pending window messages. The
 * UTF-16 texts are copied unit by unit into wide strings for the call.
 */
#include <string>

#include <windows.h>

namespace tesvora::platform {

void SystemMessageBox(std::u16string_view text, std::u16string_view caption) {
    std::wstring t(text.begin(), text.end());
    std::wstring c(caption.begin(), caption.end());
    MessageBoxW(nullptr, t.c_str(), c.c_str(), MB_OK | MB_TASKMODAL);
}

void SystemProcessMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

} // namespace tesvora::platform
