// Changing a dataset's records: edit, insert and append through the edit
// buffer, post, cancel and delete.
#include "dataset/DataSet.h"

#include <algorithm>

#include "dataset/DataSetText.h"

namespace tesvora {

// --- editing -----------------------------------------------------------------------

void TDataSet::CheckBrowseMode() {
    CheckActive();
    // Outside edit and insert this only checks that the dataset is open. An unchanged edit is
    // cancelled rather than posted, so no post events or required checks run for it.
    if (FState == dsEdit || FState == dsInsert) {
        if (FModified)
            Post();
        else
            Cancel();
    }
}

void TDataSet::Edit() {
    CheckActive();
    if (FState == dsEdit || FState == dsInsert)
        return;
    if (!CanModify())
        DatabaseError(u"Cannot modify a read-only dataset");
    // With no current record there is nothing to copy, so the dataset ends up in dsInsert.
    if (FCurrent < 0) {
        // Editing an empty dataset starts a new record, as users expect.
        Insert();
        return;
    }
    DoEvent(TDataSetEvent::BeforeEdit);
    // The copy keeps the stored record's id. Slots for fields added after the record was made are
    // padded with NULL, so every field has a slot in the buffer.
    FBuffer = std::make_unique<TRecord>(*CurrentRecord());
    FBuffer->Values.resize(static_cast<size_t>(SlotCount()), Variant::Null());
    FState = dsEdit;
    FModified = false;
    DoEvent(TDataSetEvent::AfterEdit);
}

void TDataSet::StartInsert(bool append) {
    CheckActive();
    // A pending edit or insert is settled first, so only one buffer exists at a time.
    CheckBrowseMode();
    if (!CanModify())
        DatabaseError(u"Cannot modify a read-only dataset");
    DoEvent(TDataSetEvent::BeforeInsert);
    DoEvent(TDataSetEvent::BeforeScroll);
    FBuffer = std::make_unique<TRecord>();
    FBuffer->Values.assign(static_cast<size_t>(SlotCount()), Variant::Null());
    // Insert goes in front of the current view record; Append, or no current record, puts it after
    // the last. With current index 2 in a 5-record view, Insert uses 2 and Append uses 5.
    FInsertPosition = append || FCurrent < 0 ? static_cast<int>(FView.size()) : FCurrent;
    FState = dsInsert;
    FModified = false;
    try {
        DoEvent(TDataSetEvent::NewRecord);
    } catch (...) {
        FBuffer.reset();
        FState = dsBrowse;
        throw;
    }
    // Values set by the NewRecord handler are defaults, not changes, so CheckBrowseMode still
    // cancels an untouched new record.
    FModified = false;
    DoEvent(TDataSetEvent::AfterInsert);
    DoEvent(TDataSetEvent::AfterScroll);
}

void TDataSet::Insert() {
    StartInsert(false);
}
void TDataSet::Append() {
    StartInsert(true);
}

void TDataSet::CheckRequired() const {
    for (const auto& field : FFields)
        if (field->Required() && field->FieldKind() == fkData && field->FSlot >= 0 &&
            FBuffer->Values[static_cast<size_t>(field->FSlot)].IsNullOrEmpty())
            DatabaseError(u"Field " + dbtext::Quoted(field->FieldName()) + u" must have a value");
}

void TDataSet::Post() {
    CheckActive();
    if (FState != dsEdit && FState != dsInsert)
        return;
    DoEvent(TDataSetEvent::BeforePost);
    // This runs after BeforePost so that handlers can still fill required fields. Raising here
    // leaves the buffer and the edit state as they were.
    CheckRequired();
    const bool inserting = FState == dsInsert;
    (void)InternalPost(*FBuffer, inserting, inserting ? FInsertPosition : FCurrent);
    FBuffer.reset();
    FState = dsBrowse;
    FModified = false;
    FBof = FEof = FCurrent < 0;
    DoEvent(TDataSetEvent::AfterPost);
}

TRecord& TDataSet::InternalPost(TRecord& buffer, bool inserting, int position) {
    if (!inserting) {
        TRecord& record = *FView[static_cast<size_t>(position)];
        record.Values = std::move(buffer.Values);
        RecordChanged(record);
        return record;
    }
    // Storage place: right before the view record the insert goes in front
    // of, so the unordered view shows it at `position`.
    int storageIndex = static_cast<int>(FRecords.size());
    // With view [A, C] over storage [A, B, C] and B filtered out, an insert at position 1 finds C
    // at storage index 2 and lands between B and C.
    if (position < static_cast<int>(FView.size()))
        for (size_t i = 0; i < FRecords.size(); ++i)
            if (FRecords[i].get() == FView[static_cast<size_t>(position)]) {
                storageIndex = static_cast<int>(i);
                break;
            }
    auto fresh = std::make_unique<TRecord>(std::move(buffer));
    fresh->Id = FNextId++;
    fresh->Visible = false;
    TRecord& record = **FRecords.insert(FRecords.begin() + storageIndex, std::move(fresh));
    ++FDataVersion;
    if (FByIdValid)
        FById.emplace(record.Id, &record);
    // A rejected record is still stored, but it stays hidden and does not become current.
    if (RecordAccepted(record)) {
        const int at = ViewPlaceFor(record, position);
        FView.insert(FView.begin() + at, &record);
        record.Visible = true;
        FCurrent = at;
    } else if (FCurrent < 0 && !FView.empty()) {
        FCurrent = 0;
    }
    return record;
}

void TDataSet::Cancel() {
    if (FState != dsEdit && FState != dsInsert)
        return;
    const bool inserting = FState == dsInsert;
    DoEvent(TDataSetEvent::BeforeCancel);
    FBuffer.reset();
    FState = dsBrowse;
    FModified = false;
    DoEvent(TDataSetEvent::AfterCancel);
    // An insert reported BeforeScroll when it started, so cancelling it reports the matching
    // AfterScroll.
    if (inserting)
        DoEvent(TDataSetEvent::AfterScroll);
}

void TDataSet::Delete() {
    CheckActive();
    // An unposted insert has no stored record, so deleting it only discards the buffer.
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    if (FCurrent < 0)
        DatabaseError(u"Cannot perform this operation on an empty dataset");
    if (!CanModify())
        DatabaseError(u"Cannot modify a read-only dataset");
    // Unposted changes to the record being deleted are dropped, with their cancel events, before
    // BeforeDelete.
    if (FState == dsEdit)
        Cancel();
    DoEvent(TDataSetEvent::BeforeDelete);
    DoEvent(TDataSetEvent::BeforeScroll);
    InternalDelete(FCurrent);
    // The record after the deleted one became current, else the one before.
    FBof = FCurrent < 0;
    FEof = FCurrent < 0;
    DoEvent(TDataSetEvent::AfterDelete);
    DoEvent(TDataSetEvent::AfterScroll);
}

void TDataSet::InternalDelete(int position) {
    int storageIndex = 0;
    (void)DetachRecord(*FView[static_cast<size_t>(position)], storageIndex);
}

} // namespace tesvora
