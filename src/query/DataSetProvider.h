// TDataSetProvider: the bridge between a query and the client dataset that
// holds its rows in memory.
//
// Reading: GetRecords opens the query afresh, hands its field definitions
// and rows to the client and closes it again (the rows live in the client). It also takes note of
// each column's provider flags at that moment (TExtQuery sets them when it opens), since the
// query's own fields may be gone by the time changes are applied.
//
// Writing: ApplyUpdates turns the client's pending changes into INSERT,
// UPDATE and DELETE statements on the update table, every value a
// parameter:
//
//   INSERT INTO dbo.T (A,B) VALUES (:A,:B)          columns that have a value
//   UPDATE dbo.T SET A=:A WHERE Id=:OLD_Id           changed columns only
//   DELETE FROM dbo.T WHERE Id=:OLD_Id
//
// A column is written when its flags hold pfInUpdate and it is no
// auto-increment column; the WHERE part is chosen by UpdateMode (key
// columns, pfInKey, by default) from the original values, and a NULL
// original reads "X IS NULL". An insert into a table with an
// auto-increment column reads the server's identity for the new row back
// into the change. An UPDATE or DELETE that hits no row is an error
// ("Record not found or changed by another user"): the row changed on the
// server since it was read.
//
// Consecutive changes that make the same statement go to the connection as
// one run of rows (ExecuteRows), at most kRunLength at a time: the
// statements and their order stay as they are, but a driver can keep the
// statement prepared and its own code hot for the whole run. A change with
// something between its statement and the next (the before-update handler,
// the identity read after an insert) goes alone.
//
// All statements of one apply run in one transaction on the query's state:
// a transaction of its own when the state holds none (committed when the
// errors stay within maxErrors, rolled back otherwise), a save point inside
// the caller's transaction otherwise, so that an aborted apply leaves the
// server as the client's change log says: nothing of it written. Each
// failed change is reported to the reconcile handler after the outcome is
// known.
//
// Ownership: a provider is a component, normally owned by its query; it
// does not own the query. Thread use: the query's thread.
// Failure: an error of the transaction itself (begin, commit) propagates;
// errors of single statements become reconcile errors.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/BaseQuery.h"
#include "dataset/ChangeLog.h"
#include "dataset/Field.h"
#include "util/Component.h"
#include "util/Types.h"
#include "util/Variant.h"

namespace tesvora {

// Which columns find the row of an UPDATE or DELETE: every pfInWhere
// column, the key and the changed pfInWhere columns, or the key only.
enum TUpdateMode : uint8_t { upWhereAll, upWhereChanged, upWhereKeyOnly };

enum TProviderOption : uint8_t {
    poFetchDetailsOnDemand = 1,
    poAutoRefresh = 2,
    poPropogateChanges = 4,
    poRetainServerOrder = 8
};
using TProviderOptions = uint8_t;

// One column as the provider writes it.
struct TProviderColumn {
    String Name;
    TFieldType DataType = ftUnknown;
    TProviderFlags Flags = 0;
};

// One pending change of the client: the row's values before (modify,
// delete) and after (modify, insert), one per column of the provider's
// Columns(), in that order (values after them are not read). The caller may lend its own vectors
// instead of filling OldValues/NewValues (LentOld/LentNew, which win when set): they must stay
// unchanged until ApplyUpdates returns.
struct TProviderChange {
    TUpdateKind Kind = ukModify;
    std::vector<Variant> OldValues;
    std::vector<Variant> NewValues;
    const std::vector<Variant>* LentOld = nullptr;
    const std::vector<Variant>* LentNew = nullptr;
    [[nodiscard]] const std::vector<Variant>& Old() const { return LentOld ? *LentOld : OldValues; }
    [[nodiscard]] const std::vector<Variant>& New() const { return LentNew ? *LentNew : NewValues; }

