// TClientDataSet: the in-memory dataset that collects edits for one apply
// step.
//
// It is a TDataSet (one row model) that adds, on the dataset's hooks:
// - a change log (ChangeLog.h): every post and delete is recorded with the
//   row's original values; UndoLastChange steps back one post or delete,
//   RevertRecord/RevertChange give a row its original state, CancelUpdates
//   drops every pending change, MergeChangeLog accepts them all as the new
//   originals. LogChanges off stores edits without logging (loading).
// - the apply interface for a provider: PendingChanges lists each row's net
//   change (kind, original values, current values, id) in the order the
//   rows were first changed; MarkApplied settles one (optionally writing
//   values the server assigned, such as an identity), MarkFailed keeps it
//   pending with the server's message.
//
// - filters: Filter holds an expression (FilterExpression.h), Filtered
//   switches it on; a text that does not parse is refused with a clear
//   error and the previous filter stays.
// - indexes: IndexFieldNames orders by a ";"-list of fields; AddIndex
//   defines named indexes (descending, case-insensitive, unique) that
//   IndexName selects. Locate on the leading fields of the current index
//   searches it instead of scanning. A unique index refuses a post that
//   would duplicate its key ("Key violation").
// - nested-dataset fields: a detail client bound to a master's ftDataSet
//   field (SetDataSetField) shows and edits the rows of the master's
//   current row only; they follow the master's scrolling, and deleting a
//   master row deletes its rows. The rows belong to the master's field: the
//   detail holds them while it is open and gives them back, pending changes
//   included, when it closes (see SetDataSetField).
//
// Rows come from a row source when the dataset opens (a query's provider);
// without one the dataset is an in-memory table made from its field
// definitions (CreateDataSet). Value vectors of the apply interface are in
// field-definition order (ValueIndex gives a field's place).
//
//   TClientDataSet cds;
//   cds.FieldDefs().Add(u"Id", ftInteger);
//   cds.CreateDataSet();
//   cds.Append(); cds.FieldByName(u"Id").SetAsInteger(1); cds.Post();
//   for (const TPendingChange& change : cds.PendingChanges())
//       send(change) ? cds.MarkApplied(change.Id) : cds.MarkFailed(change.Id, why);
//
// Failure: EDatabaseError with the dataset's name in front, as TDataSet;
// marking an id without a pending change raises and changes nothing.
//
// Thread use: the dataset's thread; nothing is locked.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "dataset/ChangeLog.h"
#include "dataset/ColumnSnapshot.h"
#include "dataset/DataSet.h"
#include "dataset/DataSetIndex.h"
#include "dataset/FilterExpression.h"

namespace tesvora {

// Fills a client dataset when it opens: the field definitions (when the
// dataset has none yet) and every row, values in definition order.
using TClientRowSource =
    std::function<void(TFieldDefs& defs, const std::function<void(std::vector<Variant>)>& addRow)>;

class TClientDataSet : public TDataSet {
public:
    TClientDataSet();
    ~TClientDataSet() override;

    // --- rows ------------------------------------------------------------
    // Where the rows come from on Open; none: an in-memory table.
    void SetRowSource(TClientRowSource source) { FRowSource = std::move(source); }
    // Opens an empty in-memory table from the field definitions (or the
    // persistent fields); EDatabaseError when there are neither.
    void CreateDataSet();
    // Removes every row and forgets the change log; the dataset stays open.
    void EmptyDataSet();
    // Reads the rows again from the row source. Refused while changes are
    // pending (they would be lost) and for an in-memory table (it has
    // nothing to read again).
    void Refresh() override;

