// The client datasets of the table-driven queries.
//
// TDataSetFieldClient: a client dataset that can show the rows of a nested
// dataset field of its master query's client (a detail): with MasterFX set,
// every open binds it to the master client's field named after the owner
// query's component name.
//
// TBasicClient: the client dataset that every TExtQuery makes on first use
// (ExtQuery.h). It reads its rows through the query's provider
// (DataSetProvider.h), collects edits in its change log and sends them in
// one apply step. It publishes its change messages through EventSubject():
// the message number is the moment's TDataSetEvent ordinal + 1 (1 after
// cancel ... 20 new record), each sent right after the dataset's own
// handling of the moment, except 10 (before cancel), sent before it; 9
// (after scroll) comes after the owner query has synchronised its detail
// queries; 21 when field definitions and persistent fields were just made.
// A disabled subject delivers nothing. The data of every message is the
// client.
//
// The apply step (ApplyUpdates): refused on the shared read-only state;
// posts a pending edit; sends every change in one transaction and stops at
// the first failing one (nothing of that apply stays on the server and every
// change stays pending). Failed changes set ReconciledError; with
// ReRaiseReconcileError (the default) they raise it. Every failure is
// reported as a general error "TBasicClient.ApplyUpdates: ..." with the
// query's filter values and, on a live session, the last statements; on a
// dead session the state is reconnected and, outside a transaction, the
// apply is repeated once (the caller still learns of the first failure; a
// failed reconnect raises its own error); inside a transaction
// EBrokenConnectionException "Broken connection (Command failed)\r..." is
// raised and the changes stay pending.
//
// Nested rows (ClientDataSet.h) go with their master's apply step, in the
// same transaction, through the provider of a detail client bound to their
// field, told their columns by its query's table definition: their deletes
// first, then the master's own changes, then their inserts and edits. A
// bound detail's own ApplyUpdates is its master's. Where the master's table
// definition declares the nested field's link (NestedLink.h), a master
// reads the field's rows when it opens, a new nested row takes its master
// row's key, and nested inserts are written with the key the server gave
// their master row in the same apply; without a declared link the caller
// fills the nested rows' link columns and nothing is read for them.
//
// Ownership: a TBasicClient is owned by its query; it owns its subject,
// which outlives the client's closing at destruction (observers hear 11 and
// 2). Thread use: the query's thread.
#pragma once

#include <functional>
#include <memory>

#include "dataset/ClientDataSet.h"
#include "notify/Observer.h"
#include "query/DataSetProvider.h"

namespace tesvora {

class TExtQuery;
class TXState;
struct TNestedLink;

// Message of the client's subject: field definitions and persistent fields
// were just created.
inline constexpr int kClientFieldsCreated = 21;

// The message number of a dataset moment.
[[nodiscard]] constexpr int ClientMessage(TDataSetEvent event) {
    return static_cast<int>(event) + 1;
}

class TDataSetFieldClient : public TClientDataSet {
public:
    TDataSetFieldClient();

    // The master query whose client holds the nested field this client
    // shows; none for an ordinary client. Not owned.
    [[nodiscard]] TExtQuery* MasterFX() const { return FMasterFX; }
    void SetMasterFX(TExtQuery* value) { FMasterFX = value; }
    // The owner as a TExtQuery; EInvalidCast-style Exception when the owner
    // is something else.
    [[nodiscard]] TExtQuery& Query() const;
    // Binds a detail client to its master's nested field before opening.
    void SetActive(bool value) override;

protected:
    // The master client's nested field named after the owner query.
    void BindToMaster();
    [[nodiscard]] TExtQuery* OwnerQuery() const;

private:
    TExtQuery* FMasterFX = nullptr;
    bool FSettingDataSetField = false;
};

class TBasicClient : public TDataSetFieldClient {
public:
    TBasicClient();
    // Closes (observers hear 11 and 2), then the subject goes.
    ~TBasicClient() override;

    [[nodiscard]] TakSubject& EventSubject() const { return *FEventSubject; }
    [[nodiscard]] bool ReRaiseReconcileError() const { return FReRaiseReconcileError; }
    void SetReRaiseReconcileError(bool value) { FReRaiseReconcileError = value; }
    // The message of the last reconcile error of an apply step.
    [[nodiscard]] const String& ReconciledError() const { return FReconciledError; }
    // Called after every open and close.
    void SetOnClientActive(TDataSetNotifyEvent handler) { FOnClientActive = std::move(handler); }
    // The provider that feeds the client and applies its changes; not owned.
    [[nodiscard]] TDataSetProvider* Provider() const { return FProvider; }
    // The client's rows come from the provider's query from now on.
    void SetProvider(TDataSetProvider* value);

    void SetActive(bool value) override;

    // False when closed; posts a pending edit; whether changes are pending.
    [[nodiscard]] bool UpdatesPending();
    // The apply step (header comment). MaxErrors is not used: the first
    // failing change stops the apply and nothing of it is kept. Answers the
    // number of changes that failed: 1 after a failure (the changes after
    // it were not tried, and on some servers could not be in the aborted
    // transaction; they stay pending untested), 0 when every change went
    // through or nothing was pending.
    int ApplyUpdates(int MaxErrors = 0);
    // RecErrCount := the pending changes, or after a failed apply the
    // number of changes that failed (ApplyUpdates); true when nothing failed.
    bool ExtApplyUpdates(int& RecErrCount);
    bool ExtApplyUpdates() { return ApplyUpdates(0) == 0; }