    // Set by ApplyUpdates: the change reached the server and was kept.
    bool Applied = false;
    // Modifications: the columns that may differ between Old() and New()
    // (bit i: column i, the top bit: column 31 and later); only these are
    // compared to find what the UPDATE writes.
    TColumnMask MayDiffer = kEveryColumn;
    // Set by ApplyUpdates for a kept insert into a table with an
    // auto-increment column: the value the server gave it.
    Variant Identity{};
};

struct TReconcileError {
    // The server's (or driver's) message.
    String Message;
    // The server's error number, 0 when there is none.
    int ErrorCode = 0;
    TUpdateKind UpdateKind = ukModify;
    // Position of the change in the list given to ApplyUpdates.
    int ChangeIndex = -1;
};

// What the client wants done with a failed change. Skip and Cancel leave it
// pending; Abort stops the reporting of further errors.
enum TReconcileAction : uint8_t { raSkip, raAbort, raCancel };
using TReconcileErrorEvent = std::function<TReconcileAction(const TReconcileError&)>;

// The transaction of one apply step: a transaction of its own on the state
// (or, without a state, on the connection) when none is open, a save point
// inside the caller's transaction otherwise. Rolled back unless committed;
// a roll-back never raises (a lost connection has undone the work anyway).
class TApplyTransaction {
public:
    // Neither is owned; both must outlive the transaction.
    TApplyTransaction(TXState* state, TDbClientConnection& connection);
    ~TApplyTransaction();
    TApplyTransaction(const TApplyTransaction&) = delete;
    TApplyTransaction& operator=(const TApplyTransaction&) = delete;

    void Begin();
    void Commit();
    void Rollback() noexcept;

private:
    // Commits or rolls back what Begin started; nothing when it started none.
    void End(bool commit);

    enum class TKind { None, State, SavePoint, Connection };
    TXState* FState;
    TDbClientConnection& FConnection;
    TKind FKind = TKind::None;
};

class TDataSetProvider : public TComponent {
public:
    // On `dataSet`, which must outlive the provider (its owner normally).
    explicit TDataSetProvider(TBaseQuery& dataSet);
    ~TDataSetProvider() override;

    [[nodiscard]] TBaseQuery& DataSet() const { return FDataSet; }
    [[nodiscard]] TProviderOptions Options() const { return FOptions; }
    void SetOptions(TProviderOptions value) { FOptions = value; }
    [[nodiscard]] TUpdateMode UpdateMode() const { return FUpdateMode; }
    void SetUpdateMode(TUpdateMode value) {
        FUpdateMode = value;
        ResetPlans();
    }
    // A read-only provider refuses every apply.
    [[nodiscard]] bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    // The table the statements write ("dbo." is put in front).
    [[nodiscard]] const String& UpdateTableName() const { return FUpdateTableName; }
    void SetUpdateTableName(String value) {
        FUpdateTableName = std::move(value);
        ResetPlans();
    }
    // The column the server numbers itself, besides columns of type
    // ftAutoInc (a query's own fields may carry the plain integer type).
    [[nodiscard]] const String& AutoIncFieldName() const { return FAutoIncFieldName; }
    void SetAutoIncFieldName(String value) {
        FAutoIncFieldName = std::move(value);
        ResetPlans();
    }
    // Called before each change is sent (inside the apply's transaction);
    // an error raised there fails that change like a server error.
    using TBeforeUpdateRecordEvent = std::function<void(const TProviderChange& change)>;
    void SetBeforeUpdateRecord(TBeforeUpdateRecordEvent handler) {
        FBeforeUpdateRecord = std::move(handler);
    }
    [[nodiscard]] bool HasBeforeUpdateRecord() const { return bool(FBeforeUpdateRecord); }
    // The index in Columns() of the auto-increment column; -1 without one.
    [[nodiscard]] int AutoIncColumn() const;

    // Opens the query (closing it first when open), copies the definitions
    // of its data fields into `defs` (cleared first), passes every row, one
    // value per definition, to `onRow`, and closes the query.
    void GetRecords(TFieldDefs& defs, const std::function<void(std::vector<Variant>)>& onRow);
    // The columns noted by the last GetRecords (or SetColumns).
    [[nodiscard]] const std::vector<TProviderColumn>& Columns() const { return FColumns; }
    void SetColumns(std::vector<TProviderColumn> columns) {
        FColumns = std::move(columns);
        ResetPlans();
    }

