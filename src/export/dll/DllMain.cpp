// Load and unload of the Windows DLL. Loading does nothing under the loader
// lock; the framework starts on first use.
//
// Unload runs in DllMain, under the loader lock:
// - FreeLibrary (reserved is null): the host's pending window messages get
//   up to 125 ms, then the writers are flushed and closed and the state is
//   cleared. The framework's units are not shut down here: closing a
//   database connection goes through ODBC and the network library and may
//   unload the driver, all of which Windows forbids under the loader lock.
//   The export's own lookup gives its connection back at every footer, so
//   what stays behind is memory and idle pooled connections, which end with
//   the process.
// - Process end (reserved is not null): the other threads are gone and
//   nobody is left to process window messages, so there is no wait; only
//   the writers are flushed and closed, so a host that never called Close
//   loses nothing.
#include <windows.h>

#include "export/NavisionExport.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH)
        tesvora::exports::UnloadLibrary(
            {.WaitForMessages = reserved == nullptr, .ShutDownUnits = false});
    return TRUE;
}
