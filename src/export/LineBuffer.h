// The bytes of one export line, gathered before they go to the file in one
// piece: the file is looked up once per line and the buffer takes the line
// with one copy per piece. Appending is inline (a bounds check and a copy);
// lines fit the inline storage, and a longer one (long separators or a long
// regional date format) moves to the heap. Not copyable: its pointers point
// into itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace tesvora {

// Copies `size` bytes (one to two words) as two words that overlap.
template <class Word> void CopyAsTwoWords(char* to, const char* from, size_t size) {
    Word head = 0, tail = 0;
    std::memcpy(&head, from, sizeof head);
    std::memcpy(&tail, from + size - sizeof tail, sizeof tail);
    std::memcpy(to, &head, sizeof head);
    std::memcpy(to + size - sizeof tail, &tail, sizeof tail);
}

// Copies `size` bytes; pieces of up to 16 bytes (separators, numbers, most
// texts of a line) without a call.
inline void CopyBytes(char* to, const char* from, size_t size) {
    if (size > 16) {
        std::memcpy(to, from, size);
    } else if (size >= 8) {
        CopyAsTwoWords<uint64_t>(to, from, size);
    } else if (size >= 4) {
        CopyAsTwoWords<uint32_t>(to, from, size);
    } else if (size > 0) {
        to[0] = from[0];
        to[size / 2] = from[size / 2];
        to[size - 1] = from[size - 1];
    }
}

class TLineBuffer {
public:
    TLineBuffer() = default;
    TLineBuffer(const TLineBuffer&) = delete;
    TLineBuffer& operator=(const TLineBuffer&) = delete;

    void Append(const char* data, size_t size) {
        char* to = Room(size);
        CopyBytes(to, data, size);
        FEnd = to + size;
    }
    void Append(std::string_view bytes) { Append(bytes.data(), bytes.size()); }
    void Append(char c) {
        *Room(1) = c;
        ++FEnd;
    }
    TLineBuffer& operator+=(std::string_view bytes) {
        Append(bytes);
        return *this;
    }
    TLineBuffer& operator+=(char c) {
        Append(c);
        return *this;
    }

    // Appends the first `size` (at most Span) of the Span bytes at `from`,
    // all of which must be readable: one copy of a fixed size, without
    // branches on the size. The bytes beyond `size` land in the free room
    // and are not part of the line.
    template <size_t Span> void AppendPrefix(const char* from, size_t size) {
        char* to = Room(Span);
        std::memcpy(to, from, Span);
        FEnd = to + size;
    }

    // Space for at least `size` more bytes at the end of the line: the caller
    // writes up to that many there and hands the end of what it wrote to
    // Commit. Nothing else may be appended in between.
    [[nodiscard]] char* Room(size_t size) {
        if (size > static_cast<size_t>(FLimit - FEnd)) [[unlikely]]
            Grow(size);
        return FEnd;
    }
    void Commit(char* end) { FEnd = end; }

    [[nodiscard]] std::string_view View() const {
        return {FBegin, static_cast<size_t>(FEnd - FBegin)};
    }

private:
    [[gnu::noinline]] void Grow(size_t size) {
        const size_t used = static_cast<size_t>(FEnd - FBegin);
        const size_t capacity = 2 * (used + size);
        auto heap = std::make_unique<char[]>(capacity);
        std::memcpy(heap.get(), FBegin, used);
        FHeap = std::move(heap);
        FBegin = FHeap.get();
        FEnd = FBegin + used;
        FLimit = FBegin + capacity;
    }

    char FInline[2048];
    std::unique_ptr<char[]> FHeap;
    char* FBegin = FInline;
    char* FEnd = FInline;
    char* FLimit = FInline + sizeof FInline;
};

} // namespace tesvora
