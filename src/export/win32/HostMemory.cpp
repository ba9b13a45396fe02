#include <windows.h>

#include <cstdint>

#include "export/HostHeap.h"

namespace tesvora::platform {

// A 32-bit process has no address above 4 GiB; a 64-bit one asks for
// memory at fixed low addresses until one is free.
void* AllocateLowMemory(size_t size) {
    if (sizeof(void*) == 4)
        return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    for (uintptr_t base = 0x10000000; base + size <= 0xF0000000; base += 0x01000000) {
        if (void* memory = VirtualAlloc(reinterpret_cast<void*>(base), size,
                                        MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE))
            return memory;
    }
    return nullptr;
}

void FreeLowMemory(void* memory, size_t) {
    if (memory != nullptr)
        VirtualFree(memory, 0, MEM_RELEASE);
}

} // namespace tesvora::platform
