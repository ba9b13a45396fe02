/*
 * Builds, for one slot, a column of pointers to each record's value and caches it in FColumns by
 * slot until the version passed in changes. When asked, it lays the column out again as 32-bit
 * integers, or as texts copied into one buffer that the views point into. A change of version
 * drops every cached column at once.
 */
#include "db/ColumnSnapshot.h"

#include "db/DataSet.h"

namespace tesvora {

const TColumn& TColumnSnapshot::Column(int slot, TColumnLayout layout,
                                       const std::vector<std::unique_ptr<TRecord>>& records,
                                       uint64_t version) const {
    // Pointers cached under an older version may refer to changed or destroyed records, so every
    // column is dropped.
    if (version != FVersion) {
        FColumns.clear();
        FVersion = version;
    }
    static const Variant null = Variant::Null();
    // Records shorter than the slot point at one shared static Null, so every row has a cell.
    auto [entry, fresh] = FColumns.try_emplace(slot);
    TColumn& column = entry->second;
    if (fresh) {
        column.Cells.reserve(records.size());
        for (const auto& record : records)
            column.Cells.push_back(static_cast<size_t>(slot) < record->Values.size()
                                       ? &record->Values[static_cast<size_t>(slot)]
                                       : &null);
    }
    // Laying out is skipped for the Cells layout or a layout that is already built. Otherwise
    // Kinds starts at 1 (Null), and matching values are then marked 0 and other values 2.
    if (layout == TColumnLayout::Cells || layout == column.Layout)
        return column;
    const size_t rows = column.Cells.size();
    column.Layout = layout;
    column.HasOther = false;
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
        // Reserving the total first means the appends below never reallocate, so the views made
        // earlier stay valid.
        column.TextChars.reserve(total);
    }
    for (size_t i = 0; i < rows; ++i) {
        const Variant& cell = *column.Cells[i];
        if (cell.IsNullOrEmpty())
            continue;
        const int32_t* number = layout == TColumnLayout::Integers ? cell.GetIf<int32_t>() : nullptr;
        const String* text = layout == TColumnLayout::Texts ? cell.GetIf<String>() : nullptr;
        if (number != nullptr)
            column.Ints[i] = *number;
        else if (text != nullptr) {
            const size_t start = column.TextChars.size();
            column.TextChars += *text;
            column.Texts[i] = StringView(column.TextChars).substr(start, text->size());
        } else {
            // A value of another type, such as a double in an integer layout, is marked 2; its
            // Ints or Texts entry keeps 0 or an empty view.
            column.Kinds[i] = 2;
            column.HasOther = true;
            continue;
        }
        column.Kinds[i] = 0;
    }
    return column;
}

void TColumnSnapshot::Clear() {
    FColumns.clear();
}

} // namespace tesvora