    // --- change log --------------------------------------------------------
    // Rows with a pending change (an inserted row deleted again counts none),
    // the rows of nested-dataset fields included.
    [[nodiscard]] int ChangeCount() const;
    [[nodiscard]] bool LogChanges() const { return FLogChanges; }
    // Off: posts and deletes change the rows without entering the log.
    void SetLogChanges(bool value) { FLogChanges = value; }
    // The current record's state against its original values.
    [[nodiscard]] TUpdateStatus UpdateStatus() const;
    // The original value of a field of the current record: the value it had
    // when loaded or last applied (Null for an inserted row).
    [[nodiscard]] Variant OldValue(const TField& field) const;
    // Steps back the last post or delete; with `followChange` the row it
    // concerns becomes current when visible. False when nothing is logged.
    bool UndoLastChange(bool followChange = true);
    // Gives the current record its original state: an inserted record goes,
    // a modified one gets its original values back (while being edited as
    // well: the typed values are cancelled first). A record being inserted
    // is only cancelled.
    void RevertRecord();
    // The same for the pending change of row `id`; a deleted row comes back.
    void RevertChange(TChangeId id);
    // Drops every pending change: the rows are as loaded or last applied
    // (nested rows too).
    void CancelUpdates();
    // Accepts every pending change: current values become the originals
    // (nested rows too).
    void MergeChangeLog();

    // --- apply interface ----------------------------------------------------
    // The pending changes, in the order each row was first changed.
    [[nodiscard]] std::vector<TPendingChange> PendingChanges() const;
    // The same without copying the values: each view points at the log's
    // original values and the row's current values (all value slots, data
    // columns first). Valid until the dataset or its log changes.
    struct TPendingChangeView {
        TChangeId Id = 0;
        TUpdateKind Kind = ukModify;
        const std::vector<Variant>* OldValues = nullptr; // none for inserts
        const std::vector<Variant>* NewValues = nullptr; // none for deletes
        // Modifications: the slots that may differ between the two.
        TColumnMask Changed = kEveryColumn;
    };
    [[nodiscard]] std::vector<TPendingChangeView> PendingChangeViews() const;
    // The same views one by one, `visit(const TPendingChangeView&)`, without
    // a list (an apply of many rows builds its own).
    template <class F> void ForEachPendingChange(F&& visit) const {
        if (!Active())
            return;
        FLog.ForEachPending([&](const TChangeLog::TPending& pending) {
            TPendingChangeView view{pending.Id, pending.Kind, pending.Original, nullptr,
                                    pending.Changed};
            if (view.Kind != ukDelete)
                if (const TRecord* record = FindRecordById(pending.Id))
                    view.NewValues = &record->Values;
            visit(static_cast<const TPendingChangeView&>(view));
        });
    }
    // The place of a data field's value in TPendingChange's vectors; -1 for
    // fields without a column.
    [[nodiscard]] int ValueIndex(const TField& field) const;
    // The change reached the server: it leaves the log and the row's values
    // become its originals. `serverValues` (value index, value) are written
    // into the row first without being logged (an identity read back).
    void MarkApplied(TChangeId id, const std::vector<std::pair<int, Variant>>& serverValues = {});
    // The change failed: it stays pending and carries `message`.
    void MarkFailed(TChangeId id, String message);

    // --- filter --------------------------------------------------------------
    [[nodiscard]] const String& Filter() const { return FFilterText; }
    // While open the text is parsed at once (filtered or not) and a text
    // that does not parse is refused; while filtered, the first visible
    // record then becomes current. A closed dataset parses it on open.
    void SetFilter(String text);
    [[nodiscard]] bool Filtered() const { return FFiltered; }
    void SetFiltered(bool value);
    [[nodiscard]] TFilterOptions FilterOptions() const { return FFilterOptions; }
    void SetFilterOptions(TFilterOptions value);

    // --- indexes ---------------------------------------------------------------
    // A ";"-list of fields to order by, ascending; empty: storage order.
    // Setting it clears IndexName. The current record stays current.
    [[nodiscard]] const String& IndexFieldNames() const { return FIndexFieldNames; }
    void SetIndexFieldNames(String fields);
    // Defines a named index; EDatabaseError for a name in use, an unknown
    // field, or (unique) rows that already share a key.
    void AddIndex(String name, String fields, TIndexOptions options = 0, String descFields = {},
                  String caseInsFields = {});
    void DeleteIndex(StringView name);
    [[nodiscard]] const std::vector<TIndexDef>& IndexDefs() const { return FIndexDefs; }
    // Selects a named index (empty: none); setting it clears IndexFieldNames.
    [[nodiscard]] const String& IndexName() const { return FIndexName; }
    void SetIndexName(String name);

