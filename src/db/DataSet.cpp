/*
 * Keeps a dataset's rows in memory: FRecords holds the records in storage order, each with an id
 * from FNextId that serves as its bookmark, and fields read their values from slots of each
 * record's Values. Navigation walks FRecords through NextAccepted, which skips rows that
 * RecordAccepted rejects, so FCurrent is a storage index while RecNo counts accepted rows. Editing
 * works on a copy or a blank record in FBuffer: Post hands it to InternalPost, Cancel drops it,
 * and Delete goes through InternalDelete. OpenCursor and CloseCursor wrap InternalOpen and
 * InternalClose and reset the cursor state. Events run through DoEvent, with one handler kept per
 * event.
 */
#include "db/DataSet.h"

#include "db/DataSetText.h"

namespace tesvora {

namespace {

// With loPartialKey only the first want.size() characters are compared, so "Smithers" matches
// "Smi" but "Sm" does not; the case option applies in either mode.
bool TextMatches(const String& have, const String& want, TLocateOptions options) {
    if (options & loPartialKey) {
        if (have.size() < want.size())
            return false;
        StringView head = StringView(have).substr(0, want.size());
        return (options & loCaseInsensitive) ? dbtext::SameText(head, want) : head == want;
    }
    return (options & loCaseInsensitive) ? dbtext::SameText(have, want) : have == want;
}
} // namespace

TDataSet::TDataSet() = default;
TDataSet::~TDataSet() {
    // Owned components (a client dataset, lookup queries) may still use the
    // fields and records while they go.
    DestroyComponents();
}

// Always throws; when the dataset has a name, it prefixes the message, as in "Orders: Record not
// found".
void TDataSet::DatabaseError(StringView message) const {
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

// A field that already exists under the name (compared without case) is returned even on an open
// dataset; only creating a new field requires the dataset to be closed.
TField& TDataSet::CreateField(const TFieldDef& def, TFieldKind kind) {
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
    // AfterScroll fires on open only when there is a row to show.
    if (value == Active())
        return;
    if (value) {
        DoEvent(TDataSetEvent::BeforeOpen);
        OpenCursor();
        DoEvent(TDataSetEvent::AfterOpen);
        if (!IsEmpty())
            DoEvent(TDataSetEvent::AfterScroll);
    } else {
        DoEvent(TDataSetEvent::BeforeClose);
        CloseCursor();
        DoEvent(TDataSetEvent::AfterClose);
    }
}

// On any failure the open is rolled back: the cursor is closed, records and default fields are
// dropped, slots are unbound, the state returns to inactive, and the error is rethrown. On success
// the cursor is on the first accepted row, with Eof set only when there is none.
void TDataSet::OpenCursor() {
    FState = dsOpening;
    try {
        FRecords.clear();
        InternalOpen();
        BindFields();
    } catch (...) {
        try {
            InternalClose();
        } catch (...) {
            // The open's own error is the one to report.
        }
        // Default fields were made from the definitions by BindFields, so they go; persistent
        // fields stay but lose their slots.
        FRecords.clear();
        if (FDefaultFields)
            FFields.clear(), FDefaultFields = false;
        for (auto& field : FFields)
            field->FSlot = -1;
        FState = dsInactive;
        throw;
    }
    FState = dsBrowse;
    FModified = false;
    FCurrent = NextAccepted(-1, 1);
    FBof = true;
    FEof = FCurrent < 0;
}

// If InternalClose throws, the records are still cleared and the state is still inactive, but
// fields keep their slots and the cursor flags are left as they were.
void TDataSet::CloseCursor() {
    FBuffer.reset();
    FModified = false;
    try {
        InternalClose();
    } catch (...) {
        FState = dsInactive;
        FRecords.clear();
        throw;
    }
    FState = dsInactive;
    FRecords.clear();
    FCurrent = -1;
    FBof = FEof = true;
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

// A data field's slot is its definition index; lookup and aggregate fields get no slot; fields of
// any other kind get slots after the definitions. With 3 definitions and two such fields, they get
// slots 3 and 4, and each record is resized to 5.
void TDataSet::BindFields() {
    if (FFields.empty()) {
        for (const TFieldDef& def : FFieldDefs)
            FFields.push_back(std::make_unique<TField>(*this, def, fkData));
        FDefaultFields = true;
    }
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
}

// Answers the larger of the definition count and the highest bound slot plus one, which is the
// same as BindFields' final extra.
int TDataSet::SlotCount() const {
    int slots = FFieldDefs.Count();
    for (const auto& field : FFields)
        if (field->FSlot >= slots)
            slots = field->FSlot + 1;
    return slots;
}

// Each loaded row takes the next id from FNextId, which becomes its bookmark.
void TDataSet::AddLoadedRecord(std::vector<Variant> values) {
    auto record = std::make_unique<TRecord>();
    record->Values = std::move(values);
    record->Id = FNextId++;
    FRecords.push_back(std::move(record));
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

// --- navigation -----------------------------------------------------------------

bool TDataSet::RecordAccepted(const TRecord& /*record*/) const {
    return true;
}

// `from` itself is excluded: (-1, 1) finds the first accepted row, (size, -1) finds the last, and
// -1 means none.
int TDataSet::NextAccepted(int from, int step) const {
    for (int i = from + step; i >= 0 && i < static_cast<int>(FRecords.size()); i += step)
        if (RecordAccepted(*FRecords[static_cast<size_t>(i)]))
            return i;
    return -1;
}

bool TDataSet::IsEmpty() const {
    return !Active() || NextAccepted(-1, 1) < 0;
}

int TDataSet::RecordCount() const {
    if (!Active())
        return 0;
    int count = 0;
    for (const auto& record : FRecords)
        if (RecordAccepted(*record))
            ++count;
    return count;
}

// A 1-based count of accepted rows up to the current one: with row 1 rejected and the current
// index at 3, the answer is 3; while inserting the answer is -1.
int TDataSet::RecNo() const {
    if (!Active() || FCurrent < 0 || FState == dsInsert)
        return -1;
    int n = 0;
    for (int i = 0; i <= FCurrent; ++i)
        if (RecordAccepted(*FRecords[static_cast<size_t>(i)]))
            ++n;
    return n;
}

void TDataSet::MoveTo(int index) {
    FCurrent = index;
}

void TDataSet::First() {
    CheckActive();
    CheckBrowseMode();
    DoEvent(TDataSetEvent::BeforeScroll);
    MoveTo(NextAccepted(-1, 1));
    FBof = true;
    FEof = FCurrent < 0;
    DoEvent(TDataSetEvent::AfterScroll);
}

void TDataSet::Last() {
    CheckActive();
    CheckBrowseMode();
    DoEvent(TDataSetEvent::BeforeScroll);
    MoveTo(NextAccepted(static_cast<int>(FRecords.size()), -1));
    FEof = true;
    FBof = FCurrent < 0;
    DoEvent(TDataSetEvent::AfterScroll);
}

// Steps one accepted row at a time and stops at an end, setting Eof or Bof there. The answer is
// the signed count actually moved: distance 5 with two rows left answers 2 with Eof set. With no
// current row, nothing moves, and a distance of 0 only fires the scroll events.
int TDataSet::MoveBy(int distance) {
    CheckActive();
    CheckBrowseMode();
    DoEvent(TDataSetEvent::BeforeScroll);
    int moved = 0;
    const int step = distance > 0 ? 1 : -1;
    if (distance != 0) {
        FBof = FEof = false;
        while (moved != distance) {
            int next = FCurrent < 0 ? -1 : NextAccepted(FCurrent, step);
            if (next < 0) {
                (step > 0 ? FEof : FBof) = true;
                break;
            }
            MoveTo(next);
            moved += step;
        }
        // No current row means the dataset is empty, so both flags are set.
        if (FCurrent < 0)
            FBof = FEof = true;
    }
    DoEvent(TDataSetEvent::AfterScroll);
    return moved;
}

// Counts accepted rows from 1; a number out of range throws before any scroll event fires.
void TDataSet::SetRecNo(int recNo) {
    CheckActive();
    CheckBrowseMode();
    int index = -1;
    for (int i = NextAccepted(-1, 1), n = 1; i >= 0; i = NextAccepted(i, 1), ++n)
        if (n == recNo) {
            index = i;
            break;
        }
    if (index < 0)
        throw ERangeError(u"Record number " + Ascii(std::to_string(recNo)) + u" out of range (" +
                          Ascii(std::to_string(RecordCount())) + u" records)");
    DoEvent(TDataSetEvent::BeforeScroll);
    MoveTo(index);
    FBof = FEof = false;
    DoEvent(TDataSetEvent::AfterScroll);
}

// Answers 0 when there is no current row or while inserting; BookmarkValid treats 0 as invalid.
TBookmark TDataSet::GetBookmark() const {
    if (!Active() || FCurrent < 0 || FState == dsInsert)
        return 0;
    return FRecords[static_cast<size_t>(FCurrent)]->Id;
}

// The bookmark of a row that is now filtered out counts as invalid.
bool TDataSet::BookmarkValid(TBookmark bookmark) const {
    if (!Active() || bookmark == 0)
        return false;
    for (const auto& record : FRecords)
        if (record->Id == bookmark)
            return RecordAccepted(*record);
    return false;
}

void TDataSet::GotoBookmark(TBookmark bookmark) {
    CheckActive();
    CheckBrowseMode();
    for (size_t i = 0; i < FRecords.size(); ++i)
        if (FRecords[i]->Id == bookmark && RecordAccepted(*FRecords[i])) {
            DoEvent(TDataSetEvent::BeforeScroll);
            MoveTo(static_cast<int>(i));
            FBof = FEof = false;
            DoEvent(TDataSetEvent::AfterScroll);
            return;
        }
    DatabaseError(u"Record not found");
}

// Unknown names fail in FieldByName; an empty list, or a count that differs from the number of
// values, fails here.
std::vector<TField*> TDataSet::KeyFieldsOf(StringView keyFields, size_t valueCount) const {
    std::vector<TField*> keys;
    for (const String& name : dbtext::SplitNames(keyFields))
        keys.push_back(&FieldByName(name));
    if (keys.empty() || keys.size() != valueCount)
        DatabaseError(u"Locate: " + Ascii(std::to_string(keys.size())) + u" key fields but " +
                      Ascii(std::to_string(valueCount)) + u" values");
    return keys;
}

// Answers a storage index. Null matches only Null; two strings go through TextMatches with the
// options; any other pair is compared with ==, so the options affect text only.
int TDataSet::FindRecord(const std::vector<TField*>& keys, const std::vector<Variant>& values,
                         TLocateOptions options) const {
    // Search values in the form the fields store, so 1 finds "1" and 1.0.
    std::vector<Variant> wanted;
    for (size_t k = 0; k < keys.size(); ++k) {
        try {
            wanted.push_back(keys[k]->Convert(values[k]));
        } catch (const Exception&) {
            return -1; // a value the field cannot hold matches no record
        }
    }
    for (int i = NextAccepted(-1, 1); i >= 0; i = NextAccepted(i, 1)) {
        const TRecord& record = *FRecords[static_cast<size_t>(i)];
        bool match = true;
        for (size_t k = 0; k < keys.size() && match; ++k) {
            const TField& key = *keys[k];
            Variant have =
                key.FSlot >= 0 ? record.Values[static_cast<size_t>(key.FSlot)] : Variant::Null();
            if (have.IsNullOrEmpty() || wanted[k].IsNullOrEmpty())
                match = have.IsNullOrEmpty() && wanted[k].IsNullOrEmpty();
            else if (have.Type() == TVarType::String && wanted[k].Type() == TVarType::String)
                match = TextMatches(have.AsString(), wanted[k].AsString(), options);
            else
                match = have == wanted[k];
        }
        if (match)
            return i;
    }
    return -1;
}

bool TDataSet::Locate(StringView keyFields, const std::vector<Variant>& values,
                      TLocateOptions options) {
    CheckActive();
    CheckBrowseMode();
    int index = FindRecord(KeyFieldsOf(keyFields, values.size()), values, options);
    if (index < 0)
        return false;
    DoEvent(TDataSetEvent::BeforeScroll);
    MoveTo(index);
    FBof = FEof = false;
    DoEvent(TDataSetEvent::AfterScroll);
    return true;
}

// Does not move the cursor and matches exactly (options 0); answers Null when the dataset is
// closed, no row matches, or the result field has no slot.
Variant TDataSet::Lookup(StringView keyFields, const std::vector<Variant>& values,
                         StringView resultField) const {
    if (!Active())
        return Variant::Null();
    const TField& result = FieldByName(resultField);
    int index = FindRecord(KeyFieldsOf(keyFields, values.size()), values, 0);
    if (index < 0 || result.FSlot < 0)
        return Variant::Null();
    return FRecords[static_cast<size_t>(index)]->Values[static_cast<size_t>(result.FSlot)];
}

// --- field values ------------------------------------------------------------------

Variant TDataSet::LookupValue(const TField& field) const {
    // Key values are read from this dataset's fields in KeyFields order; any Null key answers Null
    // without searching.
    const TField::TLookup& lookup = field.Lookup();
    if (lookup.DataSet == nullptr || !lookup.DataSet->Active())
        return Variant::Null();
    std::vector<Variant> keys;
    for (const String& name : dbtext::SplitNames(lookup.KeyFields))
        keys.push_back(FieldByName(name).Value());
    for (const Variant& key : keys)
        if (key.IsNullOrEmpty())
            return Variant::Null();
    return lookup.DataSet->Lookup(lookup.LookupKeyFields, keys, lookup.ResultField);
}

// Reads FBuffer while editing or inserting, and otherwise the current record; answers Null while
// opening, with no row, or for a slot past the end of the record.
Variant TDataSet::GetFieldValue(const TField& field) const {
    if (&field.DataSet() != this)
        DatabaseError(u"Field " + dbtext::Quoted(field.FieldName()) +
                      u" belongs to another dataset");
    if (!Active() || FState == dsOpening)
        return Variant::Null();
    if (field.FieldKind() == fkLookup)
        return LookupValue(field);
    if (field.FSlot < 0)
        return Variant::Null();
    const TRecord* record = FBuffer         ? FBuffer.get()
                            : FCurrent >= 0 ? FRecords[static_cast<size_t>(FCurrent)].get()
                                            : nullptr;
    if (record == nullptr || static_cast<size_t>(field.FSlot) >= record->Values.size())
        return Variant::Null();
    return record->Values[static_cast<size_t>(field.FSlot)];
}

// Only the buffer changes, and the record itself changes at Post; if Convert throws, the buffer
// and FModified are left untouched.
void TDataSet::SetFieldValue(TField& field, const Variant& value) {
    if (&field.DataSet() != this)
        DatabaseError(u"Field " + dbtext::Quoted(field.FieldName()) +
                      u" belongs to another dataset");
    if (!field.CanModify())
        DatabaseError(u"Field " + dbtext::Quoted(field.FieldName()) + u" cannot be modified");
    if (FState != dsEdit && FState != dsInsert)
        DatabaseError(u"Dataset not in edit or insert mode");
    Variant converted = field.Convert(value);
    FBuffer->Values[static_cast<size_t>(field.FSlot)] = std::move(converted);
    FModified = true;
}

// --- editing -----------------------------------------------------------------------

void TDataSet::CheckBrowseMode() {
    // Any pending edit ends here: it is posted if modified and cancelled otherwise, so navigation
    // commits changes implicitly.
    CheckActive();
    if (FState == dsEdit || FState == dsInsert) {
        if (FModified)
            Post();
        else
            Cancel();
    }
}

// The buffer is a copy of the current record, Id included, padded to SlotCount so that slots bound
// after loading exist.
void TDataSet::Edit() {
    CheckActive();
    if (FState == dsEdit || FState == dsInsert)
        return;
    if (!CanModify())
        DatabaseError(u"Cannot modify a read-only dataset");
    if (FCurrent < 0) {
        // Editing an empty dataset starts a new record, as users expect.
        Insert();
        return;
    }
    DoEvent(TDataSetEvent::BeforeEdit);
    FBuffer = std::make_unique<TRecord>(*FRecords[static_cast<size_t>(FCurrent)]);
    FBuffer->Values.resize(static_cast<size_t>(SlotCount()), Variant::Null());
    FState = dsEdit;
    FModified = false;
    DoEvent(TDataSetEvent::AfterEdit);
}

void TDataSet::StartInsert(bool append) {
    CheckActive();
    CheckBrowseMode();
    if (!CanModify())
        DatabaseError(u"Cannot modify a read-only dataset");
    DoEvent(TDataSetEvent::BeforeInsert);
    DoEvent(TDataSetEvent::BeforeScroll);
    FBuffer = std::make_unique<TRecord>();
    FBuffer->Values.assign(static_cast<size_t>(SlotCount()), Variant::Null());
    // Insert places the new row at the current index and Append places it at the end: with 5
    // records and index 2 current, the new row goes to 2 and the old row 2 moves to 3.
    FInsertPosition = append || FCurrent < 0 ? static_cast<int>(FRecords.size()) : FCurrent;
    FState = dsInsert;
    FModified = false;
    // Values set by a NewRecord handler don't count as modifications, since FModified is reset
    // afterwards; if the handler throws, the insert falls back to browse.
    try {
        DoEvent(TDataSetEvent::NewRecord);
    } catch (...) {
        FBuffer.reset();
        FState = dsBrowse;
        throw;
    }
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

// Only data fields bound to a slot are checked.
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
    // If BeforePost or the required check throws, the dataset stays in edit or insert mode with
    // its buffer intact.
    CheckRequired();
    const bool inserting = FState == dsInsert;
    InternalPost(*FBuffer, inserting, inserting ? FInsertPosition : FCurrent);
    FBuffer.reset();
    FState = dsBrowse;
    FModified = false;
    FBof = FEof = false;
    DoEvent(TDataSetEvent::AfterPost);
}

// An insert gets a new id at `position`; an edit moves the buffer over the record, and the copied
// Id keeps the bookmark unchanged.
void TDataSet::InternalPost(TRecord& buffer, bool inserting, int position) {
    if (inserting) {
        auto record = std::make_unique<TRecord>(std::move(buffer));
        record->Id = FNextId++;
        FRecords.insert(FRecords.begin() + position, std::move(record));
    } else {
        *FRecords[static_cast<size_t>(position)] = std::move(buffer);
    }
    FCurrent = position;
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
    // StartInsert had scrolled to the new row, so leaving it is a scroll too.
    if (inserting)
        DoEvent(TDataSetEvent::AfterScroll);
}

void TDataSet::Delete() {
    CheckActive();
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    if (FCurrent < 0)
        DatabaseError(u"Cannot perform this operation on an empty dataset");
    if (!CanModify())
        DatabaseError(u"Cannot modify a read-only dataset");
    if (FState == dsEdit)
        Cancel();
    DoEvent(TDataSetEvent::BeforeDelete);
    DoEvent(TDataSetEvent::BeforeScroll);
    const int position = FCurrent;
    InternalDelete(position);
    // The record after the deleted one becomes current, else the one before.
    int next = NextAccepted(position - 1, 1);
    if (next < 0)
        next = NextAccepted(position, -1);
    MoveTo(next);
    FBof = FCurrent < 0;
    FEof = FCurrent < 0;
    DoEvent(TDataSetEvent::AfterDelete);
    DoEvent(TDataSetEvent::AfterScroll);
}

void TDataSet::InternalDelete(int position) {
    FRecords.erase(FRecords.begin() + position);
}

// --- events ------------------------------------------------------------------------

void TDataSet::SetEvent(TDataSetEvent event, TDataSetNotifyEvent handler) {
    // Handlers are stored by the event's enum value, one per event.
    FEvents[static_cast<size_t>(event)] = std::move(handler);
}

const TDataSetNotifyEvent& TDataSet::GetEvent(TDataSetEvent event) const {
    return FEvents[static_cast<size_t>(event)];
}

// An empty handler is skipped; a handler's exception propagates and aborts the calling operation
// at that point.
void TDataSet::DoEvent(TDataSetEvent event) {
    if (const auto& handler = FEvents[static_cast<size_t>(event)])
        handler(*this);
}

} // namespace tesvora
