// TDataSet: the in-memory row set of the data-access layer.
//
// A dataset holds field definitions, the fields built from them and an
// ordered list of records, with a cursor on the current record. Queries
// fill it from a result set (TBaseQuery overrides InternalOpen); used on its
// own it is an in-memory table made from its field definitions (or from its
// persistent fields when it has no definitions). Client datasets build their
// change log, filters and indexes on the hooks below (InternalPost,
// InternalDelete, RecordAccepted, DoEvent), so every row set of the
// framework is this one model.
//
// States: closed (dsInactive) -> open (dsBrowse) -> editing one record
// (dsEdit, dsInsert) -> Post or Cancel -> dsBrowse. Navigating away from an
// edited record posts it. Opening a dataset without persistent fields makes
// default fields, one per definition, that are released again on Close;
// persistent fields (CreateField while closed) stay and are bound to the
// definitions by name on every open.
//
// Records are kept in storage order; navigation, record numbers and locate
// work on the view: the records that RecordAccepted lets through, in the
// order that OrderedView/RecordBefore give (storage order by default). The
// view follows every post and delete at once, so record numbers stay exact
// and bookmarks (record ids) stay valid across inserts and deletes of other
// records.
//
// Failure: EDatabaseError with the dataset's name in front ("Name: Field 'X'
// not found") for a missing field, a closed or read-only dataset, a record
// not in edit mode, a required field without value. A failed Open leaves the
// dataset closed; a failed Post leaves the record in edit mode with its
// values, so nothing typed is lost.
//
// Thread use: a dataset belongs to the thread that uses it; nothing is locked.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "dataset/Field.h"
#include "util/Component.h"
#include "util/Types.h"
#include "util/Variant.h"

namespace tesvora {

enum TDataSetState : uint8_t {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
    dsOpening
};

// The moments a dataset reports, in the order of the client dataset's
// change messages (message number = ordinal + 1).
enum class TDataSetEvent : uint8_t {
    AfterCancel,
    AfterClose,
    AfterDelete,
    AfterEdit,
    AfterInsert,
    AfterOpen,
    AfterPost,
    AfterRefresh,
    AfterScroll,
    BeforeCancel,
    BeforeClose,
    BeforeDelete,
    BeforeEdit,
    BeforeInsert,
    BeforeOpen,
    BeforePost,
    BeforeRefresh,
    BeforeScroll,
    CalcFields,
    NewRecord
};
inline constexpr int DataSetEventCount = static_cast<int>(TDataSetEvent::NewRecord) + 1;

using TDataSetNotifyEvent = std::function<void(TDataSet&)>;

// One row: a value per field slot. The id identifies the row for bookmarks
// as long as the dataset is open. Parent is the id of the master row a
// nested (detail) row belongs to; 0 for top-level rows.
struct TRecord {
    std::vector<Variant> Values;
    uint64_t Id = 0;
    uint64_t Parent = 0;
    // Whether the record is in the dataset's view; kept by the dataset.
    bool Visible = false;
};

// The record's value in `slot`; NULL for a slot the record does not have
// (a field added after it was made).
const Variant& SlotValue(const TRecord& record, int slot);

using TBookmark = uint64_t; // 0: no record

enum TLocateOption : uint8_t { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = uint8_t;

// A component: it may own other components (a query owns its client
// dataset) and carries a name that messages put in front.
class TDataSet : public TComponent {
public:
    TDataSet();
    ~TDataSet() override;
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    // --- structure ---------------------------------------------------------
    [[nodiscard]] TFieldDefs& FieldDefs() { return FFieldDefs; }
    [[nodiscard]] const TFieldDefs& FieldDefs() const { return FFieldDefs; }
    [[nodiscard]] int FieldCount() const { return static_cast<int>(FFields.size()); }
    // ERangeError for an index outside the list.
    [[nodiscard]] TField& Fields(int index) const;
    // Without regard to case; none / EDatabaseError "Field 'X' not found".
    [[nodiscard]] TField* FindField(StringView name) const;
    [[nodiscard]] TField& FieldByName(StringView name) const;
    // A persistent field, made while the dataset is closed. An existing field
    // of the same name (any case) is returned instead of a second one.
    TField& CreateField(const TFieldDef& def, TFieldKind kind = fkData);
    // Releases every field (closed datasets only).
    void DestroyFields();
    // True while the fields were made by Open from the definitions.
    [[nodiscard]] bool DefaultFields() const { return FDefaultFields; }
    // Fills the field definitions without opening (a query asks the server).
    virtual void UpdateFieldDefs() {}

    // --- opening and closing -------------------------------------------------
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    [[nodiscard]] bool Active() const { return FState != dsInactive; }
    virtual void SetActive(bool value);
    [[nodiscard]] TDataSetState State() const { return FState; }
    // Closes and opens again, keeping the position by record number when
    // there are still that many records.
    virtual void Refresh();

