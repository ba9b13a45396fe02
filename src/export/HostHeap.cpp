/*
 * Hands out memory by moving one used mark forward through a single block of low memory, zeroing
 * each piece and freeing nothing until the heap is destroyed. Class descriptors are cached by
 * name, so every New for a class shares one descriptor. Texts and variables come from the same
 * block.
 */
#include "export/HostHeap.h"

#include <cstring>
#include <new>

namespace tesvora {

THostHeap::THostHeap(size_t capacity) : FCapacity(capacity) {
    FBase = static_cast<std::byte*>(platform::AllocateLowMemory(capacity));
    if (FBase == nullptr)
        throw std::bad_alloc();
}

THostHeap::~THostHeap() {
    platform::FreeLowMemory(FBase, FCapacity);
}

void* THostHeap::Allocate(size_t size, size_t alignment) {
    // Rounds the used mark up to the alignment: used 13 with alignment 8 gives start 16.
    const size_t start = (FUsed + alignment - 1) / alignment * alignment;
    if (start + size > FCapacity)
        throw std::bad_alloc();
    FUsed = start + size;
    // New and the texts rely on this zeroing.
    std::memset(FBase + start, 0, size);
    return FBase + start;
}

HostRef THostHeap::Descriptor(std::string_view className) {
    if (auto it = FDescriptors.find(className); it != FDescriptors.end())
        return it->second;
    // The name as a length-prefixed UTF-8 text, then the descriptor with the
    // name's address in the slot 56 bytes before it.
    const size_t length = className.size() > 255 ? 255 : className.size();
    // One length byte holds at most 255.
    auto* name = static_cast<uint8_t*>(Allocate(1 + length, 4));
    name[0] = static_cast<uint8_t>(length);
    std::memcpy(name + 1, className.data(), length);
    auto* block = static_cast<std::byte*>(Allocate(ClassNameSlotOffset + 64, 4));
    const HostRef nameRef = HostRefOf(name);
    std::memcpy(block, &nameRef, sizeof nameRef);
    const HostRef descriptor = HostRefOf(block + ClassNameSlotOffset);
    FDescriptors.emplace(std::string(className), descriptor);
    return descriptor;
}

HostRef THostHeap::NewText(StringView text) {
    if (text.empty())
        return 0;
    return NewTextWithCount(text, static_cast<int32_t>(text.size()));
}

HostRef THostHeap::NewTextWithCount(StringView text, int32_t count) {
    // One code unit more than the text, left zero by Allocate, terminates it.
    auto* block = static_cast<std::byte*>(Allocate(4 + (text.size() + 1) * sizeof(Char), 4));
    std::memcpy(block, &count, sizeof count);
    std::memcpy(block + 4, text.data(), text.size() * sizeof(Char));
    return HostRefOf(block + 4);
}

HostRef THostHeap::NewVariable(HostRef value) {
    auto* variable = static_cast<HostRef*>(Allocate(sizeof(HostRef), 4));
    *variable = value;
    return HostRefOf(variable);
}

} // namespace tesvora
