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
// version changes (any post, delete, undo or reload) unless the change is
// a post or delete that RowChanged, RowInserted or RowRemoved carry over; the pointers are into the
// records and must not be used after that. Building a column reads every row once.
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
    [[nodiscard]] bool Empty() const { return FColumns.empty(); }
    // Whether the column of `slot` is laid out as of `version`.
    [[nodiscard]] bool Has(int slot, uint64_t version) const;
    // Brings a snapshot of `version` forward to `newVersion` after the
    // values of the record at storage place `index` were replaced (the
    // record stays at its place; nothing else changed): its cells point at
    // the new values, integers are laid out again, and a text that no
    // longer fits its place in the buffer is read through its cell. Any
    // other snapshot is left to be rebuilt on its next use.
    void RowChanged(size_t index, const TRecord& record, uint64_t version, uint64_t newVersion);
    // The same after `record` was stored at place `index` (the rows from
    // there on move up one) or the record at `index` was removed.
    void RowInserted(size_t index, const TRecord& record, uint64_t version, uint64_t newVersion);
    void RowRemoved(size_t index, uint64_t version, uint64_t newVersion);

private:
    mutable std::unordered_map<int, TColumn> FColumns;
    mutable uint64_t FVersion = 0;
};

} // namespace tesvora
