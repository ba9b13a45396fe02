// The bytes of one export line, gathered before they go to the file in one
// piece: the file is looked up once per line and the buffer takes the line
// with one copy per piece. Lines fit the inline storage; a longer one (long
// separators or a long regional date format) moves to the heap.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace tesvora {

class TLineBuffer {
public:
    TLineBuffer() = default;
    TLineBuffer(const TLineBuffer&) = delete;
    TLineBuffer& operator=(const TLineBuffer&) = delete;

    void Append(std::string_view bytes) {
        if (FHeap.empty() && FSize + bytes.size() <= sizeof FInline) {
            std::memcpy(FInline + FSize, bytes.data(), bytes.size());
            FSize += bytes.size();
            return;
        }
        if (FHeap.empty())
            FHeap.assign(FInline, FSize);
        FHeap.append(bytes);
        FSize = FHeap.size();
    }
    void Append(char c) { Append(std::string_view(&c, 1)); }
    TLineBuffer& operator+=(std::string_view bytes) {
        Append(bytes);
        return *this;
    }
    TLineBuffer& operator+=(char c) {
        Append(c);
        return *this;
    }

    [[nodiscard]] std::string_view View() const {
        return FHeap.empty() ? std::string_view(FInline, FSize) : std::string_view(FHeap);
    }

private:
    char FInline[2048];
    size_t FSize = 0;
    std::string FHeap;
};

} // namespace tesvora
