// TExtStoredProc: a stored procedure of the hotel database, called on a
// connection state. TESPThread: the thread that carries one blocked call
// while the caller looks up the blocking server process.
//
//   TExtStoredProc proc(u"GetNextNumber", state);
//   proc.AddParam(u"Result", TDbParamDirection::ReturnValue, TDbDataType::Integer);
//   proc.AddParam(u"TableName", TDbParamDirection::Input).Value = Variant(u"BILL");
//   proc.AddParam(u"NextNumber", TDbParamDirection::Output, TDbDataType::Integer);
//   proc.ExecProc();                       // the return value (0 without one)
//   int next = proc.ParamByName(u"NextNumber").Value.AsInteger();
//
// The call goes to "<schema>.<name>" (schema "dbo" unless changed) through
// the state's client connection (db/driver/DbClient.h: ODBC call escape,
// embedded procedures registered in C++, recording driver).
//
// Failure (ExecProc): a call that fails because the connection is gone
// (reconnecting enabled, the state not alive) is repeated once on the
// reopened connection. Outside the caller's transaction such a call runs in
// a transaction of its own, committed once its answer is read, so that a
// repeat never doubles what the first call did. Inside the caller's
// transaction it is not repeated (the transaction is lost): the state is
// reconnected and EBrokenConnectionException "TExtStoredProc.ExecProc:
// Broken connection (Command failed)\r<error>" is raised; likewise
// "(Commit failed)" when the own commit lost the connection (it may have
// arrived). Every other failure (and a failed
// repetition) is logged to the structured log, when one is installed, and
// raised as Exception "<class>.ExecProc Exception: <error>\rLast SQL:"
// (EBrokenConnectionException with that text when the connection was lost).
// With tracing on, input parameters are logged before the call and output
// parameters after it.
//
// Thread use: the thread that calls; TraceProcessInfo hands one call to a
// TESPThread and waits for it.
#pragma once

#include <memory>
#include <thread>

#include "db/DbProcess.h"
#include "db/IState.h"
#include "db/driver/DbClient.h"
#include "util/Component.h"

namespace tesvora {

class TExtStoredProc : public TComponent, public IState {
public:
    // On the read-only default state, schema "dbo", tracing off, times zero,
    // reconnecting enabled.
    TExtStoredProc();
    // As above, then the state (when given), the procedure's name and the
    // prepared flag.
    TExtStoredProc(StringView AProcedureName, TXState* AState, bool APrepared = false);
    ~TExtStoredProc() override;

    // --- binding ---------------------------------------------------------------
    [[nodiscard]] TXState* GetState() const override { return FState; }
    // None detaches. Otherwise attaches to the state's connection; a dead
    // one is reconnected first when reconnecting is enabled.
    void SetState(TXState* state) override;
    [[nodiscard]] TXState* State() const { return FState; }
    [[nodiscard]] TDbClientConnection* SQLConnection() const { return FConnection; }

    [[nodiscard]] const String& ProcedureName() const { return FProcedureName; }
    void SetProcedureName(StringView value) { FProcedureName = String(value); }
    // Empty: the name is sent as it stands.
    [[nodiscard]] const String& SchemaName() const { return FSchemaName; }
    void SetSchemaName(StringView value) { FSchemaName = String(value); }
    [[nodiscard]] bool Prepared() const { return FPrepared; }
    void SetPrepared(bool value) { FPrepared = value; }
    [[nodiscard]] bool TraceEnabled() const { return FTraceEnabled; }
    void SetTraceEnabled(bool value) { FTraceEnabled = value; }
    [[nodiscard]] bool ReconnectEnabled() const { return FReconnectEnabled; }
    void SetReconnectEnabled(bool value) { FReconnectEnabled = value; }

    // --- parameters -------------------------------------------------------------
    // In the order of the procedure's declaration; a return value first.
    [[nodiscard]] TDbProcParams& Params() { return FParams; }
    TDbProcParam& AddParam(StringView name, TDbParamDirection direction,
                           TDbDataType type = TDbDataType::Unknown, int32_t size = 0);
    // EDatabaseError "Parameter '<name>' not found".
    [[nodiscard]] TDbProcParam& ParamByName(StringView name);

    // --- calling ------------------------------------------------------------------
    // Calls the procedure (see the failure rules above) and answers its
    // return value (0 without one or when it is Null).
    int ExecProc();
    // Start and end of the last successful call.
    [[nodiscard]] TDateTime ExecuteStart() const { return FExecuteStart; }
    [[nodiscard]] TDateTime ExecuteEnd() const { return FExecuteEnd; }

    // The diagnostic query, created on first use and owned.
    [[nodiscard]] TDbProcess& Trace();
    // With tracing on (else 0): the error status of AExtStoredProc's state
    // (0 without a state; LockRequestTimeOut makes it 1222). For 1222 the
    // call of AExtStoredProc runs on a TESPThread while this thread looks up
    // the blocking process on the default state (Trace()); then it waits for
    // the thread. A connection the thread lost is reconnected, and the call
    // repeated, on this thread afterwards. Answers the status; 0 at once
    // when the trace is open.
    int TraceProcessInfo(TExtStoredProc& AExtStoredProc, bool LockRequestTimeOut);

private:
    friend class TESPThread;

    [[nodiscard]] String CallName() const;
    void Call();
    void CallOnce(bool ownTransaction, bool& committing);
    void CallWithRecovery(bool mayReconnect);
    // ExecProc without closing the trace; without mayReconnect a lost
    // connection is raised for the owner of the state to recover.
    int Execute(bool mayReconnect);
    void CloseTrace();
    [[nodiscard]] bool MayReconnect() const;
    void RollbackQuietly() noexcept;
    void Attach(TXState& state);
    void LogParams(bool inputs) const;
    void LogError(StringView message) const;

    TDateTime FExecuteStart = 0;
    TDateTime FExecuteEnd = 0;
    std::unique_ptr<TDbProcess> FDbProcess;
    bool FTraceEnabled = false;
    TXState* FState = nullptr;
    TDbClientConnection* FConnection = nullptr;
    bool FReconnectEnabled = true;
    bool FPrepared = false;
    String FProcedureName;
    String FSchemaName = u"dbo";
    TDbProcParams FParams;
};

// Runs AExtStoredProc's call once on a thread of its own, without closing
// its trace and without reconnecting (see TraceProcessInfo); errors of the
// call end the thread quietly. The procedure must not be used by another
// thread until WaitFor returned. Destroying a started thread waits for it.
class TESPThread {
public:
    TESPThread(TExtStoredProc& AExtStoredProc, bool ADirect)
        : FExtStoredProc(AExtStoredProc), FDirect(ADirect) {}
    ~TESPThread() { WaitFor(); }
    TESPThread(const TESPThread&) = delete;
    TESPThread& operator=(const TESPThread&) = delete;

    void Start();
    void WaitFor();
    [[nodiscard]] bool Direct() const { return FDirect; }
    // The thread that made the call, once it started.
    [[nodiscard]] std::thread::id ThreadId() const { return FThreadId; }
    // Whether the call failed; read it after WaitFor.
    [[nodiscard]] bool Failed() const { return FFailed; }

private:
    TExtStoredProc& FExtStoredProc;
    bool FDirect;
    std::thread FThread;
    std::thread::id FThreadId;
    bool FFailed = false;
};

} // namespace tesvora
