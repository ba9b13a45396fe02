// Top-level windows of other processes and the processes that own them.
//
// Windows: EnumWindows, GetWindowThreadProcessId, the tool-help process
// snapshot (CreateToolhelp32Snapshot, Process32FirstW/NextW),
// SetForegroundWindow with a synthetic mouse click from a 1-by-1 pixel
// topmost window at the screen's corner.
// POSIX has no window handles: no window is ever found, a handle names no
// process, and bringing a window to the front does nothing.
//
// Bitmap resources: see LoadBitmapResource.
#pragma once

#include <cstdint>
#include <string>

namespace tesvora::platform {

using WindowHandle = uintptr_t;

struct ProcessEntry {
    uint32_t ProcessID = 0;
    uint32_t ParentProcessID = 0;
    uint32_t ThreadCount = 0;
    int32_t BasePriority = 0;
    // The executable's file name without folder, as the snapshot lists it.
    std::u16string ExeFile;
};

// The process that owns the window; an empty entry (ProcessID 0) when there
// is no such window or process.
[[nodiscard]] ProcessEntry ProcessEntryOfWindow(WindowHandle window);
// The first top-level window whose process's executable file name equals
// exeFileName without regard to case; 0 when none.
[[nodiscard]] WindowHandle WindowOfExeFile(std::u16string_view exeFileName);
void ForceForegroundWindow(WindowHandle window);

// A bitmap resource of the main program, loaded by name (Windows:
// LoadBitmapW); 0 when there is none, and always on POSIX, whose programs
// carry no resources. Release it with ReleaseBitmap.
using BitmapHandle = uintptr_t;
[[nodiscard]] BitmapHandle LoadBitmapResource(std::u16string_view name);
void ReleaseBitmap(BitmapHandle bitmap);

} // namespace tesvora::platform
