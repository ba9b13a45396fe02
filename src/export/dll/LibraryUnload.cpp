// Unload of the native shared library.
//
// The library's destructor runs in two situations that need different
// handling, and an exit handler of the library tells them apart:
// - dlclose: the destructor runs first, before the library's exit handlers
//   and the destructors of its static objects (glibc runs those after the
//   destructor functions, through __cxa_finalize). Everything the units
//   reach is still there, so the writers are flushed and closed and the
//   units are shut down in order, closing the pooled connections.
// - Process end: the exit handlers run in the reverse order of their
//   registration, and the destructors of the loaded libraries run in one of
//   them, registered when the program started. A handler registered after
//   that has run by then and marked the process as ending, so only the
//   writers are flushed and closed (their state is never destroyed), and the
//   units are left to the operating system, which ends every connection with
//   the process.
// The handler is therefore registered at the library's first use, not when
// it is loaded: a library linked at start-up is loaded before the program
// registers the destructors' handler, and a handler of its own registered
// then would run only after the destructor. A library never used has no
// units to shut down.
// The library is linked without GNU unique symbols (see CMakeLists.txt):
// glibc never unloads a library that defines one, and dlclose would then
// never reach the destructor.
//
// There is no window message queue on POSIX, so unloading does not wait.
#include <cstdlib>

#include "export/NavisionExport.h"

namespace {

bool Used = false;
bool ProcessEnding = false;

void MarkProcessEnding() {
    ProcessEnding = true;
}

void WatchForProcessEnd() {
    // Registered with this library's handle: at dlclose it runs after the
    // destructor below, at process end before it.
    Used = std::atexit(MarkProcessEnding) == 0;
}

__attribute__((constructor)) void OnLoad() {
    tesvora::exports::SetFirstUseHandler(WatchForProcessEnd);
}

__attribute__((destructor)) void OnUnload() {
    tesvora::exports::UnloadLibrary(
        {.WaitForMessages = false, .ShutDownUnits = Used && !ProcessEnding});
}

} // namespace