    // With the subject disabled: the owner query builds its statement (when
    // DoCreateSQL) and reads its field definitions, the client takes them
    // and makes a persistent field per definition; then message 21.
    void CreateFieldDefs(bool DoCreateSQL);
    // Copies definitions and rows of another dataset into an empty
    // in-memory table (the provider reads nothing); the copies are pending
    // inserts. The next open reads through the provider again.
    void Assign(TDataSet& Source);
    // Deletes every visible record; the controls stay disabled when they
    // were before the call.
    void DeleteAll();
    // The field's text of every record, joined by ","; empty when closed or
    // empty. Leaves the client at its end.
    [[nodiscard]] String GetValuesAsCSV(StringView AFieldName);
    // Moves to record number ARecNo; answers whether the client holds a
    // record there, raises (naming AFunction) when it cannot get there.
    bool LocateByRecNo(int ARecNo, StringView AFunction);

    // Reads the last statement the server received on a session for the
    // apply step's error text; GetLastSQL (db/DbProcess.h) with the state's
    // server process unless replaced (tests).
    using TLastSqlReader = std::function<String(TXState& state)>;
    static void SetLastSqlReader(TLastSqlReader reader);
    // Told when a client closes with unapplied changes (Close, a count, a
    // reload), which are dropped: one line to the daily log unless replaced
    // (tests), so that a lost edit can be traced.
    using TDroppedChangesReporter = std::function<void(StringView line)>;
    static void SetDroppedChangesReporter(TDroppedChangesReporter reporter);

protected:
    void DoEvent(TDataSetEvent event) override;
    // The rows, then the rows of every nested field with a declared link.
    void InternalOpen() override;

private:
    int ApplyOnce();
    // The changes of one dataset's rows of some kinds, written through one
    // provider; values in the order of its columns.
    struct TApplyBatch {
        enum class TKinds : uint8_t { All, Deletes, InsertsAndEdits };
        TApplyBatch(TClientDataSet* rows, TDataSetProvider* provider, TKinds kinds)
            : Rows(rows), Provider(provider), Kinds(kinds) {}
        TClientDataSet* Rows;
        TDataSetProvider* Provider;
        TKinds Kinds;
        std::vector<TProviderChange> Changes;
        std::vector<TChangeId> Ids; // of the rows the changes belong to
        String FieldName;           // nested rows: their field
        // Nested inserts: the link values written (value index, value), put
        // into the rows once the apply is kept; empty when none were.
        std::vector<std::vector<std::pair<int, Variant>>> LinkValues;
        // Reads the pending changes of Rows (values lent where they can be).
        void Collect();
        // Takes the applied changes out of the change log, giving inserted
        // rows the keys the server numbered.
        void MergeApplied();
    };
    // Sends a batch; failed changes are marked with the server's message.
    int SendBatch(TApplyBatch& batch);
    // The apply's answer: the number of failed changes, or the last
    // server message raised when reconcile errors are re-raised.
    int Outcome(int errors) const;
    // With nested rows to write: their deletes, the client's own changes,
    // their inserts and edits; none without.
    [[nodiscard]] std::vector<TApplyBatch> NestedBatches();
    // The provider of a detail bound to the nested field, told the rows'
    // columns; an error when there is none or it writes on another
    // connection.
    [[nodiscard]] TDataSetProvider& NestedProvider(const TNestedRows& nested) const;
    // Sends the batches in one transaction, all or nothing.
    int ApplyBatches(std::vector<TApplyBatch> batches);
    // Nested rows with a declared link (NestedLink.cpp).
    [[nodiscard]] TBasicClient* BoundDetail(StringView fieldName) const;
    // The detail query the rows of a nested field are read like; none.
    [[nodiscard]] TExtQuery* NestedSourceQuery(const TNestedLink& link) const;
    void ReadNestedRows();
    void ReadNestedRows(const TExtQuery& query, const TNestedLink& link);
    // A new nested row takes its master row's key values.
    void FillNestedLink();
    // Writes into the nested inserts of `nested` the key values of their
    // master rows, with the keys the server numbered in `master`.
    void LinkNestedBatch(TApplyBatch& nested, const TApplyBatch& master) const;
    // Reconnects the state and binds the query to it again; false when the
    // server cannot be reached.
    static bool Reconnected(TExtQuery& query, TXState& state);
    void Notify(int msg);
    // Closing with unapplied changes: the reporter hears how many.
    void ReportDroppedChanges() noexcept;

    std::unique_ptr<TakSubject> FEventSubject;
    String FReconciledError;
    bool FReRaiseReconcileError = true;
    TDataSetNotifyEvent FOnClientActive;
    TDataSetProvider* FProvider = nullptr;
    // The change lists of the last single-batch apply, emptied, kept for
    // the next one (as large as the largest apply so far).
    std::vector<TProviderChange> FSpareChanges;
    std::vector<TChangeId> FSpareIds;
};

} // namespace tesvora
