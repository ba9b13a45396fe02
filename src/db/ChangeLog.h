// TChangeLog: the pending changes of a client dataset.
//
// Two views of the same edits are kept:
// - per row, the net change that an apply step has to send: an inserted
//   row, a modified row with its original values, or a deleted row with its
//   original values. Editing a row twice is still one modification; a row
//   inserted and deleted again before an apply leaves nothing to send.
// - the history of single steps (insert, edit, delete) in the order they
//   were made, so the last step can be undone and a row reverted.
//
// Original values are the row's values when it was loaded or last applied
// (MarkApplied); value vectors are in slot order (field-definition order for
// the data columns).
//
// The log owns the records of deleted rows until their deletion is applied
// or undone; every other record stays owned by its dataset. It knows rows
// by their record id (the bookmark), which stays valid across inserts and
// deletes of other rows.
//
// Thread use: the dataset's thread; nothing is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "util/Types.h"
#include "util/Variant.h"

namespace tesvora {

struct TRecord;

// The kind of a pending change, in the order providers know them.
enum TUpdateKind : uint8_t { ukModify, ukInsert, ukDelete };

// The state of one row against its original values.
enum TUpdateStatus : uint8_t { usUnmodified, usModified, usInserted, usDeleted };

// A row's handle in the change log: its record id (bookmark).
using TChangeId = uint64_t;

// One pending change as an apply step sees it; a copy, valid after the log
// moves on.
struct TPendingChange {
    TChangeId Id = 0;
    TUpdateKind Kind = ukModify;
    // The row as loaded or last applied (modify, delete); empty for inserts.
    std::vector<Variant> OldValues;
    // The row now (modify, insert); empty for deletes.
    std::vector<Variant> NewValues;
    // The message of the last failed apply of this change; empty otherwise.
    String Error;

    // Whether the value at `index` differs between old and new (always true
    // for inserts at a non-Null value; false for deletes).
    [[nodiscard]] bool Changed(size_t index) const;
};

class TChangeLog {
public:
    // One step of the history, as undo needs it.
    enum class TStepKind : uint8_t { Insert, Edit, Delete };
    struct TStep {
        TStepKind Kind = TStepKind::Edit;
        TChangeId Id = 0;
        // Edit: the row's values before the edit.
        std::vector<Variant> Before;
        // Delete: the deleted record and its storage place.
        std::unique_ptr<TRecord> Deleted;
        int StorageIndex = -1;
        // The row's net change before this step (none: unmodified).
        std::optional<TUpdateKind> PreviousKind;
    };

    TChangeLog();
    ~TChangeLog();
    TChangeLog(const TChangeLog&) = delete;
    TChangeLog& operator=(const TChangeLog&) = delete;

    // --- recording (the dataset calls these after storing the change) ---
    void RecordInsert(TChangeId id);
    // `before`: the row's values before the edit; `original` is taken from
    // it when the row had no pending change.
    void RecordEdit(TChangeId id, std::vector<Variant> before);
    // Takes over the deleted record; `storageIndex` is where it stood.
    void RecordDelete(std::unique_ptr<TRecord> record, int storageIndex);

    // --- reading ---
    // Rows with a pending change.
    [[nodiscard]] int ChangeCount() const { return static_cast<int>(FEntries.size()); }
    [[nodiscard]] bool Empty() const { return FEntries.empty(); }
    [[nodiscard]] bool CanUndo() const { return !FSteps.empty(); }
    [[nodiscard]] TUpdateStatus StatusOf(TChangeId id) const;
    // The row's original values; none when it has no pending modification
    // or deletion.
    [[nodiscard]] const std::vector<Variant>* OriginalOf(TChangeId id) const;
    // Ids of the pending changes in the order of each row's first change.
    [[nodiscard]] std::vector<TChangeId> PendingIds() const;
    // Kind and error of a pending change; EDatabaseError when there is none.
    [[nodiscard]] TUpdateKind KindOf(TChangeId id) const;
    [[nodiscard]] const String& ErrorOf(TChangeId id) const;
    // The values of a deleted row at its deletion; none when the row is not
    // deleted.
    [[nodiscard]] const TRecord* DeletedRecord(TChangeId id) const;

    // --- undo and settling ---
    // Removes the last step and answers it; the caller puts the row back.
    // The row's net change is set back to what it was before the step.
    [[nodiscard]] TStep PopStep();
    // Forgets the row's pending change and every step of it. Answers the
    // delete step of a deleted row (its record and storage place; an empty
    // step for other kinds). The row's values are the caller's to settle
    // (keep them: applied; restore the originals: reverted).
    TStep Settle(TChangeId id);
    void SetError(TChangeId id, String message);
    // Forgets everything; deleted records are released.
    void Clear();

private:
    struct TEntry {
        TUpdateKind Kind = ukModify;
        std::vector<Variant> Original;
        uint64_t Order = 0;
        String Error;
    };
    [[nodiscard]] const TEntry& EntryOf(TChangeId id) const;
    void PushStep(TStep step);

    std::unordered_map<TChangeId, TEntry> FEntries;
    std::vector<TStep> FSteps;
    uint64_t FNextOrder = 1;
};

} // namespace tesvora
