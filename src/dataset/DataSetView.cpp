// The records a dataset shows: the view over its stored records, filtered
// and ordered, and how a record enters, leaves or moves in it.
#include "dataset/DataSet.h"

#include <algorithm>

#include "dataset/DataSetText.h"

namespace tesvora {

// --- the view ------------------------------------------------------------------

bool TDataSet::RecordAccepted(const TRecord& /*record*/) const {
    // Every record passes this test, so SelectRecords takes all stored records.
    return true;
}

// No pair is ordered, so stable_sort keeps storage order and equal_range covers the whole view.
bool TDataSet::RecordBefore(const TRecord& /*a*/, const TRecord& /*b*/) const {
    return false;
}

TRecord* TDataSet::CurrentRecord() const {
    // Null when FCurrent is -1 or past the end of the view.
    return FCurrent >= 0 && FCurrent < static_cast<int>(FView.size())
               ? FView[static_cast<size_t>(FCurrent)]
               : nullptr;
}

void TDataSet::SelectRecords(std::vector<TRecord*>& accepted) const {
    // Appends the accepted records in storage order, which keeps the view a subsequence of storage
    // before any sort.
    for (const auto& record : FRecords)
        if (RecordAccepted(*record))
            accepted.push_back(record.get());
}

void TDataSet::MarkVisible(const std::vector<TRecord*>& before,
                           const std::vector<TRecord*>& after) {
    // Old flags are cleared before new ones are set, so a record in both views ends up visible.
    for (TRecord* record : before)
        record->Visible = false;
    for (TRecord* record : after)
        record->Visible = true;
}

void TDataSet::RebuildView() {
    // The current record is taken before the swap because CurrentRecord reads FView.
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
    // ViewIndexOf depends on the Visible flags MarkVisible has just set. If the old current record
    // was dropped, the first record becomes current with Bof set.
    FCurrent = current != nullptr ? ViewIndexOf(*current) : -1;
    if (FCurrent < 0) {
        FCurrent = FView.empty() ? -1 : 0;
        FBof = true;
        FEof = FView.empty();
    }
}

// The Id map is built on first use after any invalidation. Id 0 never finds a record.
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
    // The data version is bumped so anything tied to an earlier version can tell the contents
    // changed.
    ++FDataVersion;
    FRecords.clear();
    FView.clear();
    FById.clear();
    FByIdValid = false;
    FCurrent = -1;
    FBof = FEof = true;
}

// Ownership of every stored record passes to the caller, and the records are marked hidden because
// no view holds them any longer.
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
        // FNextId is raised past each adopted Id: with FNextId 5, an adopted Id 9 makes it 10, so
        // new records never reuse an adopted Id.
        FNextId = std::max(FNextId, record->Id + 1);
        record->Visible = false;
        FRecords.push_back(std::move(record));
    }
    FById.clear();
    FByIdValid = false;
    ++FDataVersion;
    // The view is rebuilt only once the dataset is open; while inactive or opening, the caller
    // builds it later.
    if (FState != dsInactive && FState != dsOpening)
        RebuildView();
}

int TDataSet::ViewIndexOf(const TRecord& record) const {
    // A hidden record is answered without any search.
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
    // A full scan covers the unordered view and also a record whose sort values no longer fit its
    // place.
    for (size_t i = 0; i < FView.size(); ++i)
        if (FView[i] == &record)
            return static_cast<int>(i);
    return -1;
}

// Example: with storage A B C D and view A C, asking for D counts A and C and returns 2. The walk
// needs the view to be in storage order.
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
    // Inserting at or before the current index shifts the index, so the same record stays current.
    if (FCurrent >= at)
        ++FCurrent;
}

// When the current record is removed, the next record slides into its index; at the end the index
// moves back to the last record. An emptied view gives -1 with both flags set.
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

// Returns null with storageIndex -1 when the record is not stored. Otherwise the record leaves the
// view before storage, and the caller then owns it.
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
    // An index that is negative or past the end appends the record.
    const int at = storageIndex < 0 || storageIndex > size ? size : storageIndex;
    TRecord& stored = **FRecords.insert(FRecords.begin() + at, std::move(record));
    // Visible is cleared before PlaceInView so that placing starts from a hidden record.
    stored.Visible = false;
    ++FDataVersion;
    if (FByIdValid)
        FById.emplace(stored.Id, &stored);
    PlaceInView(stored, -1);
    // The first record to enter an empty view becomes current.
    if (FCurrent < 0 && !FView.empty()) {
        FCurrent = 0;
        FBof = FEof = false;
    }
    return stored;
}

// Handles changed filter or sort values. The record is taken out of the view and placed again
// where RecordAccepted and RecordBefore now put it.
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
        // The old index serves as a hint, so an unordered view puts the record back where it was.
        hint = index;
        FView.erase(FView.begin() + index);
        if (FCurrent > index)
            --FCurrent;
    }
    record.Visible = false;
    if (!accepted) {
        if (wasCurrent) {
            // index is the removed position, so the next record becomes current, or the last one
            // when the record was at the end.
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
    // A record entering an empty view becomes current.
    if (FCurrent < 0) {
        FCurrent = 0;
        FBof = FEof = false;
    }
}

void TDataSet::SetCurrentIndex(int index) {
    // Out-of-range indexes are ignored and leave the cursor and flags as they are.
    if (index < 0 || index >= static_cast<int>(FView.size()))
        return;
    FCurrent = index;
    FBof = FEof = false;
}

} // namespace tesvora
