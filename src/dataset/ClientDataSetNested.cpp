// TClientDataSet: nested rows that come from outside (read with their
// master) and nested rows that follow their master row back to its
// original state.
#include <algorithm>
#include <map>

#include "dataset/ClientDataSet.h"
#include "dataset/DataSetText.h"

namespace tesvora {

namespace {

// The link values of a row as text, one per link column; empty when one of
// them is NULL (such a row belongs to no master row).
std::vector<String> NestedLinkText(const std::vector<Variant>& values,
                                   const std::vector<int>& columns) {
    std::vector<String> key;
    key.reserve(columns.size());
    for (const int column : columns) {
        if (column < 0 || static_cast<size_t>(column) >= values.size() ||
            values[static_cast<size_t>(column)].IsNullOrEmpty())
            return {};
        key.push_back(values[static_cast<size_t>(column)].AsString());
    }
    return key;
}

} // namespace

void TClientDataSet::LoadNestedRows(StringView fieldName, const TFieldDefs& defs,
                                    const std::vector<String>& masterFields,
                                    const std::vector<String>& detailFields,
                                    std::vector<std::vector<Variant>> rows) {
    if (State() == dsInactive)
        DatabaseError(u"Cannot perform this operation on a closed dataset");
    if (masterFields.empty() || masterFields.size() != detailFields.size())
        DatabaseError(u"The link of nested field " + dbtext::Quoted(fieldName) +
                      u" does not pair its master and detail fields");
    for (const TClientDataSet* detail : FDetails)
        if (detail->Active() && dbtext::SameText(detail->FDataSetFieldName, fieldName))
            DatabaseError(u"The rows of nested field " + dbtext::Quoted(fieldName) +
                          u" are shown by an open dataset");
    std::vector<int> masterColumns, detailColumns;
    for (size_t i = 0; i < masterFields.size(); ++i) {
        masterColumns.push_back(FieldDefs().IndexOf(masterFields[i]));
        detailColumns.push_back(defs.IndexOf(detailFields[i]));
        if (masterColumns.back() < 0 || detailColumns.back() < 0)
            DatabaseError(u"The link of nested field " + dbtext::Quoted(fieldName) +
                          u" names a missing field: " + masterFields[i] + u" = " + detailFields[i]);
    }
    std::map<std::vector<String>, TChangeId> masterRows;
    for (const auto& record : Records())
        if (std::vector<String> key = NestedLinkText(record->Values, masterColumns); !key.empty())
            masterRows.emplace(std::move(key), record->Id);

    std::erase_if(FNestedStores, [fieldName](const auto& entry) {
        return dbtext::SameText(entry.first, fieldName);
    });
    auto store = std::make_unique<TClientDataSet>();
    for (const TFieldDef& def : defs)
        store->FieldDefs().Add(def);
    store->CreateDataSet();
    for (std::vector<Variant>& row : rows) {
        const auto master = masterRows.find(NestedLinkText(row, detailColumns));
        if (master == masterRows.end())
            continue;
        row.resize(static_cast<size_t>(defs.Count()), Variant::Null());
        store->AddLoadedRecord(std::move(row));
        store->Records().back()->Parent = master->second;
    }
    if (store->Records().empty())
        return;
    store->RebuildView();
    FNestedStores.emplace_back(String(fieldName), std::move(store));
}

void TClientDataSet::RevertRowsOf(TChangeId parent) {
    if (!Active() || parent == 0)
        return;
    std::vector<TChangeId> ids;
    for (const TChangeId id : FLog.PendingIds()) {
        const TRecord* record =
            FLog.StatusOf(id) == usDeleted ? FLog.DeletedRecord(id) : FindRecordById(id);
        if (record != nullptr && record->Parent == parent)
            ids.push_back(id);
    }
    // Last change first: deleted rows go back to their storage places in
    // the reverse order of their deletion.
    for (auto id = ids.rbegin(); id != ids.rend(); ++id)
        RevertChange(*id);
}

void TClientDataSet::RevertNestedRowsOf(TChangeId parent) {
    for (const TNestedRows& nested : NestedRows())
        nested.Rows->RevertRowsOf(parent);
}

void TClientDataSet::MarkNestedSteps() {
    FNestedMarks.clear();
    for (const TNestedRows& nested : NestedRows())
        FNestedMarks.emplace_back(nested.FieldName, nested.Rows->FLog.StepCount());
}

void TClientDataSet::UndoNestedSteps() {
    std::vector<std::pair<String, size_t>> marks = std::move(FNestedMarks);
    FNestedMarks.clear();
    for (const TNestedRows& nested : NestedRows()) {
        TClientDataSet& rows = *nested.Rows;
        // While the master row is edited the detail shows only its rows:
        // the steps after the mark are that row's.
        // A field without rows when the edit began got none since: an
        // insert under the master row posts the row first.
        const auto mark = std::find_if(marks.begin(), marks.end(), [&nested](const auto& entry) {
            return dbtext::SameText(entry.first, nested.FieldName);
        });
        if (mark == marks.end())
            continue;
        if (rows.State() == dsEdit || rows.State() == dsInsert)
            rows.Cancel();
        while (rows.FLog.StepCount() > mark->second)
            (void)rows.UndoLastChange(false);
    }
}

} // namespace tesvora
