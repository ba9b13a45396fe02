// Unload of the native shared library.
//
// Two ways end the library, and they see different worlds:
// - dlclose: the library's destructor below runs before the library's own
//   static objects are destroyed (the run time's destructor of statics runs
//   last among the library's destructors), so the whole unload can run:
//   writers flushed and closed, state cleared, units shut down in order.
// - process exit: the exit handlers destroy the static objects of the
//   program and of every library first, and the library's destructor comes
//   after them. Only the writers (in state that is never destroyed) are
//   flushed and closed then; the units are left to the operating system,
//   which ends every connection with the process.
// An exit handler registered at load tells the two apart: at exit it runs
// before the destructor; at dlclose it runs after it.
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
    (void)std::atexit(MarkProcessEnding);
}

__attribute__((destructor)) void OnUnload() {
    tesvora::exports::UnloadLibrary({.WaitForMessages = false, .ShutDownUnits = !ProcessEnding});
}

} // namespace