    // --- nested-dataset fields ----------------------------------------------
    // Binds this (closed) client to an ftDataSet field of a master client;
    // none unbinds. The master is not owned; either side may go first.
    //
    // The field's rows (of every master row) and their pending changes
    // belong to the master. The detail takes them up when it opens (a bound
    // detail reads no rows of its own: no row source, its definitions from
    // its own or else from the rows') and gives them back when it closes or
    // goes; one open detail per field at a time (a second open is refused,
    // so no row is shown twice or lost). While no detail is open the master
    // keeps them: deleting a master row still deletes its rows (logged), the
    // master's change count, CancelUpdates and MergeChangeLog cover them,
    // and the apply step finds them through NestedRows. The master's Close,
    // Open and EmptyDataSet drop them.
    void SetDataSetField(TField* field);
    [[nodiscard]] TField* DataSetField() const { return FDataSetField; }
    [[nodiscard]] TClientDataSet* Master() const { return FMaster; }
    // Where the rows of one of this master's nested fields are now: the open
    // detail showing them, else the master's own store (an in-memory client
    // dataset with the detail's definitions). `Details` are the clients bound
    // to the field (open or not), whose providers write the rows. Only
    // fields holding rows or changes are listed.
    struct TNestedRows {
        String FieldName;
        TClientDataSet* Rows = nullptr;
        std::vector<TClientDataSet*> Details;
    };
    [[nodiscard]] std::vector<TNestedRows> NestedRows() const;
    // The name of the master's nested field this client is bound to (kept
    // while the master's fields come and go); empty when unbound.
    [[nodiscard]] const String& DataSetFieldName() const { return FDataSetFieldName; }
    // The clients bound to this master's nested fields, open or not.
    [[nodiscard]] const std::vector<TClientDataSet*>& Details() const { return FDetails; }
    // A stored row by its id (visible or not); none when there is none. Its
    // Parent names the master row of a nested row.
    [[nodiscard]] const TRecord* FindRow(TChangeId id) const { return FindRecordById(id); }
    // Puts rows read from outside (the server) under this open master's
    // rows of nested field `fieldName`, as loaded: nothing is logged. A row
    // goes under the master row whose `masterFields` hold the values of its
    // `detailFields` (compared as text); a row that matches no master row,
    // or has a NULL link value, is left out. `defs` describe the rows'
    // values. Replaces what the master holds of the field; refused while an
    // open detail shows the field's rows.
    void LoadNestedRows(StringView fieldName, const TFieldDefs& defs,
                        const std::vector<String>& masterFields,
                        const std::vector<String>& detailFields,
                        std::vector<std::vector<Variant>> rows);

protected:
    void InternalOpen() override;
    TRecord& InternalPost(TRecord& buffer, bool inserting, int position) override;
    void InternalDelete(int position) override;
    void InternalClose() override;
    void PrepareView() override;
    [[nodiscard]] bool RecordAccepted(const TRecord& record) const override;
    void SelectRecords(std::vector<TRecord*>& accepted) const override;
    void MarkVisible(const std::vector<TRecord*>& before,
                     const std::vector<TRecord*>& after) override;
    [[nodiscard]] bool OrderedView() const override { return !FActiveKey.Empty(); }
    [[nodiscard]] bool RecordBefore(const TRecord& a, const TRecord& b) const override;
    [[nodiscard]] int FindRecord(const std::vector<TField*>& keys,
                                 const std::vector<Variant>& wanted,
                                 TLocateOptions options) const override;
    void DoEvent(TDataSetEvent event) override;

private:
    void UndoStep(TChangeLog::TStep step, bool followChange);
    void RestoreValues(TRecord& record, std::vector<Variant> values);
    // Filter and index changes.
    [[nodiscard]] std::unique_ptr<TFilterExpression> ParseFilter(StringView text,
                                                                 TFilterOptions options) const;
    void ApplyFilter(String text, bool filtered, TFilterOptions options);
    [[nodiscard]] TIndexDef ActiveIndexDef() const;
    void ApplyIndex(String indexName, String fieldNames);
    void BindUniqueKeys();
    void CheckUnique(const TRecord& candidate, const TRecord* replacing) const;
    [[nodiscard]] int FindByIndex(const std::vector<TField*>& keys,
                                  const std::vector<Variant>& wanted, TLocateOptions options) const;
    [[nodiscard]] int FindByColumns(const std::vector<TField*>& keys,
                                    const std::vector<Variant>& wanted,
                                    TLocateOptions options) const;
    [[nodiscard]] const TColumn& ColumnOf(int slot, TColumnLayout layout) const;
    // Carry the column snapshot over one post of `record` (an edit at view
    // place `position`, or an insert) or the delete of the record stored
    // at `storageIndex`, so that a locate right after it need not scan.
    void ColumnsFollowPost(const TRecord& record, bool inserted, int position,
                           uint64_t versionBefore);
    void ColumnsFollowDelete(int storageIndex, uint64_t versionBefore);
    // Nested rows.
    [[nodiscard]] uint64_t MasterRowId() const;
    void MasterScrolled();
    void DeleteNestedRows(uint64_t parent);
    void DetachFromMaster();
    // Detail side: takes the field's rows from the master / gives them back.
    void TakeNestedRows();
    void GiveBackNestedRows();
    [[nodiscard]] std::unique_ptr<TClientDataSet>* NestedStore(StringView fieldName);
    [[nodiscard]] int NestedChangeCount() const;
    // Master side: gives the nested rows of master row `parent` their
    // original state (an undone or reverted master row takes them along).
    void RevertNestedRowsOf(TChangeId parent);
    // Detail side: the same for the rows of this dataset under `parent`.
    void RevertRowsOf(TChangeId parent);
    // Master side: an edit of a master row owns the nested changes made
    // while it lasts: Edit notes where each nested field's history stands,
    // Cancel takes the nested steps after that back.
    void MarkNestedSteps();
    void UndoNestedSteps();

