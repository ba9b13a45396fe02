/*
 * Records each insert, edit and delete of a client dataset in two views: FEntries holds one net
 * entry per row (kind, original values, first-change order, apply error), and FSteps holds the
 * history of single steps. The Record* methods push a step and then create, fold or drop the row's
 * entry. PopStep undoes the newest step by restoring the entry's previous kind. Settle removes a
 * row from both views once the caller has applied or reverted it. Every new entry takes its order
 * from FNextOrder, so PendingIds can sort the entries back into first-change order.
 */
#include "db/ChangeLog.h"

#include <algorithm>

#include "db/DataSet.h"

namespace tesvora {

// Inserts count a slot as changed when it holds a non-Null value, and deletes never do; modifies
// compare the old and new vectors slot by slot.
bool TPendingChange::Changed(size_t index) const {
    switch (Kind) {
    case ukInsert:
        return index < NewValues.size() && !NewValues[index].IsNullOrEmpty();
    case ukDelete:
        return false;
    case ukModify:
        break;
    }
    // A slot past the end of exactly one vector counts as changed; a slot past the end of both
    // counts as unchanged.
    const bool hasOld = index < OldValues.size(), hasNew = index < NewValues.size();
    if (!hasOld || !hasNew)
        return hasOld != hasNew;
    const Variant &before = OldValues[index], &after = NewValues[index];
    // Null and empty count as equal, so the slot is changed only when exactly one side is Null or
    // empty; old Null against new "" answers false.
    if (before.IsNullOrEmpty() || after.IsNullOrEmpty())
        return before.IsNullOrEmpty() != after.IsNullOrEmpty();
    return !(before == after);
}

TChangeLog::TChangeLog() = default;
TChangeLog::~TChangeLog() = default;

void TChangeLog::PushStep(TStep step) {
    FSteps.push_back(std::move(step));
}

void TChangeLog::RecordInsert(TChangeId id) {
    TStep step;
    step.Kind = TStepKind::Insert;
    step.Id = id;
    PushStep(std::move(step));
    // The step has no PreviousKind, so PopStep erases this entry again; any earlier entry for the
    // id is overwritten with a fresh order.
    FEntries[id] = TEntry{ukInsert, {}, FNextOrder++, {}};
}

// A row that already has an entry keeps its kind and original, and the step remembers that kind; a
// row with none becomes a modify whose original is `before`, and undoing it erases the entry.
void TChangeLog::RecordEdit(TChangeId id, std::vector<Variant> before) {
    TStep step;
    step.Kind = TStepKind::Edit;
    step.Id = id;
    auto found = FEntries.find(id);
    if (found != FEntries.end()) {
        step.PreviousKind = found->second.Kind;
        step.Before = std::move(before);
    } else {
        // `before` is copied into the entry and then moved into the step, so both hold the
        // pre-edit values.
        FEntries[id] = TEntry{ukModify, before, FNextOrder++, {}};
        step.Before = std::move(before);
    }
    PushStep(std::move(step));
}

// An unmodified row becomes a delete entry; an inserted row loses its entry; a modified row keeps
// its original and turns into a delete. In all three cases the step takes ownership of the record.
void TChangeLog::RecordDelete(std::unique_ptr<TRecord> record, int storageIndex) {
    const TChangeId id = record->Id;
    TStep step;
    step.Kind = TStepKind::Delete;
    step.Id = id;
    step.StorageIndex = storageIndex;
    auto found = FEntries.find(id);
    if (found == FEntries.end()) {
        // The row had no pending change, so its current values are its original.
        FEntries[id] = TEntry{ukDelete, record->Values, FNextOrder++, {}};
    } else {
        step.PreviousKind = found->second.Kind;
        if (found->second.Kind == ukInsert)
            FEntries.erase(found); // never sent: nothing left to apply
        else
            found->second.Kind = ukDelete;
    }
    step.Deleted = std::move(record);
    PushStep(std::move(step));
}

TUpdateStatus TChangeLog::StatusOf(TChangeId id) const {
    auto found = FEntries.find(id);
    if (found == FEntries.end())
        return usUnmodified;
    switch (found->second.Kind) {
    case ukInsert:
        return usInserted;
    case ukDelete:
        return usDeleted;
    case ukModify:
        break;
    }
    return usModified;
}

// Inserts have no original, so they answer null just like rows without an entry; the pointer stays
// valid until the entry is erased.
const std::vector<Variant>* TChangeLog::OriginalOf(TChangeId id) const {
    auto found = FEntries.find(id);
    if (found == FEntries.end() || found->second.Kind == ukInsert)
        return nullptr;
    return &found->second.Original;
}

// Each Order is unique because every entry takes the next FNextOrder. With ids 7, 9 and 4 at
// orders 3, 1 and 2, the answer is 9, 4, 7.
std::vector<TChangeId> TChangeLog::PendingIds() const {
    std::vector<std::pair<uint64_t, TChangeId>> ordered;
    ordered.reserve(FEntries.size());
    for (const auto& [id, entry] : FEntries)
        ordered.emplace_back(entry.Order, id);
    std::sort(ordered.begin(), ordered.end());
    std::vector<TChangeId> ids;
    ids.reserve(ordered.size());
    for (const auto& item : ordered)
        ids.push_back(item.second);
    return ids;
}

const TChangeLog::TEntry& TChangeLog::EntryOf(TChangeId id) const {
    auto found = FEntries.find(id);
    if (found == FEntries.end())
        throw EDatabaseError(u"No pending change for record " + Ascii(std::to_string(id)));
    return found->second;
}

TUpdateKind TChangeLog::KindOf(TChangeId id) const {
    return EntryOf(id).Kind;
}

const String& TChangeLog::ErrorOf(TChangeId id) const {
    return EntryOf(id).Error;
}

// Only the row's newest step decides: if a later insert or edit step for the id exists, it hides
// an older delete, and the answer is null.
const TRecord* TChangeLog::DeletedRecord(TChangeId id) const {
    for (auto it = FSteps.rbegin(); it != FSteps.rend(); ++it)
        if (it->Id == id)
            return it->Kind == TStepKind::Delete ? it->Deleted.get() : nullptr;
    return nullptr;
}

// Callers must check CanUndo first, because back() on an empty vector is undefined.
TChangeLog::TStep TChangeLog::PopStep() {
    TStep step = std::move(FSteps.back());
    FSteps.pop_back();
    if (!step.PreviousKind) {
        FEntries.erase(step.Id);
    } else if (auto found = FEntries.find(step.Id); found != FEntries.end()) {
        // A modified row that was deleted and then undone returns to ukModify with its Original
        // intact.
        found->second.Kind = *step.PreviousKind;
    } else {
        // An inserted row deleted again: it is an insert once more.
        FEntries[step.Id] = TEntry{*step.PreviousKind, {}, FNextOrder++, {}};
    }
    return step;
}

// A delete step is moved out only when the row's status is deleted; if several delete steps match,
// the last one wins. Moved-from steps keep their Id, so erase_if still drops them along with every
// other step of the row.
TChangeLog::TStep TChangeLog::Settle(TChangeId id) {
    TStep deleted;
    const bool isDeleted = StatusOf(id) == usDeleted;
    for (TStep& step : FSteps)
        if (isDeleted && step.Id == id && step.Kind == TStepKind::Delete)
            deleted = std::move(step);
    std::erase_if(FSteps, [id](const TStep& step) { return step.Id == id; });
    FEntries.erase(id);
    return deleted;
}

// Fails like EntryOf for a row that has no pending change.
void TChangeLog::SetError(TChangeId id, String message) {
    auto found = FEntries.find(id);
    if (found == FEntries.end())
        throw EDatabaseError(u"No pending change for record " + Ascii(std::to_string(id)));
    found->second.Error = std::move(message);
}

// The steps own the deleted records, so clearing FSteps releases them.
void TChangeLog::Clear() {
    FEntries.clear();
    FSteps.clear();
}

} // namespace tesvora
