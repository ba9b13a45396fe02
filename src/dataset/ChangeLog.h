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
// Storage: the pending changes sit in one list in the order of each row's
// first change, found by id through a flat table (no node per change), so
// an apply step walks them without sorting or copying, and forgetting them
// all frees little more than the original values. The first edit of a row
// keeps the row's values before it once: as the original values, which
// that step's undo gives back.
//
// Thread use: the dataset's thread; nothing is locked.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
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

// Which value slots of a row may differ from its original values: bit i for
// slot i, the top bit for slot 31 and every later one. A slot outside the
// mask surely holds its original value, so an apply need not compare it.
using TColumnMask = uint32_t;
constexpr TColumnMask kEveryColumn = ~TColumnMask{0};
[[nodiscard]] constexpr TColumnMask ColumnBit(size_t slot) {
    return TColumnMask{1} << std::min<size_t>(slot, 31);
}
// The slots whose values differ between `a` and `b` (a slot that only one
// of them has counts); 0 when they are equal.
[[nodiscard]] TColumnMask DifferingColumns(const std::vector<Variant>& a,
                                           const std::vector<Variant>& b);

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
        // Edit: the row's values before the edit (as PopStep answers it; a
        // row's first edit keeps them as its original values meanwhile).
        std::vector<Variant> Before;
        // Delete: the deleted record and its storage place.
        std::unique_ptr<TRecord> Deleted;
        int StorageIndex = -1;
        // The row's net change before this step (none: unmodified).
        std::optional<TUpdateKind> PreviousKind;
        // Delete of an inserted row: the insert's place in the order of
        // first changes, which its undo gives back.
        uint64_t Order = 0;
        // Where in the history the row's step before this one is (-1:
        // none), and whether the step went with its settled change.
        int PreviousOfRow = -1;
        bool Settled = false;
    };

    TChangeLog();
    ~TChangeLog();
    TChangeLog(const TChangeLog&) = delete;
    TChangeLog& operator=(const TChangeLog&) = delete;
    // Moves hand a log over with the rows it belongs to (nested rows going
    // between a detail and its master).
    TChangeLog(TChangeLog&&) noexcept;
    TChangeLog& operator=(TChangeLog&&) noexcept;

    // --- recording (the dataset calls these after storing the change) ---
    void RecordInsert(TChangeId id);
    // `before`: the row's values before the edit; they become the original
    // values when the row had no pending change. `changed`: the slots the
    // edit changed (DifferingColumns of before and after).
    void RecordEdit(TChangeId id, std::vector<Variant> before, TColumnMask changed = kEveryColumn);
    // Takes over the deleted record; `storageIndex` is where it stood.
    void RecordDelete(std::unique_ptr<TRecord> record, int storageIndex);

    // --- reading ---
    // Rows with a pending change.
    [[nodiscard]] int ChangeCount() const { return static_cast<int>(FIndex.Size()); }
    [[nodiscard]] bool Empty() const { return FIndex.Size() == 0; }
    [[nodiscard]] bool CanUndo() const { return FSteps.size() > FSettledSteps; }
    // The length of the undo history: a mark, after which UndoLastChange
    // takes back the steps added since.
    [[nodiscard]] size_t StepCount() const { return FSteps.size(); }
    [[nodiscard]] TUpdateStatus StatusOf(TChangeId id) const;
    // The row's original values; none when it has no pending modification
    // or deletion.
    [[nodiscard]] const std::vector<Variant>* OriginalOf(TChangeId id) const;
    // Ids of the pending changes in the order of each row's first change.
    [[nodiscard]] std::vector<TChangeId> PendingIds() const;
    // One pending change as ForEachPending hands it out; Original points
    // into the log (none for inserts) and is valid until the log changes.
    struct TPending {
        TChangeId Id = 0;
        TUpdateKind Kind = ukModify;
        const std::vector<Variant>* Original = nullptr;
        // Modifications: the slots that may differ from Original.
        TColumnMask Changed = kEveryColumn;
    };
    // Calls `visit(const TPending&)` for each pending change, in the order
    // of PendingIds.
    template <class F> void ForEachPending(F&& visit) const {
        for (const TEntry& entry : FEntries)
            if (entry.Live)
                visit(TPending{entry.Id, entry.Kind,
                               entry.Kind == ukInsert ? nullptr : &entry.Original, entry.Changed});
    }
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
    // Forgets every pending change as applied, as Clear does, but keeps the
    // storage of their original values for the next edits (SpareCopy), as a
    // vector keeps its capacity: rows edited and applied in turns then need
    // no fresh value vectors, and an apply does not visit every row's
    // memory again to free it. Clear gives the storage back.
    void Merge();
    // A copy of a row's values to keep as its originals, made in the
    // storage of an applied row's originals when there is one (the copy
    // reuses the room of its texts).
    [[nodiscard]] std::vector<Variant> SpareCopy(const std::vector<Variant>& values);

private:
    struct TEntry {
        TChangeId Id = 0;
        TUpdateKind Kind = ukModify;
        // False once the change is settled or undone; the place is reused
        // when the list is compacted.
        bool Live = true;
        // Modifications: the slots that may differ from Original.
        TColumnMask Changed = kEveryColumn;
        std::vector<Variant> Original;
        String Error;
        // Rises with each row's first change; FEntries is sorted by it.
        uint64_t Order = 0;
    };
    // Id -> place in FEntries: open addressing with linear probing; id 0
    // marks a free slot (record ids start at 1).
    class TIndex {
    public:
        [[nodiscard]] int Find(TChangeId id) const;
        void Put(TChangeId id, int place);
        void Erase(TChangeId id);
        void Clear();
        [[nodiscard]] size_t Size() const { return FCount; }

    private:
        struct TSlot {
            TChangeId Id = 0;
            int Place = -1;
        };
        [[nodiscard]] size_t Home(TChangeId id) const;
        void Grow();
        std::vector<TSlot> FSlots;
        size_t FCount = 0;
    };

    [[nodiscard]] TEntry* Find(TChangeId id);
    [[nodiscard]] const TEntry* Find(TChangeId id) const;
    [[nodiscard]] const TEntry& EntryOf(TChangeId id) const;
    TEntry& Add(TChangeId id, TUpdateKind kind, std::vector<Variant> original,
                TColumnMask changed = kEveryColumn);
    // Puts a change back at its earlier place in the order (an undone step).
    void Restore(TChangeId id, TUpdateKind kind, uint64_t order);
    void Remove(TChangeId id);
    void Compact();
    void PushStep(TStep step);
    void CompactSteps();

    std::vector<TEntry> FEntries; // in the order of each row's first change
    uint64_t FNextOrder = 0;
    TIndex FIndex; // live entries only
    // The history. A settled change leaves its steps behind as settled
    // places, found through the row's chain of steps (PreviousOfRow from
    // the row's last step) instead of a walk over the whole history, so
    // that settling the changes of an apply one by one costs no more than
    // the steps they had; the places are dropped when they outnumber the
    // others, and an undo that reaches them drops them.
    std::vector<TStep> FSteps;
    TIndex FLastStep; // id -> place of the row's last step in FSteps
    size_t FSettledSteps = 0;
    // Storage of applied originals (see Merge); from FSpareNext on not yet
    // handed out.
    std::vector<std::vector<Variant>> FSpare;
    size_t FSpareNext = 0;
};

} // namespace tesvora
