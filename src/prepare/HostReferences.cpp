/*
 * Hands out 32-bit references for texts and connection states. Each distinct text is stored once
 * in a process-wide heap and found again through a map keyed by its contents. A state is referred
 * to by its own address when that lies below the mark, otherwise by a handle into a table that
 * only grows. Both stores are statics made on first use. For example, the third such state gets
 * 0x80000003, which StateOfReference masks to 3 and reads at index 2.
 */
#include "prepare/HostReferences.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "export/HostHeap.h"

namespace tesvora {

namespace {

// Room for some ten thousand distinct VAT codes.
constexpr size_t TextStoreSize = 1u << 20;

struct TTextStore {
    THostHeap Heap{TextStoreSize};
    std::map<String, HostRef, std::less<>> Texts;
};

TTextStore& TextStore() {
    static TTextStore store;
    return store;
}

// Handles for states whose address does not fit 32 bits: index + 1 with the
// top bit set, which no address below 2 GiB has.
constexpr HostRef HandleMark = 0x80000000u;

std::vector<TXState*>& StateHandles() {
    static std::vector<TXState*> handles;
    return handles;
}

} // namespace

HostRef HostText(StringView text) {
    if (text.empty())
        return 0;
    TTextStore& store = TextStore();
    // The map's comparator is transparent, so the lookup takes the view directly; a String is
    // built only when a new text is stored.
    if (auto it = store.Texts.find(text); it != store.Texts.end())
        return it->second;
    const HostRef ref = store.Heap.NewText(text);
    store.Texts.emplace(String(text), ref);
    return ref;
}

HostRef StateReference(TXState* state) {
    if (state == nullptr)
        return 0;
    const auto address = reinterpret_cast<uintptr_t>(state);
    if (address < HandleMark)
        return static_cast<HostRef>(address);
    auto& handles = StateHandles();
    // The search keeps one handle per state, so the same state always gets the same reference.
    for (size_t i = 0; i < handles.size(); ++i)
        if (handles[i] == state)
            return HandleMark | static_cast<HostRef>(i + 1);
    handles.push_back(state);
    return HandleMark | static_cast<HostRef>(handles.size());
}

TXState* StateOfReference(HostRef reference) {
    if (reference == 0)
        return nullptr;
    if ((reference & HandleMark) == 0)
        return reinterpret_cast<TXState*>(static_cast<uintptr_t>(reference));
    const size_t index = (reference & ~HandleMark) - 1;
    const auto& handles = StateHandles();
    return index < handles.size() ? handles[index] : nullptr;
}

} // namespace tesvora
