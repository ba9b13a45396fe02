/*
 * Finds and drives top-level desktop windows on Windows. A process snapshot maps a process id to
 * its entry, and a window enumeration uses that map to find the first window whose owning process
 * runs a given executable name, compared without regard to case. Bringing a window to the
 * foreground first sends a synthetic click into a tiny helper window of this process. Bitmaps come
 * from the executable's own resources and are freed through gdi32, loaded only for that call.
 */
#include "platform/DesktopWindows.h"

#include <windows.h>

#include <tlhelp32.h>

namespace tesvora::platform {

namespace {

// Owns one process snapshot handle and closes it on destruction; copying is forbidden so the
// handle is closed once.
class TSnapshot {
public:
    TSnapshot() : FHandle(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)) {}
    ~TSnapshot() {
        if (FHandle != INVALID_HANDLE_VALUE)
            CloseHandle(FHandle);
    }
    TSnapshot(const TSnapshot&) = delete;
    TSnapshot& operator=(const TSnapshot&) = delete;
    HANDLE Get() const { return FHandle; }

private:
    HANDLE FHandle;
};

ProcessEntry ToEntry(const PROCESSENTRY32W& e) {
    ProcessEntry out;
    out.ProcessID = e.th32ProcessID;
    out.ParentProcessID = e.th32ParentProcessID;
    out.ThreadCount = e.cntThreads;
    out.BasePriority = e.pcPriClassBase;
    out.ExeFile =
        std::u16string(reinterpret_cast<const char16_t*>(e.szExeFile), wcslen(e.szExeFile));
    return out;
}

// Walks a fresh snapshot for the id; an empty entry, whose ProcessID is 0, means the snapshot
// failed or the process was not found.
ProcessEntry EntryOfProcess(DWORD processId) {
    TSnapshot snapshot;
    if (snapshot.Get() == INVALID_HANDLE_VALUE)
        return {};
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL ok = Process32FirstW(snapshot.Get(), &entry); ok;
         ok = Process32NextW(snapshot.Get(), &entry))
        if (entry.th32ProcessID == processId)
            return ToEntry(entry);
    return {};
}

// The cheap length test goes first; the ordinal compare with TRUE ignores case without locale
// rules, so "NOTEPAD.EXE" equals "notepad.exe".
bool SameTextIgnoringCase(const std::u16string& a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    std::wstring wa(a.begin(), a.end()), wb(b.begin(), b.end());
    return CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(),
                                static_cast<int>(wb.size()), TRUE) == CSTR_EQUAL;
}

struct TSearch {
    std::u16string_view ExeFileName;
    HWND Found = nullptr;
};

// Takes a new snapshot for each visited window. Answering FALSE stops EnumWindows at the first
// match.
BOOL CALLBACK VisitWindow(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<TSearch*>(param);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    ProcessEntry entry = EntryOfProcess(processId);
    if (entry.ProcessID != 0 && SameTextIgnoringCase(entry.ExeFile, search->ExeFileName)) {
        search->Found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

// A null handle or a window whose thread cannot be found gives an empty entry.
ProcessEntry ProcessEntryOfWindow(WindowHandle window) {
    DWORD processId = 0;
    if (window == 0 || GetWindowThreadProcessId(reinterpret_cast<HWND>(window), &processId) == 0)
        return {};
    return EntryOfProcess(processId);
}

// Answers 0 when no top-level window belongs to a process with that executable name.
WindowHandle WindowOfExeFile(std::u16string_view exeFileName) {
    TSearch search{exeFileName};
    EnumWindows(&VisitWindow, reinterpret_cast<LPARAM>(&search));
    return reinterpret_cast<WindowHandle>(search.Found);
}

void ForceForegroundWindow(WindowHandle window) {
    // A click into a window of our own makes this process the last one with
    // input, which the system requires before it hands the foreground on.
    HWND helper = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0,
                                  1, 1, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // The click is aimed at the helper in the screen's corner, so that it
    // cannot land on whatever lies under the user's cursor; the cursor goes
    // back where it was.
    if (helper != nullptr) {
        ShowWindow(helper, SW_SHOWNOACTIVATE);
        POINT cursor{};
        bool haveCursor = GetCursorPos(&cursor) != 0;
        INPUT clicks[2] = {};
        for (INPUT& click : clicks) {
            click.type = INPUT_MOUSE;
            click.mi.dx = 0;
            click.mi.dy = 0;
        }
        // With MOUSEEVENTF_ABSOLUTE, dx and dy of 0 mean the top-left corner of the primary
        // screen, where the 1 by 1 helper sits.
        clicks[0].mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN;
        clicks[1].mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTUP;
        SendInput(2, clicks, sizeof(INPUT));
        if (haveCursor)
            SetCursorPos(cursor.x, cursor.y);
    }
    // Runs even without a helper window, and the helper is destroyed only after the foreground has
    // been handed on.
    SetForegroundWindow(reinterpret_cast<HWND>(window));
    if (helper != nullptr)
        DestroyWindow(helper);
}

// Loads from this executable's resources; an empty name answers 0 without a lookup.
BitmapHandle LoadBitmapResource(std::u16string_view name) {
    if (name.empty())
        return 0;
    std::wstring resource(name.begin(), name.end());
    return reinterpret_cast<BitmapHandle>(LoadBitmapW(GetModuleHandleW(nullptr), resource.c_str()));
}

void ReleaseBitmap(BitmapHandle bitmap) {
    if (bitmap == 0)
        return;
    // DeleteObject lives in gdi32, which the library does not link.
    HMODULE gdi = LoadLibraryW(L"gdi32.dll");
    if (gdi == nullptr)
        return;
    using TDeleteObject = BOOL(WINAPI*)(HGDIOBJ);
    auto remove = reinterpret_cast<TDeleteObject>(
        reinterpret_cast<void (*)()>(GetProcAddress(gdi, "DeleteObject")));
    if (remove != nullptr)
        remove(reinterpret_cast<HGDIOBJ>(bitmap));
    // The library reference taken above is dropped on every path past the load.
    FreeLibrary(gdi);
}

} // namespace tesvora::platform
