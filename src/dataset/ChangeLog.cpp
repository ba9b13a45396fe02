#include "dataset/ChangeLog.h"

#include <algorithm>

#include "dataset/DataSet.h"

namespace tesvora {

bool TPendingChange::Changed(size_t index) const {
    switch (Kind) {
    case ukInsert:
        return index < NewValues.size() && !NewValues[index].IsNullOrEmpty();
    case ukDelete:
        return false;
    case ukModify:
        break;
    }
    const bool hasOld = index < OldValues.size(), hasNew = index < NewValues.size();
    if (!hasOld || !hasNew)
        return hasOld != hasNew;
    const Variant &before = OldValues[index], &after = NewValues[index];
    if (before.IsNullOrEmpty() || after.IsNullOrEmpty())
        return before.IsNullOrEmpty() != after.IsNullOrEmpty();
    return !(before == after);
}

TColumnMask DifferingColumns(const std::vector<Variant>& a, const std::vector<Variant>& b) {
    const size_t common = std::min(a.size(), b.size());
    TColumnMask changed = 0;
    for (size_t i = 0; i < common; ++i)
        if (!(a[i] == b[i]))
            changed |= ColumnBit(i);
    for (size_t i = common; i < std::max(a.size(), b.size()); ++i)
        changed |= ColumnBit(i);
    return changed;
}

TChangeLog::TChangeLog() = default;
TChangeLog::~TChangeLog() = default;
TChangeLog::TChangeLog(TChangeLog&&) noexcept = default;
TChangeLog& TChangeLog::operator=(TChangeLog&&) noexcept = default;

// --- index ---------------------------------------------------------------------

size_t TChangeLog::TIndex::Home(TChangeId id) const {
    // Ids are mostly consecutive; the multiplier spreads them anyway.
    return static_cast<size_t>((id * 0x9E3779B97F4A7C15ull) >> 20) & (FSlots.size() - 1);
}

int TChangeLog::TIndex::Find(TChangeId id) const {
    if (id == 0 || FCount == 0)
        return -1;
    for (size_t i = Home(id);; i = (i + 1) & (FSlots.size() - 1)) {
        if (FSlots[i].Id == id)
            return FSlots[i].Place;
        if (FSlots[i].Id == 0)
            return -1;
    }
}

void TChangeLog::TIndex::Grow() {
    std::vector<TSlot> old = std::move(FSlots);
    FSlots.assign(old.empty() ? 64 : old.size() * 2, TSlot{});
    FCount = 0;
    for (const TSlot& slot : old)
        if (slot.Id != 0)
            Put(slot.Id, slot.Place);
}

void TChangeLog::TIndex::Put(TChangeId id, int place) {
    // At most half full, so that a search ends soon.
    if ((FCount + 1) * 2 > FSlots.size())
        Grow();
    for (size_t i = Home(id);; i = (i + 1) & (FSlots.size() - 1)) {
        if (FSlots[i].Id == id) {
            FSlots[i].Place = place;
            return;
        }
        if (FSlots[i].Id == 0) {
            FSlots[i] = {id, place};
            ++FCount;
            return;
        }
    }
}

void TChangeLog::TIndex::Erase(TChangeId id) {
    if (id == 0 || FCount == 0)
        return;
    const size_t mask = FSlots.size() - 1;
    size_t hole = Home(id);
    while (FSlots[hole].Id != id) {
        if (FSlots[hole].Id == 0)
            return;
        hole = (hole + 1) & mask;
    }
    // Backward shift: later members of the run move into the hole when
    // their home does not lie between the hole and them.
    for (size_t i = (hole + 1) & mask; FSlots[i].Id != 0; i = (i + 1) & mask) {
        const size_t home = Home(FSlots[i].Id);
        if (((i - home) & mask) >= ((i - hole) & mask)) {
            FSlots[hole] = FSlots[i];
            hole = i;
        }
    }
    FSlots[hole] = TSlot{};
    --FCount;
}

void TChangeLog::TIndex::Clear() {
    if (FCount > 0)
        std::fill(FSlots.begin(), FSlots.end(), TSlot{});
    FCount = 0;
}

// --- entries ---------------------------------------------------------------------

TChangeLog::TEntry* TChangeLog::Find(TChangeId id) {
    const int place = FIndex.Find(id);
    return place >= 0 ? &FEntries[static_cast<size_t>(place)] : nullptr;
}

const TChangeLog::TEntry* TChangeLog::Find(TChangeId id) const {
    const int place = FIndex.Find(id);
    return place >= 0 ? &FEntries[static_cast<size_t>(place)] : nullptr;
}

TChangeLog::TEntry& TChangeLog::Add(TChangeId id, TUpdateKind kind, std::vector<Variant> original,
                                    TColumnMask changed) {
    FIndex.Put(id, static_cast<int>(FEntries.size()));
    FEntries.push_back(TEntry{id, kind, true, changed, std::move(original), {}, FNextOrder++});
    return FEntries.back();
}

void TChangeLog::Restore(TChangeId id, TUpdateKind kind, uint64_t order) {
    const auto at =
        std::lower_bound(FEntries.begin(), FEntries.end(), order,
                         [](const TEntry& entry, uint64_t wanted) { return entry.Order < wanted; });
    const size_t place = static_cast<size_t>(at - FEntries.begin());
    FEntries.insert(at, TEntry{id, kind, true, kEveryColumn, {}, {}, order});
    for (size_t i = place; i < FEntries.size(); ++i)
        if (FEntries[i].Live)
            FIndex.Put(FEntries[i].Id, static_cast<int>(i));
}

void TChangeLog::Remove(TChangeId id) {
    TEntry* entry = Find(id);
    if (entry == nullptr)
        return;
    entry->Live = false;
    entry->Original = {};
    entry->Error = {};
    FIndex.Erase(id);
    // Settled places are dropped once they outnumber the pending changes.
    if (FEntries.size() > 2 * FIndex.Size() + 32)
        Compact();
}

void TChangeLog::Compact() {
    std::erase_if(FEntries, [](const TEntry& entry) { return !entry.Live; });
    for (size_t i = 0; i < FEntries.size(); ++i)
        FIndex.Put(FEntries[i].Id, static_cast<int>(i));
}

void TChangeLog::PushStep(TStep step) {
    step.PreviousOfRow = FLastStep.Find(step.Id);
    FLastStep.Put(step.Id, static_cast<int>(FSteps.size()));
    FSteps.push_back(std::move(step));
}

void TChangeLog::CompactSteps() {
    std::erase_if(FSteps, [](const TStep& step) { return step.Settled; });
    FSettledSteps = 0;
    FLastStep.Clear();
    for (size_t i = 0; i < FSteps.size(); ++i) {
        FSteps[i].PreviousOfRow = FLastStep.Find(FSteps[i].Id);
        FLastStep.Put(FSteps[i].Id, static_cast<int>(i));
    }
}

void TChangeLog::RecordInsert(TChangeId id) {
    TStep step;
    step.Kind = TStepKind::Insert;
    step.Id = id;
    PushStep(std::move(step));
    Remove(id);
    Add(id, ukInsert, {});
}

void TChangeLog::RecordEdit(TChangeId id, std::vector<Variant> before, TColumnMask changed) {
    TStep step;
    step.Kind = TStepKind::Edit;
    step.Id = id;
    if (TEntry* entry = Find(id)) {
        step.PreviousKind = entry->Kind;
        step.Before = std::move(before);
        // A slot that differs from the original now changed in some edit;
        // an undone edit leaves its slots in the mask (it may only be wider).
        entry->Changed |= changed;
    } else {
        // The values before the first edit are the original values; the
        // step finds them there when it is undone.
        Add(id, ukModify, std::move(before), changed);
    }
    PushStep(std::move(step));
}

void TChangeLog::RecordDelete(std::unique_ptr<TRecord> record, int storageIndex) {
    const TChangeId id = record->Id;
    TStep step;
    step.Kind = TStepKind::Delete;
    step.Id = id;
    step.StorageIndex = storageIndex;
    if (TEntry* entry = Find(id)) {
        step.PreviousKind = entry->Kind;
        step.Order = entry->Order;
        if (entry->Kind == ukInsert)
            Remove(id); // never sent: nothing left to apply
        else
            entry->Kind = ukDelete;
    } else {
        Add(id, ukDelete, SpareCopy(record->Values));
    }
    step.Deleted = std::move(record);
    PushStep(std::move(step));
}

TUpdateStatus TChangeLog::StatusOf(TChangeId id) const {
    const TEntry* entry = Find(id);
    if (entry == nullptr)
        return usUnmodified;
    switch (entry->Kind) {
    case ukInsert:
        return usInserted;
    case ukDelete:
        return usDeleted;
    case ukModify:
        break;
    }
    return usModified;
}

const std::vector<Variant>* TChangeLog::OriginalOf(TChangeId id) const {
    const TEntry* entry = Find(id);
    if (entry == nullptr || entry->Kind == ukInsert)
        return nullptr;
    return &entry->Original;
}

std::vector<TChangeId> TChangeLog::PendingIds() const {
    std::vector<TChangeId> ids;
    ids.reserve(FIndex.Size());
    ForEachPending([&ids](const TPending& pending) { ids.push_back(pending.Id); });
    return ids;
}

const TChangeLog::TEntry& TChangeLog::EntryOf(TChangeId id) const {
    const TEntry* entry = Find(id);
    if (entry == nullptr)
        throw EDatabaseError(u"No pending change for record " + Ascii(std::to_string(id)));
    return *entry;
}

TUpdateKind TChangeLog::KindOf(TChangeId id) const {
    return EntryOf(id).Kind;
}

const String& TChangeLog::ErrorOf(TChangeId id) const {
    return EntryOf(id).Error;
}

const TRecord* TChangeLog::DeletedRecord(TChangeId id) const {
    const int last = FLastStep.Find(id);
    if (last < 0)
        return nullptr;
    const TStep& step = FSteps[static_cast<size_t>(last)];
    return step.Kind == TStepKind::Delete ? step.Deleted.get() : nullptr;
}

TChangeLog::TStep TChangeLog::PopStep() {
    while (FSteps.back().Settled) {
        FSteps.pop_back();
        --FSettledSteps;
    }
    TStep step = std::move(FSteps.back());
    FSteps.pop_back();
    if (step.PreviousOfRow >= 0)
        FLastStep.Put(step.Id, step.PreviousOfRow);
    else
        FLastStep.Erase(step.Id);
    if (!step.PreviousKind) {
        // The row's first change: an edit gets its values back from the
        // original values, which go with the change.
        if (TEntry* entry = Find(step.Id); entry != nullptr && step.Kind == TStepKind::Edit)
            step.Before = std::move(entry->Original);
        Remove(step.Id);
    } else if (TEntry* entry = Find(step.Id)) {
        entry->Kind = *step.PreviousKind;
    } else {
        // An inserted row deleted again: it is an insert once more, in its
        // old place among the changes (a row inserted later may depend on
        // it being sent first).
        Restore(step.Id, *step.PreviousKind, step.Order);
    }
    return step;
}

TChangeLog::TStep TChangeLog::Settle(TChangeId id) {
    TStep deleted;
    const bool isDeleted = StatusOf(id) == usDeleted;
    for (int place = FLastStep.Find(id); place >= 0;) {
        TStep& step = FSteps[static_cast<size_t>(place)];
        place = step.PreviousOfRow;
        // A deleted row's delete is its last step: a row is not changed
        // once it is gone.
        if (isDeleted && step.Kind == TStepKind::Delete && !deleted.Deleted)
            deleted = std::move(step);
        step = TStep{};
        step.Settled = true;
        ++FSettledSteps;
    }
    FLastStep.Erase(id);
    Remove(id);
    if (FSettledSteps > FSteps.size() / 2 + 32)
        CompactSteps();
    return deleted;
}

void TChangeLog::SetError(TChangeId id, String message) {
    TEntry* entry = Find(id);
    if (entry == nullptr)
        throw EDatabaseError(u"No pending change for record " + Ascii(std::to_string(id)));
    entry->Error = std::move(message);
}

void TChangeLog::Clear() {
    FEntries.clear();
    FNextOrder = 0;
    FIndex.Clear();
    FSteps.clear();
    FLastStep.Clear();
    FSettledSteps = 0;
    FSpare = {};
    FSpareNext = 0;
}

void TChangeLog::Merge() {
    // What this merge hands over replaces what is left of the last one, so
    // the storage never outgrows the largest apply. It is handed out again
    // in the rows' order: rows edited in the same order as before find
    // their values in memory in the order they are walked.
    std::vector<std::vector<Variant>> spare = std::move(FSpare);
    spare.clear();
    for (TEntry& entry : FEntries)
        if (entry.Original.capacity() > 0)
            spare.push_back(std::move(entry.Original));
    Clear();
    FSpare = std::move(spare);
}

std::vector<Variant> TChangeLog::SpareCopy(const std::vector<Variant>& values) {
    if (FSpareNext == FSpare.size())
        return values;
    std::vector<Variant> copy = std::move(FSpare[FSpareNext++]);
    copy.assign(values.begin(), values.end());
    return copy;
}

} // namespace tesvora