    // --- navigation ----------------------------------------------------------
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    // Moves up to `distance` records; answers how far it moved.
    int MoveBy(int distance);
    [[nodiscard]] bool Bof() const { return FBof; }
    [[nodiscard]] bool Eof() const { return FEof; }
    [[nodiscard]] bool IsEmpty() const;
    [[nodiscard]] int RecordCount() const;
    // 1-based position of the current record; -1 without one.
    [[nodiscard]] int RecNo() const;
    // ERangeError when no record has that number.
    void SetRecNo(int recNo);

    [[nodiscard]] TBookmark GetBookmark() const;
    [[nodiscard]] bool BookmarkValid(TBookmark bookmark) const;
    // EDatabaseError "Record not found" when the record no longer exists.
    void GotoBookmark(TBookmark bookmark);

    // Moves to the first record (in the current order) whose `keyFields`
    // (";"-list) equal `values`; false (and no move) when none does. Text
    // keys compare without regard to case with loCaseInsensitive and as a
    // leading part with loPartialKey.
    bool Locate(StringView keyFields, const std::vector<Variant>& values,
                TLocateOptions options = 0);
    // The `resultField` value of the first record matching like Locate, Null
    // when none; the cursor does not move.
    [[nodiscard]] Variant Lookup(StringView keyFields, const std::vector<Variant>& values,
                                 StringView resultField) const;
    // The stored value of `field` in every visible record, in view order.
    // Neither the cursor nor an edit or insert in progress is touched, so a
    // master may read every row's key while a row is being inserted.
    [[nodiscard]] std::vector<Variant> ColumnValues(const TField& field) const;

    // --- editing --------------------------------------------------------------
    [[nodiscard]] virtual bool CanModify() const { return !FReadOnly; }
    [[nodiscard]] bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    // Posts a changed record, cancels an unchanged one.
    void CheckBrowseMode();
    [[nodiscard]] bool Modified() const { return FModified; }

    // Display controls; counted so that nested sections stay balanced.
    void DisableControls() { ++FDisableCount; }
    void EnableControls() {
        if (FDisableCount > 0)
            --FDisableCount;
    }
    [[nodiscard]] bool ControlsDisabled() const { return FDisableCount > 0; }

    // Handlers for the reported moments; called after the dataset's own
    // handling by DoEvent.
    void SetEvent(TDataSetEvent event, TDataSetNotifyEvent handler);
    [[nodiscard]] const TDataSetNotifyEvent& GetEvent(TDataSetEvent event) const;

    // Field values of the current record (the edit buffer while editing);
    // used by TField. Null without a current record.
    [[nodiscard]] Variant GetFieldValue(const TField& field) const;
    void SetFieldValue(TField& field, const Variant& value);

    // EDatabaseError carrying this dataset's name in front of `message`.
    [[noreturn]] void DatabaseError(StringView message) const;

protected:
    // Fill FieldDefs and the records (AddLoadedRecord). The base makes an
    // empty in-memory table: definitions from the persistent fields when
    // there are none.
    virtual void InternalOpen();
    // Release what InternalOpen acquired; records and default fields are
    // cleared by the base afterwards.
    virtual void InternalClose() {}
    // Called on open once the fields are bound and before the view is
    // built: filters and indexes bind to the fields here. Raising fails
    // the open.
    virtual void PrepareView() {}
    // Store an edited or inserted record (`buffer`, slot values): an insert
    // goes before the view record at `position` (at the end when `position`
    // is the view's size), an edit over the view record at `position`.
    // Answers the stored record; the view already shows it in its place.
    // Change logs hook here.
    virtual TRecord& InternalPost(TRecord& buffer, bool inserting, int position);
    // Remove the view record at `position`.
    virtual void InternalDelete(int position);
    // Whether a record is visible (filters hook here). Evaluated when a
    // record enters the view and by RebuildView, not on every move.
    [[nodiscard]] virtual bool RecordAccepted(const TRecord& record) const;
    // The view's order: storage order unless OrderedView, then sorted by
    // RecordBefore (a strict weak order; equal records keep storage order).
    [[nodiscard]] virtual bool OrderedView() const { return false; }
    [[nodiscard]] virtual bool RecordBefore(const TRecord& a, const TRecord& b) const;
    // Finds the view position of the first record matching like Locate;
    // -1 when none. Indexed datasets search their order instead of a scan.
    [[nodiscard]] virtual int FindRecord(const std::vector<TField*>& keys,
                                         const std::vector<Variant>& wanted,
                                         TLocateOptions options) const;
    // Whether `record` matches `wanted` (already converted by the key
    // fields) as Locate compares.
    [[nodiscard]] static bool KeysMatch(const TRecord& record, const std::vector<TField*>& keys,
                                        const std::vector<Variant>& wanted, TLocateOptions options);
    // One stored value against one converted search value, as Locate
    // compares.
    [[nodiscard]] static bool ValueMatches(const Variant& have, const Variant& want,
                                           TLocateOptions options);
    // The accepted records in storage order, for RebuildView. The base asks
    // RecordAccepted for each; filters may answer for all rows at once.
    virtual void SelectRecords(std::vector<TRecord*>& accepted) const;
    // Clears Visible on the records of `before` (the view RebuildView
    // replaces) and sets it on those of `after` (what SelectRecords chose).
    // A dataset that knows which records entered or left may touch only
    // those.
    virtual void MarkVisible(const std::vector<TRecord*>& before,
                             const std::vector<TRecord*>& after);

