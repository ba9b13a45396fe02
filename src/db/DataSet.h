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
#include <vector>

#include "db/Field.h"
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
// as long as the dataset is open.
struct TRecord {
    std::vector<Variant> Values;
    uint64_t Id = 0;
};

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
    void Refresh();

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

    // Moves to the first record whose `keyFields` (";"-list) equal `values`;
    // false (and no move) when none does.
    bool Locate(StringView keyFields, const std::vector<Variant>& values,
                TLocateOptions options = 0);
    // The `resultField` value of the first record matching like Locate, Null
    // when none; the cursor does not move.
    [[nodiscard]] Variant Lookup(StringView keyFields, const std::vector<Variant>& values,
                                 StringView resultField) const;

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
    // Store an edited or inserted record (`buffer`, slot values) at
    // `position` (inserts) or over the current record. Change logs hook here.
    virtual void InternalPost(TRecord& buffer, bool inserting, int position);
    virtual void InternalDelete(int position);
    // Whether a record is visible (filters hook here).
    [[nodiscard]] virtual bool RecordAccepted(const TRecord& record) const;
    // Reports a moment: the base calls the handler set with SetEvent.
    virtual void DoEvent(TDataSetEvent event);

    // A row read by InternalOpen, values in the order of FieldDefs.
    void AddLoadedRecord(std::vector<Variant> values);
    [[nodiscard]] const std::vector<std::unique_ptr<TRecord>>& Records() const { return FRecords; }
    // Index of the current record in Records(); -1 without one.
    [[nodiscard]] int CurrentIndex() const { return FCurrent; }
    void CheckActive() const;

private:
    void OpenCursor();
    void CloseCursor();
    void BindFields();
    int SlotCount() const;
    void StartInsert(bool append);
    [[nodiscard]] int NextAccepted(int from, int step) const;
    void MoveTo(int index);
    [[nodiscard]] int FindRecord(const std::vector<TField*>& keys,
                                 const std::vector<Variant>& values, TLocateOptions options) const;
    [[nodiscard]] std::vector<TField*> KeyFieldsOf(StringView keyFields, size_t valueCount) const;
    [[nodiscard]] Variant LookupValue(const TField& field) const;
    void CheckRequired() const;

    TFieldDefs FFieldDefs;
    std::vector<std::unique_ptr<TField>> FFields;
    bool FDefaultFields = false;
    TDataSetState FState = dsInactive;
    std::vector<std::unique_ptr<TRecord>> FRecords;
    uint64_t FNextId = 1;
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
