// Unload of the native shared library.
//
// The library's destructor flushes and closes the writers (in state that is
// never destroyed) and leaves the units to the operating system, which ends
// every connection with the process. It cannot tell a dlclose from the end of
// the process reliably: a library linked at start-up runs its constructors
// before the program registers its own exit handlers, so an exit handler
// registered there runs after this destructor, when the static objects that
// the units would release are already gone. glibc does not unload this
// library on dlclose anyway (its GNU unique symbols keep it loaded), so the
// destructor in practice runs at process exit. Programs that want their
// connections closed in order call ShutdownUnits before they end, as the
// command-line tools do.
//
// There is no window message queue on POSIX, so unloading does not wait.
#include "export/NavisionExport.h"

namespace {

__attribute__((destructor)) void OnUnload() {
    tesvora::exports::UnloadLibrary({.WaitForMessages = false, .ShutDownUnits = false});
}

} // namespace
