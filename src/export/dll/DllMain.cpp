// Load and unload of the Windows DLL. Loading only notes the library's
// version and file for the daily log's start line (no file is touched under
// the loader lock); the framework starts on first use.
//
// Unload runs in DllMain, under the loader lock, where Windows forbids
// closing a database connection: that goes through ODBC and the network
// library and may unload a driver (FreeLibrary), and may wait for other
// threads. The host's own calls are the only code that runs outside the
// lock, so the last Close gives the pooled connections back (see
// SetReleaseConnectionsAtLastClose) and the unload finds only memory left:
// - FreeLibrary (reserved is null): the host's pending window messages get
//   up to 125 ms, then the writers are flushed and closed and the state is
//   cleared. When the host had closed every file, the units are shut down
//   in order; that frees memory only, which is allowed here. A writer still
//   open means its run may hold a pooled connection: the units are then
//   left, with that connection, to the process end.
// - Process end (reserved is not null): the other threads are gone and
//   nobody is left to process window messages, so there is no wait; only
//   the writers are flushed and closed, so a host that never called Close
//   loses nothing. The operating system ends the rest with the process.
#include <windows.h>

#include "export/LibraryVersion.h"
#include "export/NavisionExport.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH)
        tesvora::exports::AnnounceLibraryInLog();
    if (reason == DLL_PROCESS_DETACH) {
        const bool freeLibrary = reserved == nullptr;
        tesvora::exports::UnloadLibrary(
            {.WaitForMessages = freeLibrary,
             .ShutDownUnits = freeLibrary && !tesvora::exports::WritersOpen()});
    }
    return TRUE;
}
