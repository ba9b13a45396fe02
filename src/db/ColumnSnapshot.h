// TColumnSnapshot: the stored values of a dataset laid out by column, for
// scans over many rows (filters, locate).
//
// Records keep their values row by row, each row in its own allocation; a
// scan that reads one column from every row touches two of them per row.
// A snapshot column holds, in storage order, a pointer to each row's value
// and, for columns of 32-bit integers, the numbers themselves in one
// contiguous array, so that a comparison runs over a few hundred kilobytes
// instead of the whole table.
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

#include "util/Variant.h"

namespace tesvora {

struct TRecord;

struct TColumn {
    // Each row's stored value, in storage order.
    std::vector<const Variant*> Cells;
    // Integer columns: the value of each row, and its kind: 0 a 32-bit
    // integer (in Ints), 1 Null, 2 another kind (read it through Cells).
    bool IsInt = false;
    bool HasOther = false;
    std::vector<int32_t> Ints;
    std::vector<uint8_t> Kinds;
};

class TColumnSnapshot {
public:
    // The column of `slot` as of `version`; `integers`: lay out 32-bit
    // integers as well.
    [[nodiscard]] const TColumn& Column(int slot, bool integers,
                                        const std::vector<std::unique_ptr<TRecord>>& records,
                                        uint64_t version) const;
    void Clear();

private:
    mutable std::unordered_map<int, TColumn> FColumns;
    mutable uint64_t FVersion = 0;
};

} // namespace tesvora
