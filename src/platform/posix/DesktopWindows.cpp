/*
 * Window, process and bitmap calls do nothing here: lookups give empty or zero handles and the
 * rest have no effect.
 */
#include "platform/DesktopWindows.h"

namespace tesvora::platform {

ProcessEntry ProcessEntryOfWindow(WindowHandle) {
    return {};
}

WindowHandle WindowOfExeFile(std::u16string_view) {
    return 0;
}

void ForceForegroundWindow(WindowHandle) {}

BitmapHandle LoadBitmapResource(std::u16string_view) {
    return 0;
}

void ReleaseBitmap(BitmapHandle) {}

} // namespace tesvora::platform
