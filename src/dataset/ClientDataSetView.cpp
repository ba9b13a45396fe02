// TClientDataSet: what the view shows — filter, indexes, locate over the
// current index, and the rows of a nested-dataset field.
#include <algorithm>
#include <cstring>

#include "dataset/ClientDataSet.h"
#include "dataset/DataSetText.h"
#include "dataset/ValueCompare.h"

namespace tesvora {

// --- open ---------------------------------------------------------------------

void TClientDataSet::PrepareView() {
    // Parsed only when filtered; a blank text gives no expression, so RecordAccepted and
    // SelectRecords then let every row through.
    FFilter = FFiltered ? ParseFilter(FFilterText, FFilterOptions) : nullptr;
    // A selected index name that matches no definition falls back to IndexFieldNames; empty Fields
    // leave FActiveKey empty, which makes OrderedView false and keeps storage order.
    const TIndexDef active = ActiveIndexDef();
    FActiveKey = active.Fields.empty() ? TIndexKey() : TIndexKey(active, *this);
    // The unique keys are rebuilt on each open because each key is built against this dataset's
    // fields.
    BindUniqueKeys();
}

bool TClientDataSet::RecordAccepted(const TRecord& record) const {
    // A detail shows only rows whose Parent is the master's current row id; when MasterRowId gives
    // 0 (master inserting or without a current row), only rows with Parent 0 pass.
    if (FMaster != nullptr && record.Parent != MasterRowId())
        return false;
    return FFilter == nullptr || FFilter->Accepts(record);
}

const TColumn& TClientDataSet::ColumnOf(int slot, TColumnLayout layout) const {
    // The data version goes along with the records, so the snapshot can tell whether a column it
    // holds still describes the stored rows.
    return FColumns.Column(slot, layout, Records(), DataVersion());
}

void TClientDataSet::ColumnsFollowPost(const TRecord& record, bool inserted, int position,
                                       uint64_t versionBefore) {
    // Only a snapshot of the state right before this one change is carried.
    if (DataVersion() != versionBefore + 1 || FColumns.Empty())
        return;
    const auto& records = Records();
    // An insert's record is expected at the end of storage, an edit's at its view place; the two
    // agree only while the view is every row in storage order.
    size_t index = inserted ? records.size() - 1 : static_cast<size_t>(position);
    // Otherwise the record is looked up by address: for example an edit at view place 3 of a
    // filtered view whose records[3] is another row.
    if (position < 0 || index >= records.size() || records[index].get() != &record)
        index = static_cast<size_t>(
            std::find_if(records.begin(), records.end(),
                         [&record](const auto& stored) { return stored.get() == &record; }) -
            records.begin());
    // Not stored: the snapshot is not carried forward and stays at the old version.
    if (index >= records.size())
        return;
    if (inserted)
        FColumns.RowInserted(index, record, versionBefore, DataVersion());
    else
        FColumns.RowChanged(index, record, versionBefore, DataVersion());
}

void TClientDataSet::ColumnsFollowDelete(int storageIndex, uint64_t versionBefore) {
    // Carried only when the delete was the single change since versionBefore and its storage place
    // is known.
    if (DataVersion() == versionBefore + 1 && storageIndex >= 0)
        FColumns.RowRemoved(static_cast<size_t>(storageIndex), versionBefore, DataVersion());
}

void TClientDataSet::SelectRecords(std::vector<TRecord*>& accepted) const {
    // Cleared first so that MarkVisible uses the mask only when this selection filled it.
    FMaskSelected = false;
    if (FMaster != nullptr) {
        // A detail selects through the base class, which applies RecordAccepted and with it the
        // master-row test.
        TDataSet::SelectRecords(accepted);
        return;
    }
    const auto& records = Records();
    FMaskSelected = true;
    if (FFilter == nullptr) {
        // Without a filter the mask is all ones, so MarkVisible can still compare it with the last
        // selection.
        FMask.assign(records.size(), 1);
        for (const auto& record : records)
            accepted.push_back(record.get());
        return;
    }
    // SelectRows writes one mask byte per stored row; the counting below adds each byte to n, so
    // each must be 0 or 1.
    FFilter->SelectRows(
        records.size(),
        [this](int slot, TColumnLayout layout) -> const TColumn& { return ColumnOf(slot, layout); },
        FMask, &FMaskStack);
    // Eight rows at a time: a run of rejected rows is skipped in one test,
    // and accepted rows are written without a branch per row (a filter
    // that keeps rows in no pattern would mispredict every other one).
    // Each row's pointer is written at the next free place of a buffer kept
    // between calls, which only the accepted ones keep.
    const uint8_t* mask = FMask.data();
    const size_t rows = records.size();
    // Each write goes to out[n] with n never past the row index, so the buffer needs at least one
    // place per row.
    if (FSelectedRows.size() < rows + 1)
        FSelectedRows.resize(rows + 1);
    TRecord** out = FSelectedRows.data();
    size_t n = 0, i = 0;
    for (; i + 8 <= rows; i += 8) {
        uint64_t word;
        std::memcpy(&word, mask + i, 8);
        // All eight bytes zero: none of these rows is accepted.
        if (word == 0)
            continue;
        for (size_t j = i; j < i + 8; ++j) {
            // Each pointer is written unconditionally and kept only if its byte advances n; for
            // mask 1,0,1 rows r0,r1,r2 give out[0]=r0, then r1 at out[1] is overwritten by r2, so
            // n is 2 with r0,r2.
            out[n] = records[j].get();
            n += mask[j];
        }
    }
    // The last rows of storage, fewer than eight.
    for (; i < rows; ++i) {
        out[n] = records[i].get();
        n += mask[i];
    }
    // Only the first n entries are accepted rows.
    accepted.insert(accepted.end(), out, out + n);
}

void TClientDataSet::MarkVisible(const std::vector<TRecord*>& before,
                                 const std::vector<TRecord*>& after) {
    const auto& records = Records();
    const size_t rows = records.size();
    // The last selection's mask still describes `before` when no record
    // was added, changed or removed since (each of those moves the data
    // version): then only the rows whose bit differs are touched.
    if (FMaskSelected && FSelectedVersion == DataVersion() && FSelected.size() == rows &&
        FMask.size() == rows) {
        // FSelected holds the mask of the previous selection, FMask the one just made.
        const uint8_t* was = FSelected.data();
        const uint8_t* is = FMask.data();
        size_t i = 0;
        for (; i + 8 <= rows; i += 8) {
            uint64_t a, b;
            std::memcpy(&a, was + i, 8);
            std::memcpy(&b, is + i, 8);
            // Eight rows with the same bits keep their Visible flags untouched.
            if (a == b)
                continue;
            for (size_t j = i; j < i + 8; ++j)
                if (was[j] != is[j])
                    records[j]->Visible = is[j] != 0;
        }
        // The tail rows are all written, changed or not.
        for (; i < rows; ++i)
            records[i]->Visible = is[i] != 0;
    } else {
        // Without a usable previous mask the base class works out visibility from the before and
        // after lists.
        TDataSet::MarkVisible(before, after);
    }
    if (FMaskSelected) {
        // The swap keeps this mask as the next "before"; FMask gets the old buffer, which the next
        // SelectRows refills.
        FSelected.swap(FMask);
        FSelectedVersion = DataVersion();
    } else {
        // A selection not made by mask leaves no mask for the next call to compare against.
        FSelectedVersion = 0;
    }
}

bool TClientDataSet::RecordBefore(const TRecord& a, const TRecord& b) const {
    // Strictly less by the active key; records with equal keys answer false both ways.
    return FActiveKey.Compare(a, b) < 0;
}

// --- filter -------------------------------------------------------------------

std::unique_ptr<TFilterExpression> TClientDataSet::ParseFilter(StringView text,
                                                               TFilterOptions options) const {
    // Blank text means no filter; anything else is parsed against this dataset's fields.
    if (dbtext::Trim(text).empty())
        return nullptr;
    return std::make_unique<TFilterExpression>(text, *this, options);
}

void TClientDataSet::ApplyFilter(String text, bool filtered, TFilterOptions options) {
    // Text or options of a filter that is off change nothing visible yet.
    if (!Active() || (!filtered && !FFiltered)) {
        // An open dataset knows its fields: a text that does not parse is
        // refused now, so that switching filtering on later still finds the
        // previous filter. A closed one checks it when it opens.
        if (Active())
            (void)ParseFilter(text, options);
        // Closed, or the filter stays off: only the settings change, with no rebuild or move.
        FFilterText = std::move(text);
        FFiltered = filtered;
        FFilterOptions = options;
        return;
    }
    CheckBrowseMode();
    // Parsed before anything changes: a bad text leaves the old filter.
    std::unique_ptr<TFilterExpression> parsed = filtered ? ParseFilter(text, options) : nullptr;
    FFilterText = std::move(text);
    FFiltered = filtered;
    FFilterOptions = options;
    FFilter = std::move(parsed);
    RebuildView();
    // After the rebuild the first visible record becomes current.
    First();
}

void TClientDataSet::SetFilter(String text) {
    // An equal text changes nothing, so the view is not rebuilt and the current record does not
    // move.
    if (text == FFilterText)
        return;
    ApplyFilter(std::move(text), FFiltered, FFilterOptions);
}

void TClientDataSet::SetFiltered(bool value) {
    if (value == FFiltered)
        return;
    ApplyFilter(FFilterText, value, FFilterOptions);
}

void TClientDataSet::SetFilterOptions(TFilterOptions value) {
    if (value == FFilterOptions)
        return;
    ApplyFilter(FFilterText, FFiltered, value);
}

// --- indexes --------------------------------------------------------------------

TIndexDef TClientDataSet::ActiveIndexDef() const {
    // Names compare without regard to case; a name with no definition falls through to the field
    // list.
    if (!FIndexName.empty())
        for (const TIndexDef& def : FIndexDefs)
            if (dbtext::SameText(def.Name, FIndexName))
                return def;
    TIndexDef def;
    def.Fields = FIndexFieldNames;
    return def;
}

void TClientDataSet::ApplyIndex(String indexName, String fieldNames) {
    // An unknown name is refused before any setting changes; an empty name always passes.
    if (!indexName.empty() &&
        std::none_of(FIndexDefs.begin(), FIndexDefs.end(),
                     [&](const TIndexDef& def) { return dbtext::SameText(def.Name, indexName); }))
        DatabaseError(u"Index " + dbtext::Quoted(indexName) + u" not found");
    // Closed: the settings are stored and PrepareView builds the key on open.
    if (!Active()) {
        FIndexName = std::move(indexName);
        FIndexFieldNames = std::move(fieldNames);
        return;
    }
    CheckBrowseMode();
    // The old settings are kept so a key that cannot be built leaves the index as it was.
    String oldName = std::exchange(FIndexName, std::move(indexName));
    String oldFields = std::exchange(FIndexFieldNames, std::move(fieldNames));
    try {
        const TIndexDef def = ActiveIndexDef();
        // Building TIndexKey from the definition can fail (an unknown field); the catch below
        // restores both settings and rethrows.
        FActiveKey = def.Fields.empty() ? TIndexKey() : TIndexKey(def, *this);
    } catch (...) {
        FIndexName = std::move(oldName);
        FIndexFieldNames = std::move(oldFields);
        throw;
    }
    RebuildView();
}

void TClientDataSet::SetIndexFieldNames(String fields) {
    // IndexFieldNames is compared exactly, IndexName below without regard to case.
    if (fields == FIndexFieldNames && FIndexName.empty())
        return;
    ApplyIndex(String(), std::move(fields));
}

void TClientDataSet::SetIndexName(String name) {
    if (dbtext::SameText(name, FIndexName) && FIndexFieldNames.empty())
        return;
    ApplyIndex(std::move(name), String());
}

void TClientDataSet::AddIndex(String name, String fields, TIndexOptions options, String descFields,
                              String caseInsFields) {
    // A blank name is refused, as is one already defined in any case.
    if (dbtext::Trim(name).empty())
        DatabaseError(u"An index needs a name");
    for (const TIndexDef& def : FIndexDefs)
        if (dbtext::SameText(def.Name, name))
            DatabaseError(u"Index " + dbtext::Quoted(name) + u" already exists");
    TIndexDef def{std::move(name), std::move(fields), options, std::move(descFields),
                  std::move(caseInsFields)};
    // While open the key is built now, so an unknown field is refused at once; a closed dataset
    // binds its unique keys in PrepareView.
    if (Active()) {
        CheckBrowseMode();
        const TIndexKey key(def, *this);
        // Sorting and comparing neighbours finds any repeat: keys 3,1,3 sort to 1,3,3 and the pair
        // 3,3 refuses the index.
        if (key.Unique()) {
            // Rows that already share a key refuse the index.
            std::vector<const TRecord*> sorted;
            sorted.reserve(Records().size());
            for (const auto& record : Records())
                sorted.push_back(record.get());
            std::sort(sorted.begin(), sorted.end(), [&key](const TRecord* a, const TRecord* b) {
                return key.Compare(*a, *b) < 0;
            });
            for (size_t i = 1; i < sorted.size(); ++i)
                if (key.Compare(*sorted[i - 1], *sorted[i]) == 0)
                    DatabaseError(u"Key violation: the rows already repeat a key of index " +
                                  dbtext::Quoted(def.Name));
            // Added straight to the bound keys so the next post is checked against the new index.
            FUniqueKeys.push_back(key);
        }
    }
    // The definition is stored only after every check passed.
    FIndexDefs.push_back(std::move(def));
}

void TClientDataSet::DeleteIndex(StringView name) {
    auto found = std::find_if(FIndexDefs.begin(), FIndexDefs.end(), [name](const TIndexDef& def) {
        return dbtext::SameText(def.Name, name);
    });
    if (found == FIndexDefs.end())
        DatabaseError(u"Index " + dbtext::Quoted(name) + u" not found");
    // Whether the deleted index was selected is read before erasing; if so the dataset returns to
    // storage order.
    const bool active = dbtext::SameText(FIndexName, name);
    FIndexDefs.erase(found);
    if (active)
        ApplyIndex(String(), String());
    // Rebinding drops the deleted index's unique key from the checks.
    if (Active())
        BindUniqueKeys();
}

void TClientDataSet::BindUniqueKeys() {
    FUniqueKeys.clear();
    for (const TIndexDef& def : FIndexDefs)
        if (def.Options & (ixUnique | ixPrimary))
            FUniqueKeys.emplace_back(def, *this);
}

// `replacing` is the stored record being edited; it is skipped so that posting a row with its own
// unchanged key is no clash.
void TClientDataSet::CheckUnique(const TRecord& candidate, const TRecord* replacing) const {
    for (const TIndexKey& key : FUniqueKeys) {
        const TRecord* clash = nullptr;
        // The view is searched only when it is ordered by this very key and holds every stored
        // row; a filter or detail view could hide the clashing row.
        if (!FActiveKey.Empty() && key.Name() == FActiveKey.Name() &&
            View().size() == Records().size()) {
            // The active index with every row visible: search it.
            auto [first, last] = std::equal_range(
                View().begin(), View().end(), &candidate,
                [&key](const TRecord* a, const TRecord* b) { return key.Compare(*a, *b) < 0; });
            // Any equal-key record other than the one being replaced is a clash.
            for (auto it = first; it != last && clash == nullptr; ++it)
                if (*it != replacing)
                    clash = *it;
        } else {
            // Otherwise every stored row is compared.
            for (const auto& record : Records())
                if (record.get() != replacing && key.Compare(*record, candidate) == 0) {
                    clash = record.get();
                    break;
                }
        }
        if (clash != nullptr)
            DatabaseError(u"Key violation: index " + dbtext::Quoted(key.Name()) +
                          u" already has this key");
    }
}

// --- locate -----------------------------------------------------------------------

int TClientDataSet::FindRecord(const std::vector<TField*>& keys, const std::vector<Variant>& wanted,
                               TLocateOptions options) const {
    const int found = FindByIndex(keys, wanted, options);
    // -2 means the current index cannot answer; -1 from the index is a final "not found".
    if (found != -2)
        return found;
    // Every row visible in storage order: view positions are storage
    // positions, and repeated searches may read the column snapshot. Posts
    // and deletes carry the columns over; when they are missing, one search
    // scans the rows (it costs less than laying out a column) and the next
    // one lays them out.
    if (FMaster == nullptr && !OrderedView() && View().size() == Records().size()) {
        // Columns count as laid out only when every key field has one for the current data
        // version.
        const bool laidOut = std::all_of(keys.begin(), keys.end(), [this](const TField* key) {
            return FColumns.Has(key->ValueSlot(), DataVersion());
        });
        // Without columns the searches alternate: a first locate scans and sets the flag, the next
        // lays the columns out through FindByColumns and clears it, and later ones find them
        // present.
        if (laidOut || FScannedBefore) {
            FScannedBefore = false;
            return FindByColumns(keys, wanted, options);
        }
        FScannedBefore = true;
    }
    // Detail, ordered or filtered views, and the first search without columns, use the base scan.
    return TDataSet::FindRecord(keys, wanted, options);
}

int TClientDataSet::FindByColumns(const std::vector<TField*>& keys,
                                  const std::vector<Variant>& wanted,
                                  TLocateOptions options) const {
    // Only called with every row visible in storage order, so a storage index is also the view
    // position.
    const size_t rows = Records().size();
    // Single integer key with an int32 value: kind 0 cells compare as plain ints, kind 2 cells
    // through ValueMatches, and any other kind never matches.
    if (keys.size() == 1 && keys[0]->Storage() == TFieldStorage::Integer &&
        wanted[0].GetIf<int32_t>()) {
        const TColumn& column = ColumnOf(keys[0]->ValueSlot(), TColumnLayout::Integers);
        const int32_t want = *wanted[0].GetIf<int32_t>();
        for (size_t i = 0; i < rows; ++i)
            if ((column.Kinds[i] == 0 && column.Ints[i] == want) ||
                (column.Kinds[i] == 2 && ValueMatches(*column.Cells[i], wanted[0], options)))
                return static_cast<int>(i);
        return -1;
    }
    // Single text key with a string value: kind 0 texts compare by prefix for a partial key, else
    // with or without case; kind 2 cells use ValueMatches.
    if (keys.size() == 1 && keys[0]->Storage() == TFieldStorage::Text &&
        wanted[0].GetIf<String>()) {
        const TColumn& column = ColumnOf(keys[0]->ValueSlot(), TColumnLayout::Texts);
        const StringView want = *wanted[0].GetIf<String>();
        const bool caseInsensitive = (options & loCaseInsensitive) != 0;
        const bool partial = (options & loPartialKey) != 0;
        for (size_t i = 0; i < rows; ++i) {
            if (column.Kinds[i] == 0) {
                const StringView have = column.Texts[i];
                if (partial ? TextStartsWith(have, want, caseInsensitive)
                            : (caseInsensitive ? CompareText(have, want, true) == 0
                                               : SameUnits(have, want)))
                    return static_cast<int>(i);
            } else if (column.Kinds[i] == 2 && ValueMatches(*column.Cells[i], wanted[0], options))
                return static_cast<int>(i);
        }
        return -1;
    }
    // Any other search reads every key as a general cell column and returns the first row matching
    // all keys.
    std::vector<const TColumn*> columns;
    for (const TField* key : keys)
        columns.push_back(&ColumnOf(key->ValueSlot(), TColumnLayout::Cells));
    for (size_t i = 0; i < rows; ++i) {
        bool match = true;
        for (size_t k = 0; k < keys.size() && match; ++k)
            match = ValueMatches(*columns[k]->Cells[i], wanted[k], options);
        if (match)
            return static_cast<int>(i);
    }
    return -1;
}

// -2 when the current index cannot answer (the caller scans).
int TClientDataSet::FindByIndex(const std::vector<TField*>& keys,
                                const std::vector<Variant>& wanted, TLocateOptions options) const {
    const auto& parts = FActiveKey.Parts();
    // An empty index cannot answer, nor can more keys than the index has fields.
    if (parts.empty() || keys.size() > parts.size())
        return -2;
    // The keys must be the index's leading fields, in any order.
    std::vector<const Variant*> values(keys.size(), nullptr);
    for (size_t k = 0; k < keys.size(); ++k) {
        size_t p = 0;
        // Only the first keys.size() index fields are searched: with index A;B;C, keys {B,A} both
        // match, while {C} alone finds no place and gives -2.
        while (p < keys.size() && parts[p].Slot != keys[k]->ValueSlot())
            ++p;
        // A field not among the leading ones, or given twice, gives -2; values ends up in index
        // order.
        if (p == keys.size() || values[p] != nullptr)
            return -2;
        values[p] = &wanted[k];
        // A case-sensitive order cannot find text without regard to case.
        if ((options & loCaseInsensitive) && !parts[p].CaseInsensitive && wanted[k].GetIf<String>())
            return -2;
    }
    const bool partial = (options & loPartialKey) != 0;
    if (partial)
        // Only the last index field may be compared as a leading part.
        for (size_t p = 0; p + 1 < values.size(); ++p)
            if (values[p]->GetIf<String>())
                return -2;
    const auto& view = View();
    // The view is sorted by the active key, so the partition point is the first record not less
    // than the wanted values.
    auto first = std::partition_point(view.begin(), view.end(), [&](const TRecord* record) {
        return FActiveKey.CompareTo(*record, values, partial) < 0;
    });
    for (auto it = first; it != view.end(); ++it) {
        // Walks the run of records equal in the index's terms; the first that passes KeysMatch
        // gives its view position.
        if (FActiveKey.CompareTo(**it, values, partial) != 0)
            break;
        // Equal in the index's terms; the exact test decides (case).
        if (KeysMatch(**it, keys, wanted, options))
            return static_cast<int>(it - view.begin());
    }
    return -1;
}

// --- nested rows ----------------------------------------------------------------------

uint64_t TClientDataSet::MasterRowId() const {
    // No row id while there is no master, it is closed, or it is inserting a row not yet stored.
    if (FMaster == nullptr || !FMaster->Active() || FMaster->State() == dsInsert)
        return 0;
    const TRecord* row = FMaster->CurrentRecord();
    return row != nullptr ? row->Id : 0;
}

void TClientDataSet::SetDataSetField(TField* field) {
    if (field == FDataSetField)
        return;
    // Only a closed dataset can be rebound.
    if (Active())
        DatabaseError(u"Cannot perform this operation on an open dataset");
    TClientDataSet* master = nullptr;
    if (field != nullptr) {
        if (field->DataType() != ftDataSet)
            DatabaseError(u"Field " + dbtext::Quoted(field->FieldName()) +
                          u" is not a nested-dataset field");
        // The field's dataset must be another client dataset, which becomes the master.
        master = dynamic_cast<TClientDataSet*>(&field->DataSet());
        if (master == nullptr || master == this)
            DatabaseError(u"Field " + dbtext::Quoted(field->FieldName()) +
                          u" does not belong to another client dataset");
    }
    // Unbinding from any previous master comes first, so that master's FDetails no longer lists
    // this client.
    DetachFromMaster();
    FDataSetField = field;
    FDataSetFieldName = field != nullptr ? field->FieldName() : String();
    FMaster = master;
    // Registered so the master can close, refresh and count its details.
    if (master != nullptr)
        master->FDetails.push_back(this);
}

void TClientDataSet::DetachFromMaster() {
    // Removed from the master's list; the master's stores keep whatever rows it holds.
    if (FMaster != nullptr)
        std::erase(FMaster->FDetails, this);
    FMaster = nullptr;
    FDataSetField = nullptr;
    FDataSetFieldName.clear();
}

std::unique_ptr<TClientDataSet>* TClientDataSet::NestedStore(StringView fieldName) {
    // Returns the owning slot so a caller can take or replace the store; null when the field has
    // no stored rows.
    for (auto& [name, store] : FNestedStores)
        if (dbtext::SameText(name, fieldName))
            return &store;
    return nullptr;
}

void TClientDataSet::TakeNestedRows() {
    // Refused before opening, so a second detail never shows or takes the same rows.
    for (const TClientDataSet* other : FMaster->FDetails)
        if (other != this && other->Active() &&
            dbtext::SameText(other->FDataSetFieldName, FDataSetFieldName))
            DatabaseError(u"The rows of nested field " + dbtext::Quoted(FDataSetFieldName) +
                          u" are shown by another open dataset");
    // The base open runs first; a detail reads no rows from a row source.
    TDataSet::InternalOpen();
    std::unique_ptr<TClientDataSet>* store = FMaster->NestedStore(FDataSetFieldName);
    if (store == nullptr)
        return;
    TClientDataSet& rows = **store;
    // Definitions come from the stored rows only when the detail has none of its own.
    if (FieldDefs().Empty())
        for (const TFieldDef& def : rows.FieldDefs())
            FieldDefs().Add(def);
    AdoptRecords(rows.TakeRecords());
    // The pending changes move with the rows; the moved-from log is cleared so the store drops
    // nothing that is still pending.
    FLog = std::move(rows.FLog);
    rows.FLog.Clear();
    // The store is removed: the rows now live only in this detail.
    std::erase_if(FMaster->FNestedStores,
                  [&rows](const auto& entry) { return entry.second.get() == &rows; });
}

void TClientDataSet::GiveBackNestedRows() {
    // The records are taken out first, so the detail is left with none whether or not anything is
    // given back.
    std::vector<std::unique_ptr<TRecord>> records = TakeRecords();
    // A dataset without columns has nothing to give back.
    if ((records.empty() && FLog.Empty()) || FieldDefs().Empty())
        return;
    // While this detail was open nothing else could hold the field's rows.
    auto rows = std::make_unique<TClientDataSet>();
    // The store gets this detail's definitions, rows and change log, pending changes included.
    for (const TFieldDef& def : FieldDefs())
        rows->FieldDefs().Add(def);
    rows->CreateDataSet();
    rows->AdoptRecords(std::move(records));
    rows->FLog = std::move(FLog);
    FLog.Clear();
    // Appended under the field name the detail is bound to.
    FMaster->FNestedStores.emplace_back(FDataSetFieldName, std::move(rows));
}

int TClientDataSet::NestedChangeCount() const {
    int count = 0;
    // Counts the pending changes of every nested field's holder, open detail or store.
    for (const TNestedRows& nested : NestedRows())
        count += nested.Rows->ChangeCount();
    return count;
}

std::vector<TClientDataSet::TNestedRows> TClientDataSet::NestedRows() const {
    std::vector<TNestedRows> out;
    // Finds or adds the entry for a field name, compared without regard to case.
    auto entry = [&out](StringView name) -> TNestedRows& {
        for (TNestedRows& nested : out)
            if (dbtext::SameText(nested.FieldName, name))
                return nested;
        out.push_back({String(name), nullptr, {}});
        return out.back();
    };
    for (TClientDataSet* detail : FDetails) {
        TNestedRows& nested = entry(detail->FDataSetFieldName);
        nested.Details.push_back(detail);
        // An open detail is where that field's rows live.
        if (detail->Active())
            nested.Rows = detail;
    }
    for (const auto& [name, store] : FNestedStores)
        entry(name).Rows = store.get();
    std::erase_if(out, [](const TNestedRows& nested) {
        // Dropped: fields whose holder is missing (bound details all closed and nothing stored) or
        // holds no rows and no changes.
        return nested.Rows == nullptr ||
               (nested.Rows->Records().empty() && nested.Rows->ChangeCount() == 0);
    });
    return out;
}

void TClientDataSet::MasterScrolled() {
    // Nothing to follow while closed.
    if (!Active())
        return;
    CheckBrowseMode();
    // The view is rebuilt for the master's new current row and its first row becomes current.
    RebuildView();
    First();
}

void TClientDataSet::DeleteNestedRows(uint64_t parent) {
    if (!Active() || parent == 0)
        return;
    CheckBrowseMode();
    // The rows are collected first because detaching changes the record list being read.
    std::vector<TRecord*> rows;
    for (const auto& record : Records())
        if (record->Parent == parent)
            rows.push_back(record.get());
    for (TRecord* row : rows) {
        int storageIndex = -1;
        std::unique_ptr<TRecord> record = DetachRecord(*row, storageIndex);
        // A detached row enters the log only while LogChanges is on; otherwise it is dropped.
        if (FLogChanges && record)
            FLog.RecordDelete(std::move(record), storageIndex);
    }
}

void TClientDataSet::DoEvent(TDataSetEvent event) {
    switch (event) {
    case TDataSetEvent::BeforeInsert:
        // Posting an unsaved master row first gives it the id the new detail row takes as Parent.
        if (FMaster != nullptr) {
            // A detail row needs its master row stored first.
            if (FMaster->State() == dsInsert || FMaster->State() == dsEdit)
                FMaster->Post();
            // Still no master row id (for example no current master row): the insert is refused.
            if (MasterRowId() == 0)
                DatabaseError(u"Cannot insert a nested row without a master row");
        }
        break;
    case TDataSetEvent::BeforeClose:
        // Each detail is closed so it gives its rows back before the master closes; loops run over
        // a copy of FDetails so a change to the list during a call does not disturb them.
        FNestedMarks.clear();
        for (TClientDataSet* detail : std::vector<TClientDataSet*>(FDetails))
            detail->Close();
        break;
    case TDataSetEvent::AfterEdit:
        // The nested history is marked at the start of a master edit so Cancel can take back
        // nested changes made during it.
        MarkNestedSteps();
        break;
    case TDataSetEvent::AfterPost:
        // A posted master edit keeps its nested changes, so the marks are dropped.
        FNestedMarks.clear();
        break;
    case TDataSetEvent::AfterCancel:
        // A cancelled master edit undoes the nested steps made since AfterEdit.
        UndoNestedSteps();
        break;
    case TDataSetEvent::AfterScroll:
    case TDataSetEvent::AfterDelete:
    case TDataSetEvent::AfterRefresh:
        // The details rebuild their views for the master's new current row.
        for (TClientDataSet* detail : std::vector<TClientDataSet*>(FDetails))
            detail->MasterScrolled();
        break;
    default:
        break;
    }
    // After a post or cancel the master row may have changed too, so the details rebuild.
    if (event == TDataSetEvent::AfterPost || event == TDataSetEvent::AfterCancel)
        for (TClientDataSet* detail : std::vector<TClientDataSet*>(FDetails))
            detail->MasterScrolled();
    // The base handling runs after the nested work.
    TDataSet::DoEvent(event);
}

} // namespace tesvora
