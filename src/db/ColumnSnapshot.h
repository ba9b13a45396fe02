// TColumnSnapshot: the stored values of a dataset laid out by column, for
// scans over many rows (filters, locate).
//
// Records keep their values row by row, each row in its own allocation; a
// scan that reads one column from every row touches two of them per row.
// A snapshot column holds, in storage order, a pointer to each row's value
// and, when asked, the 32-bit integers themselves or a copy of the texts in
// one contiguous buffer, so that a comparison reads memory in order instead
// of visiting every row's allocations.
//
// A column is built on first use and stays valid until the dataset's data
// version changes (any post, delete, undo or reload); the pointers are into
// the records and must not be used after that. Building a column reads
// every row once.
//
// Thread use: the dataset's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "util/Types.h"
#include "util/Variant.h"

namespace tesvora {

struct TRecord;

// What a column lays out besides the cell pointers.
enum class TColumnLayout : uint8_t { Cells, Integers, Texts };

struct TColumn {
    // Each row's stored value, in storage order.
    std::vector<const Variant*> Cells;
    // Integer or text layout: the kind of each row's value: 0 of the
    // layout's type (in Ints or Texts), 1 Null, 2 another kind (read it
    // through Cells).
    TColumnLayout Layout = TColumnLayout::Cells;
    bool HasOther = false;
    std::vector<uint8_t> Kinds;
    std::vector<int32_t> Ints;
    // Views into TextChars, which holds every text of the column in order.
    std::vector<StringView> Texts;
    String TextChars;
};

class TColumnSnapshot {
public:
    // The column of `slot` as of `version`, with `layout` (a column asked
    // for in another layout than before is laid out again).
    [[nodiscard]] const TColumn& Column(int slot, TColumnLayout layout,
                                        const std::vector<std::unique_ptr<TRecord>>& records,
                                        uint64_t version) const;
    void Clear();

private:
    mutable std::unordered_map<int, TColumn> FColumns;
    mutable uint64_t FVersion = 0;
};

} // namespace tesvora
