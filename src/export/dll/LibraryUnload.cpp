// Unload of the native shared library. There is no window message queue to
// serve on POSIX, so unloading only flushes open writers and clears the state.
#include "export/NavisionExport.h"

namespace {
__attribute__((destructor)) void OnUnload() {
    tesvora::exports::UnloadLibrary(false);
}
} // namespace
