#include <cstdint>
#include <sys/mman.h>

#include "export/HostHeap.h"

namespace tesvora::platform {

void* AllocateLowMemory(size_t size) {
#if defined(MAP_32BIT)
    void* memory =
        mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
#else
    // Ask for an address low in the space and check what the system gave.
    void* memory = mmap(reinterpret_cast<void*>(uintptr_t{0x40000000}), size,
                        PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
#endif
    if (memory == MAP_FAILED)
        return nullptr;
    if (reinterpret_cast<uintptr_t>(memory) + size - 1 > UINT32_MAX) {
        munmap(memory, size);
        return nullptr;
    }
    return memory;
}

void FreeLowMemory(void* memory, size_t size) {
    if (memory != nullptr)
        munmap(memory, size);
}

} // namespace tesvora::platform