    // Reports a moment: the base calls the handler set with SetEvent.
    virtual void DoEvent(TDataSetEvent event);

    // A row read by InternalOpen, values in the order of FieldDefs.
    void AddLoadedRecord(std::vector<Variant> values);
    // Every stored record, visible or not, in storage order.
    [[nodiscard]] const std::vector<std::unique_ptr<TRecord>>& Records() const { return FRecords; }
    // The visible records in the current order; navigation works on these.
    [[nodiscard]] const std::vector<TRecord*>& View() const { return FView; }
    // Position of the current record in View(); -1 without one.
    [[nodiscard]] int CurrentIndex() const { return FCurrent; }
    // The current stored record (not the edit buffer); none without one.
    [[nodiscard]] TRecord* CurrentRecord() const;
    void CheckActive() const;

    // --- storage for change logs and views --------------------------------
    // Recomputes the view after a filter or order change. The current
    // record stays current while visible, else the first record becomes
    // current. No moments are reported.
    void RebuildView();
    // The stored record with that id, visible or not; none when there is none.
    [[nodiscard]] TRecord* FindRecordById(TBookmark id) const;
    // Position of a record in View(); -1 when it is not visible.
    [[nodiscard]] int ViewIndexOf(const TRecord& record) const;
    // Takes a stored record out of storage and view; `storageIndex` gets its
    // place so that AttachRecord can put it back. A current record gives the
    // current position to the next visible record (else the previous).
    [[nodiscard]] std::unique_ptr<TRecord> DetachRecord(const TRecord& record, int& storageIndex);
    // Puts a record back at `storageIndex` (clamped) and into the view when
    // accepted; the current record stays current. Answers the stored record.
    TRecord& AttachRecord(std::unique_ptr<TRecord> record, int storageIndex);
    // Re-places a stored record in the view after its values changed
    // outside Post (undo, revert); the current record stays current while
    // visible.
    void RecordChanged(TRecord& record);
    // Makes the view record at `index` current without reporting a scroll.
    void SetCurrentIndex(int index);
    // Changes with every stored value or record that is added, changed or
    // removed; copies of the values (column snapshots) compare it.
    [[nodiscard]] uint64_t DataVersion() const { return FDataVersion; }
    // Releases every stored record (the dataset stays open, empty).
    void ClearRecords();
    // Hands every stored record over (a nested detail giving its rows back
    // to its master); the dataset is left empty, with no current record.
    [[nodiscard]] std::vector<std::unique_ptr<TRecord>> TakeRecords();
    // Stores records handed over by TakeRecords, after the ones there; their
    // ids stay (bookmarks and change logs refer to them) and new records get
    // higher ones. An open dataset shows them at once.
    void AdoptRecords(std::vector<std::unique_ptr<TRecord>> records);

private:
    void OpenCursor();
    void CloseCursor();
    void BindFields();
    int SlotCount() const;
    void StartInsert(bool append);
    void MoveTo(int index);
    [[nodiscard]] int FindConverted(const std::vector<TField*>& keys,
                                    const std::vector<Variant>& values,
                                    TLocateOptions options) const;
    [[nodiscard]] std::vector<TField*> KeyFieldsOf(StringView keyFields, size_t valueCount) const;
    // Where an accepted record goes in the view; `hint` is the position in
    // storage order terms for unordered views.
    [[nodiscard]] int ViewPlaceFor(const TRecord& record, int hint) const;
    [[nodiscard]] int ViewPlaceInStorageOrder(const TRecord& record) const;
    void PlaceInView(TRecord& record, int hint);
    void RemoveFromView(int index);
    [[nodiscard]] Variant LookupValue(const TField& field) const;
    void CheckRequired() const;

    TFieldDefs FFieldDefs;
    std::vector<std::unique_ptr<TField>> FFields;
    bool FDefaultFields = false;
    TDataSetState FState = dsInactive;
    std::vector<std::unique_ptr<TRecord>> FRecords;
    std::vector<TRecord*> FView;
    std::vector<TRecord*> FPreviousView; // RebuildView's scratch
    // Records by id, built on the first search after a change of storage
    // and kept up to date while it is valid.
    mutable std::unordered_map<uint64_t, TRecord*> FById;
    mutable bool FByIdValid = false;
    uint64_t FNextId = 1;
    uint64_t FDataVersion = 1;
    int FCurrent = -1;
    bool FBof = true;
    bool FEof = true;
    // The record being edited or inserted and where an insert goes.
    std::unique_ptr<TRecord> FBuffer;
    int FInsertPosition = -1;
    bool FModified = false;
    bool FReadOnly = false;
    int FDisableCount = 0;
    std::array<TDataSetNotifyEvent, DataSetEventCount> FEvents;
};

} // namespace tesvora