    // Writes `changes` (see the header comment); answers the number of
    // failed changes. maxErrors -1 allows any number; otherwise the apply
    // stops at error maxErrors + 1 and nothing of it is kept. Applied is set
    // on the changes that were kept.
    int ApplyUpdates(std::vector<TProviderChange>& changes, int maxErrors,
                     const TReconcileErrorEvent& onReconcileError);

    // The connection the changes are written on: the query's; EDatabaseError
    // when it has none.
    [[nodiscard]] TDbClientConnection& Connection() const;

    // The statement and parameters of one change (what ApplyUpdates sends).
    struct TStatement {
        String Sql;
        TDbStatementParams Params;
    };
    [[nodiscard]] TStatement Statement(const TProviderChange& change) const;

private:
    // The statement of one shape of change and where each parameter's value
    // comes from; changes of the same shape (kind, columns written, WHERE
    // columns that are NULL) share it, so it is made once per shape.
    struct TPlan {
        struct TParam {
            String Name;
            size_t Column = 0;
            bool Old = false; // the original value, else the current one

            [[nodiscard]] const Variant& Of(const TProviderChange& change) const {
                return Old ? change.Old()[Column] : change.New()[Column];
            }
            // The change's value as sent (an empty one as NULL), assigned in
            // place: a text reuses the room of the last one.
            void Put(const TProviderChange& change, Variant& slot) const {
                const Variant& value = Of(change);
                if (value.IsEmpty())
                    slot = Variant::Null();
                else
                    slot = value;
            }
        };
        String Sql; // empty: nothing to send
        std::vector<TParam> Params;
        // The parameters as sent: names and types made with the plan, the
        // values put in for each change (no list built per change).
        TDbStatementParams Bound;
    };
    // Forgets the plans and the column traits (settings or columns changed).
    void ResetPlans();
    [[nodiscard]] bool Writes(const TProviderColumn& column) const;
    [[nodiscard]] bool InWhere(const TProviderColumn& column, bool changed) const;
    void Shape(const TProviderChange& change, std::string& shape) const;
    // The plan of the change's shape, made on its first use.
    [[nodiscard]] TPlan& PlanOf(const TProviderChange& change) const;
    [[nodiscard]] TPlan MakePlan(const std::string& shape) const;
    void AddWhere(const std::string& shape, TPlan& plan) const;
    // Whether the change has a value for every column it needs.
    [[nodiscard]] bool Fits(const TProviderChange& change) const;
    void ApplyOne(TProviderChange& change);
    // Sends changes[first] and the changes after it that share its
    // statement, as one run of rows on the connection (at most kRunLength).
    // `sent` counts those that went through (marked Applied); the error of
    // the change after them, if one failed, propagates.
    void SendRun(std::vector<TProviderChange>& changes, size_t first, size_t& sent);
    static constexpr size_t kRunLength = 256;

    TBaseQuery& FDataSet;
    TProviderOptions FOptions = 0;
    TUpdateMode FUpdateMode = upWhereKeyOnly;
    bool FReadOnly = false;
    String FUpdateTableName;
    String FAutoIncFieldName;
    TBeforeUpdateRecordEvent FBeforeUpdateRecord;
    std::vector<TProviderColumn> FColumns;
    mutable std::unordered_map<std::string, TPlan> FPlans;
    mutable std::string FShape; // the shape of the change at hand
    // The plan used last, with its shape (none after the plans were reset).
    mutable std::pair<const std::string, TPlan>* FLastPlan = nullptr;
    // Per column what the settings make of it (written, in the WHERE part
    // with and without a change), made once for the columns; empty: stale.
    mutable std::vector<uint8_t> FTraits;
    // SendRun's values and counts, kept between runs.
    std::vector<Variant> FRunValues;
    std::vector<int64_t> FRunCounts;
};

} // namespace tesvora
