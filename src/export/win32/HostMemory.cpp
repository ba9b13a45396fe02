#include <windows.h>

#include "export/HostHeap.h"

namespace tesvora::platform {

// A 32-bit process has no address above 4 GiB.
void* AllocateLowMemory(size_t size) {
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreeLowMemory(void* memory, size_t) {
    if (memory != nullptr)
        VirtualFree(memory, 0, MEM_RELEASE);
}

} // namespace tesvora::platform
