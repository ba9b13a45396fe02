// The recording driver: a client connection that talks to no server. It
// writes every call into a TDbRecording (text and parameters exactly as
// given) and answers statements from what the test scripted there.
//
// Tests that check the wire text of the framework read the recording;
// connections made by the factory ("recording") all share
// SharedDbRecording(), so a test reaches the connections that the framework
// created itself. A recording is thread-safe.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "db/driver/DbClient.h"

namespace tesvora {

enum class TDbCallKind { Open, Close, Execute, Query, Begin, Commit, Rollback, Procedure };
[[nodiscard]] String DbCallKindName(TDbCallKind kind);

struct TDbRecordedCall {
    int Connection = 0; // 1, 2, ... in order of creation since the last Reset
    TDbCallKind Kind = TDbCallKind::Execute;
    String Sql;                 // Execute and Query; the procedure's name for Procedure
    TDbStatementParams Params;  // Execute and Query
    TDbProcParams ProcParams;   // Procedure, as sent (outputs not yet filled)
    TDbParams OpenParams;       // Open
    bool InTransaction = false; // the connection's state when the call came

    // "<n>: <Kind>[ <text>][ {Name=value, ...}]"; Open shows the masked
    // parameters. A procedure's parameters read "Name=value" for inputs,
    // "Name=value OUT" for input-outputs, "Name OUT" for outputs and "Name
    // RETURN" for the return value.
    [[nodiscard]] String Line() const;
};

// A scripted answer: rows affected for Execute, a result for Query, the
// returned values for Procedure, or an error for any call. Errors act on
// the transaction as SQL Server's do: a broken connection loses it, error
// 1205 (deadlock victim) ends it, and any other failed commit leaves it open
// (doomed) for the caller to roll back.
class TDbReply {
public:
    [[nodiscard]] static TDbReply RowsAffected(int64_t rows);
    [[nodiscard]] static TDbReply Result(TDbResult result);
    // A one-column, one-row result (column name "").
    [[nodiscard]] static TDbReply Value(Variant value);
    [[nodiscard]] static TDbReply Error(EDbClientError error);
    // What a procedure gives back, by parameter name (without regard to
    // case): output parameters and the return value not named stay Null.
    [[nodiscard]] static TDbReply ProcOutputs(std::vector<std::pair<String, Variant>> values);

    [[nodiscard]] bool IsError() const { return FError != nullptr; }
    [[nodiscard]] const EDbClientError* ErrorValue() const { return FError.get(); }
    [[nodiscard]] int64_t Rows() const { return FRows; }
    [[nodiscard]] const std::optional<TDbResult>& ResultValue() const { return FResult; }
    [[nodiscard]] const std::optional<std::vector<std::pair<String, Variant>>>& Outputs() const {
        return FOutputs;
    }

private:
    int64_t FRows = 0;
    std::optional<TDbResult> FResult;
    std::optional<std::vector<std::pair<String, Variant>>> FOutputs;
    std::shared_ptr<const EDbClientError> FError;
};

class TDbRecording {
public:
    using TResponder = std::function<std::optional<TDbReply>(const TDbRecordedCall&)>;

    // Queued answers are taken in order, each by the first call it fits: a
    // rows-affected answer by Execute, a result by Query, procedure outputs
    // by Procedure, an error by a call of the given kind (by default the
    // next Execute, Query or Procedure).
    void QueueRowsAffected(int64_t rows);
    void QueueResult(TDbResult result);
    void QueueValue(Variant value);
    void QueueProcOutputs(std::vector<std::pair<String, Variant>> values);
    void QueueError(EDbClientError error, std::optional<TDbCallKind> on = std::nullopt);

    // Standing answers, asked when the queue has nothing for a call, newest
    // first: for statements (and procedure names) containing `part` (without
    // regard to case), or from a function that may decline (nullopt).
    void Answer(StringView part, TDbReply reply);
    void AnswerWith(TResponder responder);

    // Without an answer, Execute reports 0 rows and Query an empty result
    // without columns.

    // Every open connection of this recording is broken from now on: each
    // call fails with a BrokenConnection error (SQLSTATE 08S01) until the
    // connection is closed and opened again.
    void BreakConnections();
    // The next Open calls fail with ConnectFailed (08001).
    void RefuseConnects(int count);

    [[nodiscard]] std::vector<TDbRecordedCall> Calls() const;
    // The call lines joined with "\n".
    [[nodiscard]] String Text() const;
    // Only the SQL texts of Execute and Query calls, in order (procedure
    // calls are not statements).
    [[nodiscard]] std::vector<String> Statements() const;
    void ClearCalls();
    // Calls, answers, breaks and the connection numbering.
    void Reset();

private:
    friend class TRecordingDbClient;
    struct TQueued {
        TDbReply Reply;
        std::optional<TDbCallKind> ErrorOn;
    };
    int NewConnectionNumber();
    // Records the call and finds its answer.
    std::optional<TDbReply> Take(const TDbRecordedCall& call);
    [[nodiscard]] uint64_t BreakGeneration() const;
    bool TakeConnectRefusal();

    mutable std::mutex FLock;
    std::vector<TDbRecordedCall> FCalls;
    std::deque<TQueued> FQueue;
    std::vector<TResponder> FResponders;
    int FConnections = 0;
    uint64_t FBreakGeneration = 0;
    int FRefusedConnects = 0;
};

// The recording used by connections that the factory creates.
[[nodiscard]] std::shared_ptr<TDbRecording> SharedDbRecording();

class TRecordingDbClient final : public TDbClientConnection {
public:
    explicit TRecordingDbClient(std::shared_ptr<TDbRecording> recording = SharedDbRecording());
    ~TRecordingDbClient() override;

    [[nodiscard]] String DriverName() const override { return u"recording"; }
    void Open(const TDbParams& params) override;
    void Close() noexcept override;
    [[nodiscard]] bool Connected() const override { return FConnected; }
    [[nodiscard]] bool IsBroken() const override;
    int64_t Execute(StringView sql, const TDbStatementParams& params = {}) override;
    [[nodiscard]] std::unique_ptr<TDbCursor>
    OpenQuery(StringView sql, const TDbStatementParams& params = {}) override;
    void BeginTransaction() override;
    void Commit() override;
    void Rollback() override;
    [[nodiscard]] bool InTransaction() const override { return FInTransaction; }
    // Records the call (CheckProcCall first) and fills the outputs from the
    // answer; without one, every output stays Null.
    void ExecProc(StringView procName, TDbProcParams& params) override;

    [[nodiscard]] int Number() const { return FNumber; }
    [[nodiscard]] TDbRecording& Recording() const { return *FRecording; }
    // Breaks this connection only.
    void Break() { FBroken = true; }

private:
    TDbRecordedCall NewCall(TDbCallKind kind) const;
    void CheckUsable(TDbCallKind kind, StringView sql) const;
    // Records the call; raises a scripted error or the broken-connection
    // error; returns the answer.
    std::optional<TDbReply> Perform(TDbRecordedCall call);

    std::shared_ptr<TDbRecording> FRecording;
    int FNumber;
    bool FConnected = false;
    bool FInTransaction = false;
    bool FBroken = false;
    uint64_t FOpenGeneration = 0;
};

} // namespace tesvora
