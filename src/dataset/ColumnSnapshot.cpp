/*
 * Builds and keeps per-slot columns over a dataset's records, all tagged with one data version.
 * Column fills a column's cell pointers on first request and, for the integer or text layout,
 * copies the values into contiguous arrays. Asking for a different version drops every column
 * first. RowChanged, RowInserted and RowRemoved patch each column in place through SetRow when
 * given the version the snapshot holds, then move it to the new version; otherwise the snapshot
 * stays behind and Column rebuilds it on its next call.
 */
#include "dataset/ColumnSnapshot.h"

#include "dataset/DataSet.h"

namespace tesvora {

const TColumn& TColumnSnapshot::Column(int slot, TColumnLayout layout,
                                       const std::vector<std::unique_ptr<TRecord>>& records,
                                       uint64_t version) const {
    // A different version means the cell pointers may dangle, so every slot's column is dropped,
    // not only the one asked for.
    if (version != FVersion) {
        FColumns.clear();
        FVersion = version;
    }
    // try_emplace constructs a column only when the slot is absent; `fresh` tells whether its cell
    // pointers still need filling.
    auto [entry, fresh] = FColumns.try_emplace(slot);
    TColumn& column = entry->second;
    if (fresh) {
        // A slot outside a record's values gives a pointer to SlotValue's shared Null, so every
        // row has a cell.
        column.Cells.reserve(records.size());
        for (const auto& record : records)
            column.Cells.push_back(&SlotValue(*record, slot));
    }
    // The Cells layout needs no arrays, and a column already in the asked layout is returned as it
    // is.
    if (layout == TColumnLayout::Cells || layout == column.Layout)
        return column;
    const size_t rows = column.Cells.size();
    column.Layout = layout;
    column.HasOther = false;
    // Every row starts as kind 1 (Null); the loop skips null cells, so they keep it.
    column.Kinds.assign(rows, 1);
    column.Ints.clear();
    column.Texts.clear();
    column.TextChars.clear();
    if (layout == TColumnLayout::Integers) {
        column.Ints.assign(rows, 0);
    } else {
        column.Texts.assign(rows, StringView());
        // One buffer, sized first: the views into it must stay valid.
        size_t total = 0;
        for (const Variant* cell : column.Cells)
            if (const String* text = cell->GetIf<String>())
                total += text->size();
        column.TextChars.reserve(total);
    }
    for (size_t i = 0; i < rows; ++i) {
        const Variant& cell = *column.Cells[i];
        if (cell.IsNullOrEmpty())
            continue;
        // Only the layout's own type is taken: in the integer layout a text becomes kind 2, and an
        // integer does in the text layout.
        const int32_t* number = layout == TColumnLayout::Integers ? cell.GetIf<int32_t>() : nullptr;
        const String* text = layout == TColumnLayout::Texts ? cell.GetIf<String>() : nullptr;
        if (number != nullptr)
            column.Ints[i] = *number;
        else if (text != nullptr) {
            const size_t start = column.TextChars.size();
            column.TextChars += *text;
            // Example: texts "ab" then "xyz" fill TextChars with five characters; the second view
            // starts at 2 with length 3.
            column.Texts[i] = StringView(column.TextChars).substr(start, text->size());
        } else {
            column.Kinds[i] = 2;
            column.HasOther = true;
            continue;
        }
        column.Kinds[i] = 0;
    }
    return column;
}

// Drops the columns but keeps FVersion, so Has stays false until Column builds again.
void TColumnSnapshot::Clear() {
    FColumns.clear();
}

bool TColumnSnapshot::Has(int slot, uint64_t version) const {
    return version == FVersion && FColumns.count(slot) != 0;
}

namespace {

// Lays out row `index` of `column` again from `record`.
void SetRow(TColumn& column, size_t index, const Variant& cell) {
    // The pointer is updated even in the Cells layout, so the row reads its new value.
    column.Cells[index] = &cell;
    if (column.Layout == TColumnLayout::Cells)
        return;
    // Kind 2 is the fallback: a value no branch below takes is read through Cells.
    uint8_t kind = 2;
    if (cell.IsNullOrEmpty()) {
        kind = 1;
    } else if (const int32_t* number = cell.GetIf<int32_t>();
               number && column.Layout == TColumnLayout::Integers) {
        column.Ints[index] = *number;
        kind = 0;
    } else if (const String* text = cell.GetIf<String>();
               text && column.Layout == TColumnLayout::Texts && column.Kinds[index] == 0 &&
               text->size() <= column.Texts[index].size()) {
        // Written over the old text's place; the views of other rows stay.
        const size_t at = static_cast<size_t>(column.Texts[index].data() - column.TextChars.data());
        // replace swaps text->size() characters for as many, so the buffer keeps its length and
        // does not reallocate; a shorter text leaves the old tail unused. A row not already kind
        // 0, such as one just inserted, never takes this branch.
        column.TextChars.replace(at, text->size(), *text);
        column.Texts[index] = StringView(column.TextChars).substr(at, text->size());
        kind = 0;
    }
    // A row that lost its place in the buffer gets an empty view, so no view points at stale text.
    if (kind != 0 && column.Layout == TColumnLayout::Texts)
        column.Texts[index] = StringView();
    if (kind == 2)
        column.HasOther = true;
    column.Kinds[index] = kind;
}

// Carries every column over one row change made at the snapshot's version; a row outside a
// column (an insert may name the index past the last row) means the snapshot missed a
// change, so it is dropped and the next search lays the columns out afresh.
template <typename Change>
void CarryOver(std::unordered_map<int, TColumn>& columns, uint64_t& snapshotVersion, size_t index,
               bool pastTheEnd, uint64_t version, uint64_t newVersion, Change change) {
    // A snapshot at another version, or one with no columns, is left untouched at its old version,
    // so Column rebuilds it on next use.
    if (version != snapshotVersion || columns.empty())
        return;
    for (auto& [slot, column] : columns) {
        // Example: with 5 rows, an insert at 5 appends, while a change or removal at 5, or any
        // index above 5, drops all columns.
        if (index > column.Cells.size() || (index == column.Cells.size() && !pastTheEnd)) {
            columns.clear();
            return;
        }
        change(slot, column);
    }
    snapshotVersion = newVersion;
}

} // namespace

void TColumnSnapshot::RowChanged(size_t index, const TRecord& record, uint64_t version,
                                 uint64_t newVersion) {
    CarryOver(FColumns, FVersion, index, false, version, newVersion,
              [&](int slot, TColumn& column) { SetRow(column, index, SlotValue(record, slot)); });
}

void TColumnSnapshot::RowInserted(size_t index, const TRecord& record, uint64_t version,
                                  uint64_t newVersion) {
    CarryOver(FColumns, FVersion, index, true, version, newVersion, [&](int slot, TColumn& column) {
        const auto at = static_cast<ptrdiff_t>(index);
        // A null placeholder and kind 1 go in first so SetRow can write the row at its new place;
        // as the kind is not 0, a text in the Texts layout ends up kind 2.
        column.Cells.insert(column.Cells.begin() + at, nullptr);
        if (column.Layout != TColumnLayout::Cells)
            column.Kinds.insert(column.Kinds.begin() + at, uint8_t{1});
        if (column.Layout == TColumnLayout::Integers)
            column.Ints.insert(column.Ints.begin() + at, 0);
        if (column.Layout == TColumnLayout::Texts)
            column.Texts.insert(column.Texts.begin() + at, StringView());
        SetRow(column, index, SlotValue(record, slot));
    });
}

void TColumnSnapshot::RowRemoved(size_t index, uint64_t version, uint64_t newVersion) {
    CarryOver(FColumns, FVersion, index, false, version, newVersion, [&](int, TColumn& column) {
        const auto at = static_cast<ptrdiff_t>(index);
        // Only the row's entries go; its characters stay in TextChars, so the views of other rows
        // remain valid.
        column.Cells.erase(column.Cells.begin() + at);
        if (column.Layout != TColumnLayout::Cells)
            column.Kinds.erase(column.Kinds.begin() + at);
        if (column.Layout == TColumnLayout::Integers)
            column.Ints.erase(column.Ints.begin() + at);
        if (column.Layout == TColumnLayout::Texts)
            column.Texts.erase(column.Texts.begin() + at);
    });
}

} // namespace tesvora
