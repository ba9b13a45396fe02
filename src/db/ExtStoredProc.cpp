#include "db/ExtStoredProc.h"

#include "dataset/DataSetError.h"
#include "db/ClientCall.h"
#include "db/XState.h"
#include "log/StructuredLog.h"
#include "util/DateTime.h"
#include "util/Exceptions.h"

namespace tesvora {

namespace {

bool SameName(StringView a, StringView b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto fold = [](Char c) { return c >= u'a' && c <= u'z' ? Char(c - 32) : c; };
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

} // namespace

TExtStoredProc::TExtStoredProc() {
    SetState(TXState::GetDefaultState());
}

TExtStoredProc::TExtStoredProc(StringView AProcedureName, TXState* AState, bool APrepared)
    : TExtStoredProc() {
    if (AState != nullptr)
        SetState(AState);
    FProcedureName = String(AProcedureName);
    FPrepared = APrepared;
}

TExtStoredProc::~TExtStoredProc() = default;

// --- binding -------------------------------------------------------------------

void TExtStoredProc::SetState(TXState* state) {
    if (state == nullptr) {
        FState = nullptr;
        FConnection = nullptr;
        return;
    }
    // The call is prepared anew on the new connection: the driver prepares
    // each call, so the flag only travels.
    Attach(*state);
    FState = state;
}

void TExtStoredProc::Attach(TXState& state) {
    FConnection = state.GetSQLConnection();
    if ((FConnection == nullptr || !FConnection->Connected()) && FReconnectEnabled &&
        !state.IsAlive()) {
        try {
            state.Reconnect();
            FConnection = state.GetSQLConnection();
        } catch (const std::exception&) {
            // The call reports the dead connection.
        }
    }
}

// --- parameters ----------------------------------------------------------------

TDbProcParam& TExtStoredProc::AddParam(StringView name, TDbParamDirection direction,
                                       TDbDataType type, int32_t size) {
    FParams.push_back(
        {String(name), direction, type, size,
         direction == TDbParamDirection::Input || direction == TDbParamDirection::InputOutput
             ? Variant::Null()
             : Variant()});
    return FParams.back();
}

TDbProcParam& TExtStoredProc::ParamByName(StringView name) {
    for (TDbProcParam& p : FParams)
        if (SameName(p.Name, name))
            return p;
    throw EDatabaseError(u"Parameter '" + String(name) + u"' not found");
}

// --- calling --------------------------------------------------------------------

String TExtStoredProc::CallName() const {
    if (FSchemaName.empty() || FProcedureName.find(u'.') != String::npos)
        return FProcedureName;
    return FSchemaName + u"." + FProcedureName;
}

void TExtStoredProc::Call() {
    if (FConnection == nullptr)
        throw EDatabaseError(ClassName() + u".ExecProc: " + FProcedureName + u" has no connection");
    FConnection->ExecProc(CallName(), FParams);
}

void TExtStoredProc::LogParams(bool inputs) const {
    TStructuredLog* log = StructuredLog();
    if (!FTraceEnabled || log == nullptr)
        return;
    for (const TDbProcParam& p : FParams) {
        const bool input = p.Direction == TDbParamDirection::Input ||
                           p.Direction == TDbParamDirection::InputOutput;
        const bool output = p.Direction == TDbParamDirection::Output ||
                            p.Direction == TDbParamDirection::InputOutput;
        if (!(inputs ? input : output))
            continue;
        const TVarRec values[] = {TVarRec(p.Name), TVarRec(p.Value)};
        AddInMethod(*log, TLogEntryType::letDebug, ClassName() + u".ExecProc",
                    TParamPrintStyle::ppsBasic, values, u"Parameter;Value",
                    inputs ? u"Input param" : u"Output param");
    }
}

void TExtStoredProc::LogError(StringView message) const {
    TStructuredLog* log = StructuredLog();
    if (log == nullptr)
        return;
    const int tranCount = FState != nullptr ? FState->TransactionCount() : 0;
    const TVarRec values[] = {TVarRec(FProcedureName), TVarRec(tranCount),
                              TVarRec(String(message))};
    AddInMethod(*log, TLogEntryType::letError, ClassName() + u".ExecProc",
                TParamPrintStyle::ppsBasic, values, u"ProcName;TranCount;E", u"Error Calling SP");
}

bool TExtStoredProc::MayReconnect() const {
    return FState != nullptr && FReconnectEnabled && !FState->IsAlive();
}

void TExtStoredProc::RollbackQuietly() noexcept {
    try {
        if (FConnection != nullptr && FConnection->InTransaction())
            FConnection->Rollback();
    } catch (const std::exception&) {
        // The call's own failure is the one to report.
    }
}

// A call that may be repeated after a lost connection runs in a transaction
// of its own, committed only once its answer has been read: when the
// connection breaks before that, the server rolls the call back, and the
// repeat cannot double what it did (a number drawn twice leaves a gap in a
// series of bills or invoices). `committing` tells a failed commit apart.
void TExtStoredProc::CallOnce(bool ownTransaction, bool& committing) {
    committing = false;
    if (!ownTransaction || FConnection == nullptr) {
        Call();
        return;
    }
    FConnection->BeginTransaction();
    try {
        Call();
        committing = true;
        FConnection->Commit();
    } catch (const std::exception&) {
        RollbackQuietly();
        throw;
    }
}

void TExtStoredProc::CallWithRecovery(bool mayReconnect) {
    // Inside the caller's transaction the call belongs to it; without
    // reconnecting it is never repeated.
    const bool callerTransaction =
        (FState != nullptr && FState->InTransaction()) ||
        (FConnection != nullptr && FConnection->Connected() && FConnection->InTransaction());
    const bool repeatable = FState != nullptr && FReconnectEnabled && !callerTransaction;
    // The embedded engine has no server to lose, and its procedures keep
    // their own transaction; an outer one would only make writers of other
    // processes fail on the file's lock.
    const bool embedded = FConnection != nullptr && FConnection->DriverName() == u"sqlite";
    bool committing = false;
    try {
        CallOnce(repeatable && !embedded, committing);
    } catch (const std::exception& e) {
        if (!mayReconnect || !MayReconnect())
            throw;
        const String reason = ExceptionMessage(e);
        FState->Reconnect();
        Attach(*FState);
        // Inside the caller's transaction, the transaction is gone with the
        // connection: a repeat would run outside of it. A commit that lost
        // the connection may have arrived: a repeat could do it twice.
        if (callerTransaction || committing)
            throw EBrokenConnectionException(ClassName(), u"ExecProc",
                                             String(committing ? u"Broken connection (Commit "
                                                                 u"failed)\r"
                                                               : u"Broken connection (Command "
                                                                 u"failed)\r") +
                                                 reason);
        CallOnce(true, committing);
    }
}

int TExtStoredProc::ExecProc() {
    CloseTrace();
    return Execute(true);
}

void TExtStoredProc::CloseTrace() {
    if (FDbProcess && FDbProcess->Active())
        FDbProcess->Close();
}

int TExtStoredProc::Execute(bool mayReconnect) {
    try {
        LogParams(true);
        // Both times describe the last call that succeeded: a failed call
        // leaves them as they were.
        const TDateTime start = Now();
        CallWithRecovery(mayReconnect);
        FExecuteStart = start;
        FExecuteEnd = Now();
        LogParams(false);
    } catch (const EBrokenConnectionException& e) {
        LogError(ExceptionMessage(e));
        throw;
    } catch (const std::exception& e) {
        const String message = ExceptionMessage(e);
        LogError(message);
        String text = ClassName() + u".ExecProc Exception: " + message + u"\rLast SQL:";
        if (IsLostConnection(e))
            throw BrokenConnectionError(std::move(text));
        throw Exception(std::move(text));
    }
    for (const TDbProcParam& p : FParams)
        if (p.Direction == TDbParamDirection::ReturnValue)
            return p.Value.IsNullOrEmpty() ? 0 : p.Value.AsInteger();
    return 0;
}

TDbProcess& TExtStoredProc::Trace() {
    if (!FDbProcess)
        FDbProcess = std::make_unique<TDbProcess>(TXState::GetDefaultState());
    return *FDbProcess;
}

int TExtStoredProc::TraceProcessInfo(TExtStoredProc& AExtStoredProc, bool LockRequestTimeOut) {
    if (!FTraceEnabled)
        return 0;
    TDbProcess& trace = Trace();
    if (trace.Active())
        return 0;
    int code = AExtStoredProc.State() != nullptr ? trace.GetErrorStatus(AExtStoredProc.State()) : 0;
    if (LockRequestTimeOut)
        code = 1222;
    if (code == 1222) {
        const int spid = trace.SPId();
        // The call's own first step, done here: the thread must not touch
        // the trace, which may be this very one.
        AExtStoredProc.CloseTrace();
        TESPThread thread(AExtStoredProc, false);
        thread.Start();
        try {
            trace.SetState(TXState::GetDefaultState());
            (void)trace.TraceProcessInfo(spid);
        } catch (const std::exception&) {
            // The look-up is a diagnostic; the call's own outcome counts.
        }
        thread.WaitFor();
        // A connection lost on the thread is reopened here: a reconnect
        // tells the broadcaster's observers, which belong to this thread.
        if (thread.Failed() && AExtStoredProc.MayReconnect()) {
            try {
                (void)AExtStoredProc.ExecProc();
            } catch (const std::exception&) {
                // As on the thread: the trace reports the block, not the call.
            }
        }
    }
    return code;
}

// --- TESPThread -------------------------------------------------------------------

void TESPThread::Start() {
    FFailed = false;
    FThread = std::thread([this] {
        try {
            (void)FExtStoredProc.Execute(false);
        } catch (...) {
            // The caller learns about the block from the trace, not from here.
            FFailed = true;
        }
    });
    FThreadId = FThread.get_id();
}

void TESPThread::WaitFor() {
    if (FThread.joinable())
        FThread.join();
}

} // namespace tesvora
