/*
 * Keeps rows in memory and records every posted insert, edit and delete in a change log (FLog)
 * after the base dataset has stored it, so changes can be undone, reverted, or handed to an apply
 * step and settled there. InternalPost and InternalDelete feed the log. UndoLastChange,
 * CancelUpdates and RevertChange take steps back out, and UndoStep or RestoreValues put the rows
 * back. A detail dataset takes its rows from its master on open and gives them back on close or
 * destruction. Its nested changes count toward the master's ChangeCount and are merged, cancelled
 * and reverted along with the master.
 */
#include "dataset/ClientDataSet.h"

#include <unordered_map>

namespace tesvora {

TClientDataSet::TClientDataSet() = default;

// Details still linked here get their master and dataset-field pointers cleared last, so none of
// them keeps pointing at this object once it is gone.
TClientDataSet::~TClientDataSet() {
    // Owned components may still read the rows while they go.
    DestroyComponents();
    // A detail that goes while open leaves the rows with their master.
    if (Active() && FMaster != nullptr && FMaster->Active())
        GiveBackNestedRows();
    DetachFromMaster();
    for (TClientDataSet* detail : FDetails) {
        detail->FMaster = nullptr;
        detail->FDataSetField = nullptr;
    }
}

// --- rows ---------------------------------------------------------------------

void TClientDataSet::InternalOpen() {
    // Opening always starts with an empty log, so a reopen never carries pending changes over from
    // the last open.
    FLog.Clear();
    FNestedStores.clear();
    if (FMaster != nullptr) {
        TakeNestedRows();
        return;
    }
    if (!FRowSource) {
        TDataSet::InternalOpen();
        return;
    }
    // The source is handed the field definitions and calls the callback once per row it loads.
    FRowSource(FieldDefs(),
               [this](std::vector<Variant> values) { AddLoadedRecord(std::move(values)); });
    // The source knows nothing of nested fields: they start empty.
    for (int i = 0; i < FieldCount(); ++i) {
        const TField& field = Fields(i);
        if (field.FieldKind() == fkData && field.DataType() == ftDataSet &&
            FieldDefs().IndexOf(field.FieldName()) < 0)
            FieldDefs().Add(field.FieldName(), ftDataSet);
    }
}

// Rows go back to the master only while the master is still active; after that the nested stores
// and the log are dropped.
void TClientDataSet::InternalClose() {
    if (FMaster != nullptr && FMaster->Active())
        GiveBackNestedRows();
    FNestedStores.clear();
    FLog.Clear();
    // Parsed filters and bound keys refer to this open's record slots.
    FFilter.reset();
    FActiveKey = TIndexKey();
    FUniqueKeys.clear();
    FColumns.Clear();
    FScannedBefore = false;
}

void TClientDataSet::CreateDataSet() {
    if (Active())
        DatabaseError(u"Cannot perform this operation on an open dataset");
    if (FieldDefs().Empty() && FieldCount() == 0)
        DatabaseError(u"Missing field definitions: cannot create the dataset");
    Open();
}

void TClientDataSet::EmptyDataSet() {
    CheckActive();
    // A pending insert or edit is cancelled first, and the log is cleared along with the rows, so
    // no pending change is left naming a row that no longer exists.
    Cancel();
    DoEvent(TDataSetEvent::BeforeScroll);
    FLog.Clear();
    ClearRecords();
    FNestedStores.clear();
    // Only active details are emptied, each through this same method.
    for (TClientDataSet* detail : FDetails)
        if (detail->Active())
            detail->EmptyDataSet();
    DoEvent(TDataSetEvent::AfterScroll);
}

void TClientDataSet::Refresh() {
    CheckActive();
    CheckBrowseMode();
    if (!FRowSource)
        DatabaseError(u"Missing data provider: an in-memory table cannot be refreshed");
    // A reload would replace rows that still have unsent changes, so it is refused while any are
    // pending, nested ones included.
    if (ChangeCount() > 0)
        DatabaseError(u"Must apply updates before refreshing data");
    TDataSet::Refresh();
}

// --- change log ----------------------------------------------------------------

TRecord& TClientDataSet::InternalPost(TRecord& buffer, bool inserting, int position) {
    // A row inserted into a detail is tied to the master row that is current when it is posted.
    if (inserting && FMaster != nullptr)
        buffer.Parent = MasterRowId();
    // For an edit the stored row is passed along with the buffer; for an insert nothing is passed.
    CheckUnique(buffer, inserting ? nullptr : View()[static_cast<size_t>(position)]);
    const uint64_t versionBefore = DataVersion();
    std::vector<Variant> before;
    // The values are copied before the base post overwrites the stored row. SpareCopy may reuse
    // storage kept from the last merge.
    if (FLogChanges && !inserting)
        before = FLog.SpareCopy(View()[static_cast<size_t>(position)]->Values);
    TRecord& record = TDataSet::InternalPost(buffer, inserting, position);
    ColumnsFollowPost(record, inserting, position, versionBefore);
    if (!FLogChanges)
        return record;
    // An edit whose slots all compare equal gives mask 0 and records no step. For example, before
    // {1, "a"} and after {1, "b"} give mask 0b10, and RecordEdit is called with changed = 2.
    if (inserting)
        FLog.RecordInsert(record.Id);
    else if (const TColumnMask changed = DifferingColumns(before, record.Values); changed != 0)
        FLog.RecordEdit(record.Id, std::move(before), changed);
    return record;
}

void TClientDataSet::InternalDelete(int position) {
    // Nested rows under the row are deleted while View()[position] still refers to it, because
    // detaching it changes the view.
    for (const TNestedRows& nested : NestedRows())
        nested.Rows->DeleteNestedRows(View()[static_cast<size_t>(position)]->Id);
    int storageIndex = -1;
    const uint64_t versionBefore = DataVersion();
    std::unique_ptr<TRecord> record =
        DetachRecord(*View()[static_cast<size_t>(position)], storageIndex);
    ColumnsFollowDelete(storageIndex, versionBefore);
    // When changes are not logged, or no record came back, the detached record is freed as the
    // unique_ptr goes out of scope.
    if (FLogChanges && record)
        FLog.RecordDelete(std::move(record), storageIndex);
}

int TClientDataSet::ChangeCount() const {
    // A closed dataset reports 0; otherwise nested changes are counted together with this log's.
    return Active() ? FLog.ChangeCount() + NestedChangeCount() : 0;
}

TUpdateStatus TClientDataSet::UpdateStatus() const {
    // A row being inserted has no log entry yet, but it still reports as inserted.
    if (State() == dsInsert)
        return usInserted;
    const TRecord* record = CurrentRecord();
    return record != nullptr ? FLog.StatusOf(record->Id) : usUnmodified;
}

// For an inserted or unposted row the old value is Null, and for a modified or deleted row it is
// the original. For an unchanged row it is the current value, and a slot past the end of the
// values gives Null.
Variant TClientDataSet::OldValue(const TField& field) const {
    const TRecord* record = State() == dsInsert ? nullptr : CurrentRecord();
    if (record == nullptr || field.ValueSlot() < 0)
        return Variant::Null();
    if (FLog.StatusOf(record->Id) == usInserted)
        return Variant::Null();
    const size_t slot = static_cast<size_t>(field.ValueSlot());
    const std::vector<Variant>* original = FLog.OriginalOf(record->Id);
    const std::vector<Variant>& values = original != nullptr ? *original : record->Values;
    return slot < values.size() ? values[slot] : Variant::Null();
}

void TClientDataSet::RestoreValues(TRecord& record, std::vector<Variant> values) {
    // Calculated slots after the columns keep their size.
    values.resize(std::max(values.size(), record.Values.size()), Variant::Null());
    record.Values = std::move(values);
    RecordChanged(record);
}

// An undone insert drops the row and returns before any cursor move. An undone edit restores the
// pre-edit values, and an undone delete reattaches the record at its old storage place.
void TClientDataSet::UndoStep(TChangeLog::TStep step, bool followChange) {
    TRecord* record = nullptr;
    switch (step.Kind) {
    case TChangeLog::TStepKind::Insert:
        if (TRecord* inserted = FindRecordById(step.Id)) {
            int storageIndex = -1;
            (void)DetachRecord(*inserted, storageIndex);
        }
        return;
    case TChangeLog::TStepKind::Edit:
        record = FindRecordById(step.Id);
        if (record != nullptr)
            RestoreValues(*record, std::move(step.Before));
        break;
    case TChangeLog::TStepKind::Delete:
        record = &AttachRecord(std::move(step.Deleted), step.StorageIndex);
        break;
    }
    if (followChange && record != nullptr)
        SetCurrentIndex(ViewIndexOf(*record));
}

bool TClientDataSet::UndoLastChange(bool followChange) {
    CheckActive();
    CheckBrowseMode();
    // Returns false without firing scroll events when every remaining step is settled or the
    // history is empty.
    if (!FLog.CanUndo())
        return false;
    DoEvent(TDataSetEvent::BeforeScroll);
    TChangeLog::TStep step = FLog.PopStep();
    const TChangeId id = step.Id;
    // Only insert and delete steps make a row appear or disappear, so only those need the row's
    // nested rows reverted as well.
    const bool rowComesOrGoes = step.Kind != TChangeLog::TStepKind::Edit;
    UndoStep(std::move(step), followChange);
    // A master row that goes again takes the rows inserted under it along,
    // one that comes back brings back the rows its delete took.
    if (rowComesOrGoes)
        RevertNestedRowsOf(id);
    DoEvent(TDataSetEvent::AfterScroll);
    return true;
}

void TClientDataSet::RevertRecord() {
    CheckActive();
    // A record being inserted has no stored state to go back to: cancelling
    // drops it, and the row the cursor then returns to is not the one the
    // caller meant.
    if (State() == dsInsert) {
        Cancel();
        return;
    }
    // An edit of a row changed before: the typed values go, and so do the
    // posted ones.
    if (State() == dsEdit)
        Cancel();
    if (const TRecord* record = CurrentRecord())
        RevertChange(record->Id);
}

void TClientDataSet::RevertChange(TChangeId id) {
    CheckActive();
    CheckBrowseMode();
    const TUpdateStatus status = FLog.StatusOf(id);
    if (status == usUnmodified) {
        RevertNestedRowsOf(id);
        return;
    }
    std::vector<Variant> original;
    // The originals are copied first, because Settle removes the entry that holds them.
    if (const std::vector<Variant>* values = FLog.OriginalOf(id))
        original = *values;
    TChangeLog::TStep deleted = FLog.Settle(id);
    DoEvent(TDataSetEvent::BeforeScroll);
    switch (status) {
    case usInserted:
        if (TRecord* record = FindRecordById(id)) {
            int storageIndex = -1;
            (void)DetachRecord(*record, storageIndex);
        }
        break;
    case usModified:
        if (TRecord* record = FindRecordById(id))
            RestoreValues(*record, std::move(original));
        break;
    case usDeleted:
        // Settle hands back the delete step only for a deleted row. The reattached record still
        // holds the values it had when deleted, so the originals are written over them.
        if (deleted.Deleted) {
            TRecord& record = AttachRecord(std::move(deleted.Deleted), deleted.StorageIndex);
            RestoreValues(record, std::move(original));
        }
        break;
    case usUnmodified:
        break;
    }
    // The row's nested rows go back to their original state with it, or
    // the next apply would send their changes under the reverted row.
    RevertNestedRowsOf(id);
    DoEvent(TDataSetEvent::AfterScroll);
}

void TClientDataSet::CancelUpdates() {
    CheckActive();
    if (State() == dsInsert || State() == dsEdit)
        Cancel();
    // Nested rows are cancelled even when this log has nothing to undo.
    for (const TNestedRows& nested : NestedRows())
        nested.Rows->CancelUpdates();
    if (!FLog.CanUndo() && FLog.Empty())
        return;
    DoEvent(TDataSetEvent::BeforeScroll);
    // Steps are popped newest first, so each undo finds the row in the state its step left it.
    // Clear then drops the settled places and any spare storage that popping leaves behind.
    while (FLog.CanUndo())
        UndoStep(FLog.PopStep(), false);
    FLog.Clear();
    DoEvent(TDataSetEvent::AfterScroll);
}

void TClientDataSet::MergeChangeLog() {
    CheckActive();
    CheckBrowseMode();
    // Nested logs are merged before this one, so no nested change is left pending under an applied
    // master.
    for (const TNestedRows& nested : NestedRows())
        nested.Rows->MergeChangeLog();
    FLog.Merge();
}

// --- apply interface ---------------------------------------------------------------

int TClientDataSet::ValueIndex(const TField& field) const {
    const int slot = field.ValueSlot();
    // Only data fields whose slot lies inside the field definitions get an index; calculated and
    // other kinds, or slots beyond the columns, give -1.
    return field.FieldKind() == fkData && slot < FieldDefs().Count() ? slot : -1;
}

std::vector<TClientDataSet::TPendingChangeView> TClientDataSet::PendingChangeViews() const {
    std::vector<TPendingChangeView> views;
    if (!Active() || FLog.Empty())
        return views;
    views.reserve(static_cast<size_t>(FLog.ChangeCount()));
    ForEachPendingChange([&views](const TPendingChangeView& view) { views.push_back(view); });
    return views;
}

std::vector<TPendingChange> TClientDataSet::PendingChanges() const {
    const size_t columns = static_cast<size_t>(FieldDefs().Count());
    // Each value vector is cut or padded to the column count. With 5 columns, 7 values keep the
    // first 5, 3 values gain 2 Nulls, and a null pointer gives an empty vector.
    auto columnsOf = [columns](const std::vector<Variant>* values) {
        std::vector<Variant> out;
        if (values == nullptr)
            return out;
        out.assign(values->begin(),
                   values->begin() + static_cast<ptrdiff_t>(std::min(columns, values->size())));
        out.resize(columns, Variant::Null());
        return out;
    };
    std::vector<TPendingChange> changes;
    for (const TPendingChangeView& view : PendingChangeViews()) {
        TPendingChange change;
        change.Id = view.Id;
        change.Kind = view.Kind;
        change.Error = FLog.ErrorOf(view.Id);
        change.OldValues = columnsOf(view.OldValues);
        change.NewValues = columnsOf(view.NewValues);
        changes.push_back(std::move(change));
    }
    return changes;
}

void TClientDataSet::MarkApplied(TChangeId id,
                                 const std::vector<std::pair<int, Variant>>& serverValues) {
    CheckActive();
    CheckBrowseMode();
    const TUpdateStatus status = FLog.StatusOf(id);
    if (status == usUnmodified)
        DatabaseError(u"No pending change for record " + Ascii(std::to_string(id)));
    // A deleted row has no stored record, so server values are ignored for it and the change is
    // only settled.
    TRecord* record = status == usDeleted ? nullptr : FindRecordById(id);
    if (record != nullptr && !serverValues.empty()) {
        // Every value is converted before the first is written, so a value
        // the column cannot hold leaves the row and the log as they were.
        std::vector<Variant> converted;
        converted.reserve(serverValues.size());
        for (const auto& [index, value] : serverValues) {
            // An index out of range throws here, before any value has been written.
            if (index < 0 || index >= FieldDefs().Count())
                DatabaseError(u"No column at value index " + Ascii(std::to_string(index)));
            const TField* field = FindField(FieldDefs()[index].Name);
            converted.push_back(field != nullptr ? field->Convert(value) : value);
        }
        for (size_t i = 0; i < serverValues.size(); ++i)
            record->Values[static_cast<size_t>(serverValues[i].first)] = std::move(converted[i]);
        RecordChanged(*record);
    }
    (void)FLog.Settle(id);
}

void TClientDataSet::MarkFailed(TChangeId id, String message) {
    CheckActive();
    if (FLog.StatusOf(id) == usUnmodified)
        DatabaseError(u"No pending change for record " + Ascii(std::to_string(id)));
    // The change stays pending with its message, which PendingChanges reports in Error until the
    // change is settled.
    FLog.SetError(id, std::move(message));
}

} // namespace tesvora
