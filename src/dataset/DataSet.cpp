#include "dataset/DataSet.h"

#include <algorithm>

#include "dataset/DataSetText.h"

namespace tesvora {

const Variant& SlotValue(const TRecord& record, int slot) {
    static const Variant null = Variant::Null();
    return slot >= 0 && static_cast<size_t>(slot) < record.Values.size()
               ? record.Values[static_cast<size_t>(slot)]
               : null;
}

namespace {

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

void TDataSet::OpenCursor() {
    FState = dsOpening;
    try {
        ClearRecords();
        InternalOpen();
        BindFields();
        PrepareView();
    } catch (...) {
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
    FCurrent = -1;
    RebuildView();
    FBof = true;
    FEof = FCurrent < 0;
}

void TDataSet::CloseCursor() {
    FBuffer.reset();
    FModified = false;
    try {
        InternalClose();
    } catch (...) {
        FState = dsInactive;
        ClearRecords();
        throw;
    }
    FState = dsInactive;
    ClearRecords();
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
    ++FDataVersion;
}

int TDataSet::SlotCount() const {
    int slots = FFieldDefs.Count();
    for (const auto& field : FFields)
        if (field->FSlot >= slots)
            slots = field->FSlot + 1;
    return slots;
}

void TDataSet::AddLoadedRecord(std::vector<Variant> values) {
    auto record = std::make_unique<TRecord>();
    record->Values = std::move(values);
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

// --- the view ------------------------------------------------------------------

bool TDataSet::RecordAccepted(const TRecord& /*record*/) const {
    return true;
}

bool TDataSet::RecordBefore(const TRecord& /*a*/, const TRecord& /*b*/) const {
    return false;
}

TRecord* TDataSet::CurrentRecord() const {
    return FCurrent >= 0 && FCurrent < static_cast<int>(FView.size())
               ? FView[static_cast<size_t>(FCurrent)]
               : nullptr;
}

void TDataSet::SelectRecords(std::vector<TRecord*>& accepted) const {
    for (const auto& record : FRecords)
        if (RecordAccepted(*record))
            accepted.push_back(record.get());
}

void TDataSet::MarkVisible(const std::vector<TRecord*>& before,
                           const std::vector<TRecord*>& after) {
    for (TRecord* record : before)
        record->Visible = false;
    for (TRecord* record : after)
        record->Visible = true;
}

void TDataSet::RebuildView() {
    TRecord* current = CurrentRecord();
    // The old view stays until MarkVisible has its records.
    FPreviousView.swap(FView);
    FView.clear();
    FView.reserve(FRecords.size());
    SelectRecords(FView);
    MarkVisible(FPreviousView, FView);
    FPreviousView.clear();
    if (OrderedView())
        std::stable_sort(FView.begin(), FView.end(), [this](const TRecord* a, const TRecord* b) {
            return RecordBefore(*a, *b);
        });
    FCurrent = current != nullptr ? ViewIndexOf(*current) : -1;
    if (FCurrent < 0) {
        FCurrent = FView.empty() ? -1 : 0;
        FBof = true;
        FEof = FView.empty();
    }
}

TRecord* TDataSet::FindRecordById(TBookmark id) const {
    if (id == 0)
        return nullptr;
    if (!FByIdValid) {
        FById.clear();
        FById.reserve(FRecords.size());
        for (const auto& record : FRecords)
            FById.emplace(record->Id, record.get());
        FByIdValid = true;
    }
    auto found = FById.find(id);
    return found != FById.end() ? found->second : nullptr;
}

void TDataSet::ClearRecords() {
    ++FDataVersion;
    FRecords.clear();
    FView.clear();
    FById.clear();
    FByIdValid = false;
    FCurrent = -1;
    FBof = FEof = true;
}

std::vector<std::unique_ptr<TRecord>> TDataSet::TakeRecords() {
    std::vector<std::unique_ptr<TRecord>> records = std::move(FRecords);
    ClearRecords();
    for (auto& record : records)
        record->Visible = false;
    return records;
}

void TDataSet::AdoptRecords(std::vector<std::unique_ptr<TRecord>> records) {
    if (records.empty())
        return;
    FRecords.reserve(FRecords.size() + records.size());
    for (auto& record : records) {
        FNextId = std::max(FNextId, record->Id + 1);
        record->Visible = false;
        FRecords.push_back(std::move(record));
    }
    FById.clear();
    FByIdValid = false;
    ++FDataVersion;
    if (FState != dsInactive && FState != dsOpening)
        RebuildView();
}

int TDataSet::ViewIndexOf(const TRecord& record) const {
    if (!record.Visible)
        return -1;
    if (OrderedView()) {
        // Equal keys sit together: search only among them.
        auto [first, last] = std::equal_range(
            FView.begin(), FView.end(), &record,
            [this](const TRecord* a, const TRecord* b) { return RecordBefore(*a, *b); });
        for (auto it = first; it != last; ++it)
            if (*it == &record)
                return static_cast<int>(it - FView.begin());
    }
    for (size_t i = 0; i < FView.size(); ++i)
        if (FView[i] == &record)
            return static_cast<int>(i);
    return -1;
}

int TDataSet::ViewPlaceInStorageOrder(const TRecord& record) const {
    // The view is a subsequence of storage: count the visible records that
    // are stored before this one.
    size_t v = 0;
    for (const auto& stored : FRecords) {
        if (stored.get() == &record)
            break;
        if (v < FView.size() && FView[v] == stored.get())
            ++v;
    }
    return static_cast<int>(v);
}

int TDataSet::ViewPlaceFor(const TRecord& record, int hint) const {
    if (OrderedView())
        return static_cast<int>(std::upper_bound(FView.begin(), FView.end(), &record,
                                                 [this](const TRecord* a, const TRecord* b) {
                                                     return RecordBefore(*a, *b);
                                                 }) -
                                FView.begin());
    return hint >= 0 ? hint : ViewPlaceInStorageOrder(record);
}

void TDataSet::PlaceInView(TRecord& record, int hint) {
    if (!RecordAccepted(record))
        return;
    const int at = ViewPlaceFor(record, hint);
    FView.insert(FView.begin() + at, &record);
    record.Visible = true;
    if (FCurrent >= at)
        ++FCurrent;
}

void TDataSet::RemoveFromView(int index) {
    FView[static_cast<size_t>(index)]->Visible = false;
    FView.erase(FView.begin() + index);
    if (FCurrent > index)
        --FCurrent;
    else if (FCurrent == index) {
        // The next visible record takes the place, else the one before.
        if (FCurrent >= static_cast<int>(FView.size()))
            FCurrent = static_cast<int>(FView.size()) - 1;
        FBof = FCurrent < 0;
        FEof = FCurrent < 0;
    }
}

std::unique_ptr<TRecord> TDataSet::DetachRecord(const TRecord& record, int& storageIndex) {
    storageIndex = -1;
    for (size_t i = 0; i < FRecords.size(); ++i)
        if (FRecords[i].get() == &record) {
            storageIndex = static_cast<int>(i);
            break;
        }
    if (storageIndex < 0)
        return nullptr;
    int viewIndex = ViewIndexOf(record);
    if (viewIndex >= 0)
        RemoveFromView(viewIndex);
    std::unique_ptr<TRecord> detached = std::move(FRecords[static_cast<size_t>(storageIndex)]);
    FRecords.erase(FRecords.begin() + storageIndex);
    ++FDataVersion;
    if (FByIdValid)
        FById.erase(detached->Id);
    return detached;
}

TRecord& TDataSet::AttachRecord(std::unique_ptr<TRecord> record, int storageIndex) {
    const int size = static_cast<int>(FRecords.size());
    const int at = storageIndex < 0 || storageIndex > size ? size : storageIndex;
    TRecord& stored = **FRecords.insert(FRecords.begin() + at, std::move(record));
    stored.Visible = false;
    ++FDataVersion;
    if (FByIdValid)
        FById.emplace(stored.Id, &stored);
    PlaceInView(stored, -1);
    if (FCurrent < 0 && !FView.empty()) {
        FCurrent = 0;
        FBof = FEof = false;
    }
    return stored;
}

void TDataSet::RecordChanged(TRecord& record) {
    ++FDataVersion;
    const bool accepted = RecordAccepted(record);
    // In storage order a record that stays visible keeps its place.
    if (!OrderedView() && accepted == record.Visible && accepted)
        return;
    const bool wasCurrent = CurrentRecord() == &record;
    // Searched by scan: with changed sort values an ordered search would
    // look in the wrong place.
    int index = -1;
    for (size_t i = 0; record.Visible && i < FView.size() && index < 0; ++i)
        if (FView[i] == &record)
            index = static_cast<int>(i);
    int hint = -1;
    if (index >= 0) {
        hint = index;
        FView.erase(FView.begin() + index);
        if (FCurrent > index)
            --FCurrent;
    }
    record.Visible = false;
    if (!accepted) {
        if (wasCurrent) {
            FCurrent = std::min(index, static_cast<int>(FView.size()) - 1);
            FBof = FEof = FCurrent < 0;
        }
        return;
    }
    const int at = ViewPlaceFor(record, hint);
    FView.insert(FView.begin() + at, &record);
    record.Visible = true;
    if (wasCurrent)
        FCurrent = at;
    else if (FCurrent >= at)
        ++FCurrent;
    if (FCurrent < 0) {
        FCurrent = 0;
        FBof = FEof = false;
    }
}

void TDataSet::SetCurrentIndex(int index) {
    if (index < 0 || index >= static_cast<int>(FView.size()))
        return;
    FCurrent = index;
    FBof = FEof = false;
}

// --- navigation -----------------------------------------------------------------

bool TDataSet::IsEmpty() const {
    return !Active() || FView.empty();
}

int TDataSet::RecordCount() const {
    return Active() ? static_cast<int>(FView.size()) : 0;
}

int TDataSet::RecNo() const {
    if (!Active() || FCurrent < 0 || FState == dsInsert)
        return -1;
    return FCurrent + 1;
}

void TDataSet::MoveTo(int index) {
    FCurrent = index;
}

void TDataSet::First() {
    CheckActive();
    CheckBrowseMode();
    DoEvent(TDataSetEvent::BeforeScroll);
    MoveTo(FView.empty() ? -1 : 0);
    FBof = true;
    FEof = FCurrent < 0;
    DoEvent(TDataSetEvent::AfterScroll);
}

void TDataSet::Last() {
    CheckActive();
    CheckBrowseMode();
    DoEvent(TDataSetEvent::BeforeScroll);
    MoveTo(static_cast<int>(FView.size()) - 1);
    FEof = true;
    FBof = FCurrent < 0;
    DoEvent(TDataSetEvent::AfterScroll);
}

int TDataSet::MoveBy(int distance) {
    CheckActive();
    CheckBrowseMode();
    DoEvent(TDataSetEvent::BeforeScroll);
    int moved = 0;
    if (distance != 0) {
        FBof = FEof = false;
        const int count = static_cast<int>(FView.size());
        if (FCurrent < 0) {
            FBof = FEof = true;
        } else {
            int target = FCurrent + distance;
            if (target >= count) {
                target = count - 1;
                FEof = true;
            } else if (target < 0) {
                target = 0;
                FBof = true;
            }
            moved = target - FCurrent;
            MoveTo(target);
        }
    }
    DoEvent(TDataSetEvent::AfterScroll);
    return moved;
}

void TDataSet::SetRecNo(int recNo) {
    CheckActive();
    CheckBrowseMode();
    if (recNo < 1 || recNo > static_cast<int>(FView.size()))
        throw ERangeError(u"Record number " + Ascii(std::to_string(recNo)) + u" out of range (" +
                          Ascii(std::to_string(RecordCount())) + u" records)");
    DoEvent(TDataSetEvent::BeforeScroll);
    MoveTo(recNo - 1);
    FBof = FEof = false;
    DoEvent(TDataSetEvent::AfterScroll);
}

TBookmark TDataSet::GetBookmark() const {
    if (!Active() || FState == dsInsert)
        return 0;
    const TRecord* record = CurrentRecord();
    return record != nullptr ? record->Id : 0;
}

bool TDataSet::BookmarkValid(TBookmark bookmark) const {
    if (!Active())
        return false;
    const TRecord* record = FindRecordById(bookmark);
    return record != nullptr && ViewIndexOf(*record) >= 0;
}

void TDataSet::GotoBookmark(TBookmark bookmark) {
    CheckActive();
    CheckBrowseMode();
    const TRecord* record = FindRecordById(bookmark);
    const int index = record != nullptr ? ViewIndexOf(*record) : -1;
    if (index < 0)
        DatabaseError(u"Record not found");
    DoEvent(TDataSetEvent::BeforeScroll);
    MoveTo(index);
    FBof = FEof = false;
    DoEvent(TDataSetEvent::AfterScroll);
}

std::vector<TField*> TDataSet::KeyFieldsOf(StringView keyFields, size_t valueCount) const {
    std::vector<TField*> keys;
    for (const String& name : dbtext::SplitNames(keyFields))
        keys.push_back(&FieldByName(name));
    if (keys.empty() || keys.size() != valueCount)
        DatabaseError(u"Locate: " + Ascii(std::to_string(keys.size())) + u" key fields but " +
                      Ascii(std::to_string(valueCount)) + u" values");
    return keys;
}

bool TDataSet::ValueMatches(const Variant& have, const Variant& want, TLocateOptions options) {
    if (const int32_t* number = have.GetIf<int32_t>(); number && want.GetIf<int32_t>())
        return *number == *want.GetIf<int32_t>();
    if (have.IsNullOrEmpty() || want.IsNullOrEmpty())
        return have.IsNullOrEmpty() && want.IsNullOrEmpty();
    if (const String* text = have.GetIf<String>(); text && want.GetIf<String>())
        return TextMatches(*text, *want.GetIf<String>(), options);
    return have == want;
}

bool TDataSet::KeysMatch(const TRecord& record, const std::vector<TField*>& keys,
                         const std::vector<Variant>& wanted, TLocateOptions options) {
    for (size_t k = 0; k < keys.size(); ++k) {
        if (!ValueMatches(SlotValue(record, keys[k]->FSlot), wanted[k], options))
            return false;
    }
    return true;
}

int TDataSet::FindRecord(const std::vector<TField*>& keys, const std::vector<Variant>& wanted,
                         TLocateOptions options) const {
    for (size_t i = 0; i < FView.size(); ++i)
        if (KeysMatch(*FView[i], keys, wanted, options))
            return static_cast<int>(i);
    return -1;
}

int TDataSet::FindConverted(const std::vector<TField*>& keys, const std::vector<Variant>& values,
                            TLocateOptions options) const {
    // Search values in the form the fields store, so 1 finds "1" and 1.0.
    std::vector<Variant> wanted;
    wanted.reserve(keys.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        try {
            wanted.push_back(keys[k]->Convert(values[k]));
        } catch (const Exception&) {
            return -1; // a value the field cannot hold matches no record
        }
    }
    return FindRecord(keys, wanted, options);
}

bool TDataSet::Locate(StringView keyFields, const std::vector<Variant>& values,
                      TLocateOptions options) {
    CheckActive();
    CheckBrowseMode();
    int index = FindConverted(KeyFieldsOf(keyFields, values.size()), values, options);
    if (index < 0)
        return false;
    DoEvent(TDataSetEvent::BeforeScroll);
    MoveTo(index);
    FBof = FEof = false;
    DoEvent(TDataSetEvent::AfterScroll);
    return true;
}

Variant TDataSet::Lookup(StringView keyFields, const std::vector<Variant>& values,
                         StringView resultField) const {
    if (!Active())
        return Variant::Null();
    const TField& result = FieldByName(resultField);
    int index = FindConverted(KeyFieldsOf(keyFields, values.size()), values, 0);
    if (index < 0 || result.FSlot < 0)
        return Variant::Null();
    return FView[static_cast<size_t>(index)]->Values[static_cast<size_t>(result.FSlot)];
}

// --- field values ------------------------------------------------------------------

Variant TDataSet::LookupValue(const TField& field) const {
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
    const TRecord* record = FBuffer ? FBuffer.get() : CurrentRecord();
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
    Variant converted = field.Convert(value);
    FBuffer->Values[static_cast<size_t>(field.FSlot)] = std::move(converted);
    FModified = true;
}

// --- editing -----------------------------------------------------------------------

void TDataSet::CheckBrowseMode() {
    CheckActive();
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
    if (FCurrent < 0) {
        // Editing an empty dataset starts a new record, as users expect.
        Insert();
        return;
    }
    DoEvent(TDataSetEvent::BeforeEdit);
    FBuffer = std::make_unique<TRecord>(*CurrentRecord());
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

// --- events ------------------------------------------------------------------------

void TDataSet::SetEvent(TDataSetEvent event, TDataSetNotifyEvent handler) {
    FEvents[static_cast<size_t>(event)] = std::move(handler);
}

const TDataSetNotifyEvent& TDataSet::GetEvent(TDataSetEvent event) const {
    return FEvents[static_cast<size_t>(event)];
}

void TDataSet::DoEvent(TDataSetEvent event) {
    if (const auto& handler = FEvents[static_cast<size_t>(event)])
        handler(*this);
}

} // namespace tesvora
