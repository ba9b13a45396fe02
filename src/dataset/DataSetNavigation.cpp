// Moving through a dataset's view: first, last, by a distance or to a
// record number, bookmarks, and finding records by key values.
#include "dataset/DataSet.h"

#include <algorithm>

#include "dataset/DataSetText.h"

namespace tesvora {

namespace {

// With loPartialKey the stored text only has to begin with the wanted text: wanting "Ab" matches
// "Abc" but not "A", which is shorter than the key. Case-insensitive comparison folds Latin-1
// letters through dbtext::SameText.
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

// --- navigation -----------------------------------------------------------------

bool TDataSet::IsEmpty() const {
    return !Active() || FView.empty();
}

// Counts the records in the filtered view, not the stored records, and gives 0 while the dataset
// is inactive.
int TDataSet::RecordCount() const {
    return Active() ? static_cast<int>(FView.size()) : 0;
}

// Record numbers are 1-based, so FCurrent 0 reads as 1. The result is -1 when the dataset is
// inactive, when there is no current record, or while a record is being inserted.
int TDataSet::RecNo() const {
    if (!Active() || FCurrent < 0 || FState == dsInsert)
        return -1;
    return FCurrent + 1;
}

// Only sets the index. It does no bounds check, changes no Bof/Eof flags and fires no events, so
// each caller does those around it.
void TDataSet::MoveTo(int index) {
    FCurrent = index;
}

void TDataSet::First() {
    CheckActive();
    CheckBrowseMode();
    DoEvent(TDataSetEvent::BeforeScroll);
    // On an empty view the index becomes -1 and both Bof and Eof end up true.
    MoveTo(FView.empty() ? -1 : 0);
    FBof = true;
    FEof = FCurrent < 0;
    DoEvent(TDataSetEvent::AfterScroll);
}

void TDataSet::Last() {
    CheckActive();
    CheckBrowseMode();
    DoEvent(TDataSetEvent::BeforeScroll);
    // On an empty view size-1 gives -1, so FBof is also set true.
    MoveTo(static_cast<int>(FView.size()) - 1);
    FEof = true;
    FBof = FCurrent < 0;
    DoEvent(TDataSetEvent::AfterScroll);
}

// Returns how far the cursor really moved after clamping. For example, with 5 records, FCurrent 3
// and distance 4, the target 7 is clamped to 4, Eof is set, and the result is 1. A distance of 0
// leaves the flags alone but still fires both scroll events.
int TDataSet::MoveBy(int distance) {
    CheckActive();
    CheckBrowseMode();
    DoEvent(TDataSetEvent::BeforeScroll);
    int moved = 0;
    if (distance != 0) {
        FBof = FEof = false;
        const int count = static_cast<int>(FView.size());
        // With no current record nothing moves: both flags are set and 0 is returned.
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
    // The range is checked before BeforeScroll, so a bad number fires no scroll events.
    if (recNo < 1 || recNo > static_cast<int>(FView.size()))
        throw ERangeError(u"Record number " + Ascii(std::to_string(recNo)) + u" out of range (" +
                          Ascii(std::to_string(RecordCount())) + u" records)");
    DoEvent(TDataSetEvent::BeforeScroll);
    MoveTo(recNo - 1);
    FBof = FEof = false;
    DoEvent(TDataSetEvent::AfterScroll);
}

// A bookmark is the record's Id, and 0 stands for none; FindRecordById returns null for 0.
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
    // A record that still exists but is filtered out of the view does not count as a valid
    // bookmark.
    return record != nullptr && ViewIndexOf(*record) >= 0;
}

void TDataSet::GotoBookmark(TBookmark bookmark) {
    CheckActive();
    CheckBrowseMode();
    const TRecord* record = FindRecordById(bookmark);
    // The record is looked up before BeforeScroll, so a missing record is reported before any
    // scroll event fires.
    const int index = record != nullptr ? ViewIndexOf(*record) : -1;
    if (index < 0)
        DatabaseError(u"Record not found");
    DoEvent(TDataSetEvent::BeforeScroll);
    MoveTo(index);
    FBof = FEof = false;
    DoEvent(TDataSetEvent::AfterScroll);
}

// Names are split at ";", trimmed, and empty parts dropped, so "Name; City" gives two fields. The
// count has to equal the number of values, and an empty list is an error.
std::vector<TField*> TDataSet::KeyFieldsOf(StringView keyFields, size_t valueCount) const {
    std::vector<TField*> keys;
    for (const String& name : dbtext::SplitNames(keyFields))
        keys.push_back(&FieldByName(name));
    if (keys.empty() || keys.size() != valueCount)
        DatabaseError(u"Locate: " + Ascii(std::to_string(keys.size())) + u" key fields but " +
                      Ascii(std::to_string(valueCount)) + u" values");
    return keys;
}

// Integer pairs are compared first. After that, a null or empty value matches only another null or
// empty value, text goes through TextMatches with the options, and anything else uses Variant
// equality.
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
    // keys and wanted are parallel vectors; FindConverted builds wanted from keys, so they have
    // the same length.
    for (size_t k = 0; k < keys.size(); ++k) {
        if (!ValueMatches(SlotValue(record, keys[k]->FSlot), wanted[k], options))
            return false;
    }
    return true;
}

int TDataSet::FindRecord(const std::vector<TField*>& keys, const std::vector<Variant>& wanted,
                         TLocateOptions options) const {
    // A linear scan in view order; the first matching record wins.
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

// When no record matches, the current record stays and no scroll events fire. A wrong key count is
// reported before any search.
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

// Does not move the cursor. Options 0 means an exact, case-sensitive match. A result field without
// a storage slot gives Null.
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

// Returns an empty vector when the dataset is inactive, the field belongs to another dataset, or
// the field has no slot. Otherwise the values follow view order.
std::vector<Variant> TDataSet::ColumnValues(const TField& field) const {
    std::vector<Variant> values;
    if (!Active() || &field.DataSet() != this || field.FSlot < 0)
        return values;
    values.reserve(FView.size());
    for (const TRecord* record : FView)
        values.push_back(SlotValue(*record, field.FSlot));
    return values;
}

} // namespace tesvora
