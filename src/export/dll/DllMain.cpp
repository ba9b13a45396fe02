// Load and unload of the Windows DLL. Loading does nothing under the loader
// lock; the framework starts on first use. At unload (FreeLibrary) the
// host's pending window messages get up to 125 ms, then the state is
// cleared. When the whole process is ending there is nobody left to process
// messages, so only the writers are flushed.
#include <windows.h>

#include "export/NavisionExport.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH)
        tesvora::exports::UnloadLibrary(reserved == nullptr);
    return TRUE;
}
