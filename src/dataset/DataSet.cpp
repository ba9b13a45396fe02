/*
 * Implements the dataset's core: field lookup and creation, opening and closing the cursor,
 * binding fields to value slots, reading and writing field values and raising events. Opening runs
 * ClearRecords, InternalOpen, BindFields and PrepareView in that order under dsOpening, and undoes
 * the partial open if any of them throws. Each field reads its value from a slot of the edit
 * buffer or the current record. BindFields and AddLoadedRecord bump FDataVersion, so column
 * snapshots of the old version are rebuilt.
 */
#include "dataset/DataSet.h"

#include <algorithm>

#include "dataset/DataSetText.h"

namespace tesvora {

const Variant& SlotValue(const TRecord& record, int slot) {
    // A slot outside the record, including the -1 of unbound, lookup and aggregate fields, reads
    // as this shared Null, which outlives every record.
    static const Variant null = Variant::Null();
    return slot >= 0 && static_cast<size_t>(slot) < record.Values.size()
               ? record.Values[static_cast<size_t>(slot)]
               : null;
}

TDataSet::TDataSet() = default;
TDataSet::~TDataSet() {
    // Owned components (a client dataset, lookup queries) may still use the
    // fields and records while they go.
    DestroyComponents();
}

void TDataSet::DatabaseError(StringView message) const {
    // The dataset's name, when it has one, prefixes the message, as in "Orders: Field ... not
    // found".
    if (Name().empty())
        throw EDatabaseError(String(message));
    throw EDatabaseError(Name() + u": " + String(message));
}

void TDataSet::CheckActive() const {
    if (!Active())
        DatabaseError(u"Cannot perform this operation on a closed dataset");
}

// --- structure ---------------------------------------------------------------

TField& TDataSet::Fields(int index) const {
    if (index < 0 || index >= FieldCount())
        throw ERangeError(u"List index out of bounds (" + Ascii(std::to_string(index)) + u")");
    return *FFields[static_cast<size_t>(index)];
}

TField* TDataSet::FindField(StringView name) const {
    // Linear scan with dbtext::SameText; if two fields match, the first wins.
    for (const auto& field : FFields)
        if (dbtext::SameText(field->FieldName(), name))
            return field.get();
    return nullptr;
}

TField& TDataSet::FieldByName(StringView name) const {
    TField* field = FindField(name);
    if (field == nullptr)
        DatabaseError(u"Field " + dbtext::Quoted(name) + u" not found");
    return *field;
}

TField& TDataSet::CreateField(const TFieldDef& def, TFieldKind kind) {
    // An existing field of that name is returned as it is, even on an open dataset and whatever
    // `kind` was asked; only a new field needs the dataset closed.
    if (TField* existing = FindField(def.Name))
        return *existing;
    if (Active())
        DatabaseError(u"Cannot perform this operation on an open dataset");
    FFields.push_back(std::make_unique<TField>(*this, def, kind));
    return *FFields.back();
}

void TDataSet::DestroyFields() {
    if (Active())
        DatabaseError(u"Cannot perform this operation on an open dataset");
    FFields.clear();
    FDefaultFields = false;
}

// --- opening and closing -------------------------------------------------------

void TDataSet::SetActive(bool value) {
    if (value == Active())
        return;
    if (value) {
        DoEvent(TDataSetEvent::BeforeOpen);
        OpenCursor();
        DoEvent(TDataSetEvent::AfterOpen);
        // AfterScroll fires only when IsEmpty() is false after the open.
        if (!IsEmpty())
            DoEvent(TDataSetEvent::AfterScroll);
    } else {
        DoEvent(TDataSetEvent::BeforeClose);
        CloseCursor();
        DoEvent(TDataSetEvent::AfterClose);
    }
}

void TDataSet::OpenCursor() {
    // While dsOpening, GetFieldValue returns Null for every field, so handlers see no half-built
    // row.
    FState = dsOpening;
    try {
        ClearRecords();
        InternalOpen();
        BindFields();
        PrepareView();
    } catch (...) {
        // After a failed open the dataset returns to closed with no records, default fields
        // dropped and every remaining field unbound; InternalClose's own error is swallowed so the
        // original one is rethrown.
        try {
            InternalClose();
        } catch (...) {
            // The open's own error is the one to report.
        }
        ClearRecords();
        if (FDefaultFields)
            FFields.clear(), FDefaultFields = false;
        for (auto& field : FFields)
            field->FSlot = -1;
        FState = dsInactive;
        throw;
    }
    FState = dsBrowse;
    FModified = false;
    // The cursor starts before any row; Eof is true when RebuildView left FCurrent negative.
    FCurrent = -1;
    RebuildView();
    FBof = true;
    FEof = FCurrent < 0;
}

void TDataSet::CloseCursor() {
    // The edit buffer goes first, so pending edits are discarded without being posted.
    FBuffer.reset();
    FModified = false;
    try {
        InternalClose();
    } catch (...) {
        // Even when InternalClose throws, the state becomes inactive and the records are cleared
        // before the error propagates.
        FState = dsInactive;
        ClearRecords();
        throw;
    }
    FState = dsInactive;
    ClearRecords();
    // Fields created by BindFields go away with the cursor; persistent fields stay but lose their
    // slots.
    if (FDefaultFields) {
        FFields.clear();
        FDefaultFields = false;
    }
    for (auto& field : FFields)
        field->FSlot = -1;
}

void TDataSet::InternalOpen() {
    // An in-memory table takes its definitions from its persistent fields.
    if (FFieldDefs.Empty())
        for (const auto& field : FFields)
            if (field->FieldKind() == fkData)
                FFieldDefs.Add(field->FDef);
}

void TDataSet::BindFields() {
    // With no fields, one data field per definition is created and flagged default, so closing
    // removes them again.
    if (FFields.empty()) {
        for (const TFieldDef& def : FFieldDefs)
            FFields.push_back(std::make_unique<TField>(*this, def, fkData));
        FDefaultFields = true;
    }
    // Slots after the definitions go to fields of other kinds. Example: 3 definitions and two such
    // fields give slots 3 and 4, and each record is resized to 5 values.
    int extra = FFieldDefs.Count();
    for (auto& field : FFields) {
        switch (field->FieldKind()) {
        case fkData: {
            int index = FFieldDefs.IndexOf(field->FieldName());
            if (index < 0)
                DatabaseError(u"Field " + dbtext::Quoted(field->FieldName()) + u" not found");
            field->FSlot = index;
            break;
        }
        case fkLookup:
        case fkAggregate:
            field->FSlot = -1;
            break;
        default:
            field->FSlot = extra++;
            break;
        }
    }
    // Rows loaded before the fields existed get the slots of their own
    // values.
    for (auto& record : FRecords)
        record->Values.resize(static_cast<size_t>(extra), Variant::Null());
    // The slot layout of every record may have changed, so the version moves on and any column
    // snapshot of the old version is dropped on its next use.
    ++FDataVersion;
}

int TDataSet::SlotCount() const {
    // Definitions count even when no field uses them, so the result is at least
    // FFieldDefs.Count().
    int slots = FFieldDefs.Count();
    for (const auto& field : FFields)
        if (field->FSlot >= slots)
            slots = field->FSlot + 1;
    return slots;
}

void TDataSet::AddLoadedRecord(std::vector<Variant> values) {
    auto record = std::make_unique<TRecord>();
    record->Values = std::move(values);
    // Ids grow with every loaded row; FById is kept in step only while FByIdValid is set.
    record->Id = FNextId++;
    if (FByIdValid)
        FById.emplace(record->Id, record.get());
    FRecords.push_back(std::move(record));
    ++FDataVersion;
}

void TDataSet::Refresh() {
    CheckActive();
    CheckBrowseMode();
    DoEvent(TDataSetEvent::BeforeRefresh);
    // Rows get new ids on reopen, so the position is kept by number.
    int recNo = RecNo();
    CloseCursor();
    OpenCursor();
    if (recNo > 0 && recNo <= RecordCount())
        SetRecNo(recNo);
    DoEvent(TDataSetEvent::AfterRefresh);
}

// --- field values ------------------------------------------------------------------

Variant TDataSet::LookupValue(const TField& field) const {
    const TField::TLookup& lookup = field.Lookup();
    if (lookup.DataSet == nullptr || !lookup.DataSet->Active())
        return Variant::Null();
    std::vector<Variant> keys;
    for (const String& name : dbtext::SplitNames(lookup.KeyFields))
        keys.push_back(FieldByName(name).Value());
    // Any Null or empty key makes the result Null without querying the lookup dataset.
    for (const Variant& key : keys)
        if (key.IsNullOrEmpty())
            return Variant::Null();
    return lookup.DataSet->Lookup(lookup.LookupKeyFields, keys, lookup.ResultField);
}

Variant TDataSet::GetFieldValue(const TField& field) const {
    if (&field.DataSet() != this)
        DatabaseError(u"Field " + dbtext::Quoted(field.FieldName()) +
                      u" belongs to another dataset");
    // A closed or opening dataset reads as Null for every field.
    if (!Active() || FState == dsOpening)
        return Variant::Null();
    if (field.FieldKind() == fkLookup)
        return LookupValue(field);
    if (field.FSlot < 0)
        return Variant::Null();
    // When an edit buffer exists its values are read instead of the stored record's.
    const TRecord* record = FBuffer ? FBuffer.get() : CurrentRecord();
    // A record with fewer values than the field's slot reads as Null rather than failing.
    if (record == nullptr || static_cast<size_t>(field.FSlot) >= record->Values.size())
        return Variant::Null();
    return record->Values[static_cast<size_t>(field.FSlot)];
}

void TDataSet::SetFieldValue(TField& field, const Variant& value) {
    if (&field.DataSet() != this)
        DatabaseError(u"Field " + dbtext::Quoted(field.FieldName()) +
                      u" belongs to another dataset");
    if (!field.CanModify())
        DatabaseError(u"Field " + dbtext::Quoted(field.FieldName()) + u" cannot be modified");
    if (FState != dsEdit && FState != dsInsert)
        DatabaseError(u"Dataset not in edit or insert mode");
    // The field converts the value first; if conversion throws, the buffer and FModified stay
    // unchanged.
    Variant converted = field.Convert(value);
    FBuffer->Values[static_cast<size_t>(field.FSlot)] = std::move(converted);
    FModified = true;
}

// --- events ------------------------------------------------------------------------

void TDataSet::SetEvent(TDataSetEvent event, TDataSetNotifyEvent handler) {
    // FEvents is indexed by the event's enum value, one handler per event.
    FEvents[static_cast<size_t>(event)] = std::move(handler);
}

const TDataSetNotifyEvent& TDataSet::GetEvent(TDataSetEvent event) const {
    return FEvents[static_cast<size_t>(event)];
}

void TDataSet::DoEvent(TDataSetEvent event) {
    // An unset handler is skipped; an exception from a handler propagates out of the operation
    // that raised the event.
    if (const auto& handler = FEvents[static_cast<size_t>(event)])
        handler(*this);
}

} // namespace tesvora
