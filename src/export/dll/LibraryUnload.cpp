// Unload of the native shared library.
//
// The library's destructor runs in two situations that need different
// handling, and an exit handler of the library tells them apart:
// - dlclose: the destructor runs first, before the library's exit handlers
//   and the destructors of its static objects (glibc runs those after the
//   destructor functions, through __cxa_finalize). Everything the units
//   reach is still there, so the writers are flushed and closed and the
//   units are shut down in order, closing the pooled connections.
// - Process end: every exit handler has run before the destructors of the
//   loaded libraries, the program's static objects and this library's among
//   them. The handler registered at load has marked the process as ending,
//   so only the writers are flushed and closed (their state is never
//   destroyed), and the units are left to the operating system, which ends
//   every connection with the process.
// The library is linked without GNU unique symbols (see CMakeLists.txt):
// glibc never unloads a library that defines one, and dlclose would then
// never reach the destructor.
//
// There is no window message queue on POSIX, so unloading does not wait.
#include <cstdlib>

#include "export/NavisionExport.h"

namespace {

bool ProcessEnding = false;

void MarkProcessEnding() {
    ProcessEnding = true;
}

__attribute__((constructor)) void OnLoad() {
    // Registered with this library's handle: at dlclose it runs after the
    // destructor below, at process end before it.
    (void)std::atexit(MarkProcessEnding);
}

__attribute__((destructor)) void OnUnload() {
    tesvora::exports::UnloadLibrary({.WaitForMessages = false, .ShutDownUnits = !ProcessEnding});
}

} // namespace
