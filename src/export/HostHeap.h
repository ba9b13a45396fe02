// Host objects as the hotel system lays them out, for everything that plays
// the host: the tests, tesvora-export, the benchmarks and the Windows test
// host.
//
// THostHeap hands out zeroed memory below 4 GiB (a 32-bit address space is
// what the export objects' references can hold), class descriptors with the
// class name 56 bytes before them, counted UTF-16 texts and 32-bit reference
// variables. Everything lives until the heap is destroyed. Not thread-safe.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "export/ExportRecords.h"
#include "util/Types.h"

namespace tesvora {

class THostHeap {
public:
    // Reserves `capacity` bytes; raises std::bad_alloc when no memory below
    // 4 GiB can be had.
    explicit THostHeap(size_t capacity = 16u << 20);
    ~THostHeap();
    THostHeap(const THostHeap&) = delete;
    THostHeap& operator=(const THostHeap&) = delete;

    // Zeroed memory; raises std::bad_alloc when the heap is full.
    [[nodiscard]] void* Allocate(size_t size, size_t alignment = 8);

    // A zeroed object of T whose class descriptor names className.
    template <class T> [[nodiscard]] T& New(std::string_view className) {
        auto* object = static_cast<T*>(Allocate(sizeof(T)));
        object->ClassDescriptor = Descriptor(className);
        return *object;
    }

    // The class descriptor for a class name (one per name).
    [[nodiscard]] HostRef Descriptor(std::string_view className);
    // A counted text: the address of its first code unit, the count in the
    // 4 bytes before it, a terminating zero after it. The empty text is 0.
    [[nodiscard]] HostRef NewText(StringView text);
    // A counted text whose stored count is `count`, whatever the text's
    // length (for tests of damaged host data).
    [[nodiscard]] HostRef NewTextWithCount(StringView text, int32_t count);
    // A 32-bit variable holding `value`; the result is its address.
    [[nodiscard]] HostRef NewVariable(HostRef value);

private:
    std::byte* FBase = nullptr;
    size_t FCapacity = 0;
    size_t FUsed = 0;
    std::map<std::string, HostRef, std::less<>> FDescriptors;
};

namespace platform {
// Memory whose every address fits 32 bits; null when none can be had.
[[nodiscard]] void* AllocateLowMemory(size_t size);
void FreeLowMemory(void* memory, size_t size);
} // namespace platform

} // namespace tesvora
