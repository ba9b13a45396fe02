#include "db/ColumnSnapshot.h"

#include "db/DataSet.h"

namespace tesvora {

const TColumn& TColumnSnapshot::Column(int slot, bool integers,
                                       const std::vector<std::unique_ptr<TRecord>>& records,
                                       uint64_t version) const {
    if (version != FVersion) {
        FColumns.clear();
        FVersion = version;
    }
    static const Variant null = Variant::Null();
    auto [entry, fresh] = FColumns.try_emplace(slot);
    TColumn& column = entry->second;
    if (fresh) {
        column.Cells.reserve(records.size());
        for (const auto& record : records)
            column.Cells.push_back(static_cast<size_t>(slot) < record->Values.size()
                                       ? &record->Values[static_cast<size_t>(slot)]
                                       : &null);
    }
    if (integers && !column.IsInt) {
        column.IsInt = true;
        column.Ints.assign(column.Cells.size(), 0);
        column.Kinds.assign(column.Cells.size(), 1);
        for (size_t i = 0; i < column.Cells.size(); ++i) {
            const Variant& cell = *column.Cells[i];
            if (const int32_t* number = cell.GetIf<int32_t>()) {
                column.Ints[i] = *number;
                column.Kinds[i] = 0;
            } else if (!cell.IsNullOrEmpty()) {
                column.Kinds[i] = 2;
                column.HasOther = true;
            }
        }
    }
    return column;
}

void TColumnSnapshot::Clear() {
    FColumns.clear();
}

} // namespace tesvora