    TChangeLog FLog;
    bool FLogChanges = true;
    TClientRowSource FRowSource;

    String FFilterText;
    bool FFiltered = false;
    TFilterOptions FFilterOptions = 0;
    std::unique_ptr<TFilterExpression> FFilter; // while open, filtered and not empty

    std::vector<TIndexDef> FIndexDefs;
    String FIndexName;
    String FIndexFieldNames;
    TIndexKey FActiveKey;               // while open
    std::vector<TIndexKey> FUniqueKeys; // while open

    // Scans over many rows read column snapshots; a locate uses them when
    // they are there or when the search before it scanned the rows. Posts
    // and deletes carry them over; other changes drop them.
    TColumnSnapshot FColumns;
    mutable std::vector<uint8_t> FMask;
    mutable TFilterExpression::TMaskStack FMaskStack;
    mutable std::vector<TRecord*> FSelectedRows;
    // The rows of the view as the last selection by mask chose them (one
    // byte per stored record), valid while the data version is
    // FSelectedVersion; RebuildView then touches only the rows that change.
    mutable bool FMaskSelected = false;
    std::vector<uint8_t> FSelected;
    uint64_t FSelectedVersion = 0;
    mutable bool FScannedBefore = false; // the last search scanned the rows

    TField* FDataSetField = nullptr;
    String FDataSetFieldName; // kept: a master's default fields go on close
    TClientDataSet* FMaster = nullptr;
    std::vector<TClientDataSet*> FDetails;
    // Master side: the rows of nested fields that no open detail holds, by
    // field name.
    std::vector<std::pair<String, std::unique_ptr<TClientDataSet>>> FNestedStores;
    // Master side, while a row is edited: each nested field's undo history
    // length when the edit began.
    std::vector<std::pair<String, size_t>> FNestedMarks;
};

} // namespace tesvora
