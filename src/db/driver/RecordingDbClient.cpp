#include "db/driver/RecordingDbClient.h"

#include "db/driver/ClientText.h"
#include "db/driver/ResultCursor.h"

namespace tesvora {

using dbdriver::ContainsText;

namespace {
// SQL Server's error number for the session it rolled back to end a deadlock.
constexpr int32_t kDeadlockVictim = 1205;
} // namespace

// Used in each recorded line and in usage error messages; "?" is returned only for a value outside
// the enumerators.
String DbCallKindName(TDbCallKind kind) {
    switch (kind) {
    case TDbCallKind::Open:
        return u"Open";
    case TDbCallKind::Close:
        return u"Close";
    case TDbCallKind::Execute:
        return u"Execute";
    case TDbCallKind::Query:
        return u"Query";
    case TDbCallKind::Begin:
        return u"Begin";
    case TDbCallKind::Commit:
        return u"Commit";
    case TDbCallKind::Rollback:
        return u"Rollback";
    case TDbCallKind::Procedure:
        return u"Procedure";
    }
    return u"?";
}

namespace {

// Statement calls are the only ones that an error queued without a call kind, or an Answer by SQL
// text, can answer.
bool IsStatementCall(TDbCallKind kind) {
    return kind == TDbCallKind::Execute || kind == TDbCallKind::Query ||
           kind == TDbCallKind::Procedure;
}

// Input parameters show their value and output parameters only their direction, giving for example
// "@Id=5, @Total=0 OUT, @Name OUT".
String ProcParamText(const TDbProcParams& params) {
    String text;
    for (const TDbProcParam& p : params) {
        if (!text.empty())
            text += u", ";
        text += p.Name;
        switch (p.Direction) {
        case TDbParamDirection::Input:
            text += u'=' + p.Value.DebugText();
            break;
        case TDbParamDirection::InputOutput:
            text += u'=' + p.Value.DebugText() + u" OUT";
            break;
        case TDbParamDirection::Output:
            text += u" OUT";
            break;
        case TDbParamDirection::ReturnValue:
            text += u" RETURN";
            break;
        }
    }
    return text;
}

} // namespace

// Produces lines such as "2: Execute UPDATE t SET a = @a {@a=1}". Open shows the masked connection
// parameters, and the transaction and close calls show only the number and the kind.
String TDbRecordedCall::Line() const {
    String line = IntText(Connection) + u": " + DbCallKindName(Kind);
    if (Kind == TDbCallKind::Open)
        line += u' ' + OpenParams.MaskedText();
    if (Kind == TDbCallKind::Execute || Kind == TDbCallKind::Query) {
        line += u' ' + Sql;
        if (!Params.empty()) {
            line += u" {";
            for (size_t i = 0; i < Params.size(); ++i) {
                if (i > 0)
                    line += u", ";
                line += Params[i].Name + u'=' + Params[i].Value.DebugText();
            }
            line += u'}';
        }
    }
    if (Kind == TDbCallKind::Procedure) {
        line += u' ' + Sql;
        if (!ProcParams.empty())
            line += u" {" + ProcParamText(ProcParams) + u'}';
    }
    return line;
}

// ---------------------------------------------------------------------------
// TDbReply

TDbReply TDbReply::RowsAffected(int64_t rows) {
    // Each factory fills one part of a reply; Take decides which call a reply fits by checking the
    // error, then the outputs, then the result, and otherwise treats it as a row count.
    TDbReply reply;
    reply.FRows = rows;
    return reply;
}

TDbReply TDbReply::Result(TDbResult result) {
    TDbReply reply;
    reply.FResult = std::move(result);
    return reply;
}

// A single value becomes a result with one unnamed column and one row, which a query call
// receives.
TDbReply TDbReply::Value(Variant value) {
    TDbResult result;
    result.Columns.push_back(TDbColumn{});
    result.Rows.push_back({std::move(value)});
    return Result(std::move(result));
}

TDbReply TDbReply::ProcOutputs(std::vector<std::pair<String, Variant>> values) {
    TDbReply reply;
    reply.FOutputs = std::move(values);
    return reply;
}

TDbReply TDbReply::Error(EDbClientError error) {
    TDbReply reply;
    // Held through a shared pointer to a const error, so every copy of the reply, such as the
    // copies an Answer responder returns again and again, shares one error object.
    reply.FError = std::make_shared<const EDbClientError>(std::move(error));
    return reply;
}

// ---------------------------------------------------------------------------
// TDbRecording

void TDbRecording::QueueRowsAffected(int64_t rows) {
    std::lock_guard lock(FLock);
    FQueue.push_back({TDbReply::RowsAffected(rows), std::nullopt});
}

void TDbRecording::QueueResult(TDbResult result) {
    std::lock_guard lock(FLock);
    FQueue.push_back({TDbReply::Result(std::move(result)), std::nullopt});
}

void TDbRecording::QueueValue(Variant value) {
    std::lock_guard lock(FLock);
    FQueue.push_back({TDbReply::Value(std::move(value)), std::nullopt});
}

void TDbRecording::QueueProcOutputs(std::vector<std::pair<String, Variant>> values) {
    std::lock_guard lock(FLock);
    FQueue.push_back({TDbReply::ProcOutputs(std::move(values)), std::nullopt});
}

// With `on` set, the error answers only calls of that kind, for example Commit; without it, the
// error answers the next statement call.
void TDbRecording::QueueError(EDbClientError error, std::optional<TDbCallKind> on) {
    std::lock_guard lock(FLock);
    FQueue.push_back({TDbReply::Error(std::move(error)), on});
}

// Matches a statement call whose SQL contains `part`. Unlike the queued replies, this reply is not
// used up and is returned for every matching call.
void TDbRecording::Answer(StringView part, TDbReply reply) {
    AnswerWith([part = String(part),
                reply = std::move(reply)](const TDbRecordedCall& call) -> std::optional<TDbReply> {
        if (IsStatementCall(call.Kind) && ContainsText(call.Sql, part))
            return reply;
        return std::nullopt;
    });
}

// Responders added later are asked first, because Take walks the list from its end.
void TDbRecording::AnswerWith(TResponder responder) {
    std::lock_guard lock(FLock);
    FResponders.push_back(std::move(responder));
}

// Every connection opened before this call now reports itself broken, since IsBroken compares its
// open generation with this counter.
void TDbRecording::BreakConnections() {
    std::lock_guard lock(FLock);
    ++FBreakGeneration;
}

// Replaces any earlier count: the next `count` Open calls are refused, one per call.
void TDbRecording::RefuseConnects(int count) {
    std::lock_guard lock(FLock);
    FRefusedConnects = count;
}

// Returns a copy taken under the lock, so the caller can read it while other threads keep
// recording.
std::vector<TDbRecordedCall> TDbRecording::Calls() const {
    std::lock_guard lock(FLock);
    return FCalls;
}

String TDbRecording::Text() const {
    String text;
    for (const TDbRecordedCall& call : Calls()) {
        if (!text.empty())
            text += u'\n';
        text += call.Line();
    }
    return text;
}

// Only Execute and Query calls are included; procedure calls and transaction calls are left out.
std::vector<String> TDbRecording::Statements() const {
    std::vector<String> statements;
    for (const TDbRecordedCall& call : Calls())
        if (call.Kind == TDbCallKind::Execute || call.Kind == TDbCallKind::Query)
            statements.push_back(call.Sql);
    return statements;
}

void TDbRecording::ClearCalls() {
    std::lock_guard lock(FLock);
    FCalls.clear();
}

void TDbRecording::Reset() {
    std::lock_guard lock(FLock);
    FCalls.clear();
    FQueue.clear();
    FResponders.clear();
    FConnections = 0;
    FRefusedConnects = 0;
    // The break generation only grows: connections opened before the reset
    // keep their view of it.
}

// Numbers start at 1 and, after Reset, start again at 1.
int TDbRecording::NewConnectionNumber() {
    std::lock_guard lock(FLock);
    return ++FConnections;
}

uint64_t TDbRecording::BreakGeneration() const {
    std::lock_guard lock(FLock);
    return FBreakGeneration;
}

bool TDbRecording::TakeConnectRefusal() {
    std::lock_guard lock(FLock);
    if (FRefusedConnects <= 0)
        return false;
    --FRefusedConnects;
    return true;
}

// Records the call first, so a call that then fails is in the record too. The reply taken is the
// first queued one that fits the call: an error fits its ErrorOn kind or any statement call,
// outputs fit a Procedure call, a result fits a Query call and a row count fits an Execute call.
// With a queue of [Result, Rows(3)], an Execute call skips the result, takes 3 and leaves the
// result for the next query.
std::optional<TDbReply> TDbRecording::Take(const TDbRecordedCall& call) {
    std::unique_lock lock(FLock);
    FCalls.push_back(call);
    for (auto it = FQueue.begin(); it != FQueue.end(); ++it) {
        const TDbReply& reply = it->Reply;
        bool fits;
        if (reply.IsError())
            fits = it->ErrorOn ? *it->ErrorOn == call.Kind : IsStatementCall(call.Kind);
        else if (reply.Outputs())
            fits = call.Kind == TDbCallKind::Procedure;
        else if (reply.ResultValue())
            fits = call.Kind == TDbCallKind::Query;
        else
            fits = call.Kind == TDbCallKind::Execute;
        if (fits) {
            TDbReply taken = std::move(it->Reply);
            FQueue.erase(it);
            return taken;
        }
    }
    // Responders may be slow or call back into tests; ask them unlocked.
    const std::vector<TResponder> responders = FResponders;
    lock.unlock();
    for (auto it = responders.rbegin(); it != responders.rend(); ++it)
        if (auto reply = (*it)(call))
            return reply;
    // No answer means default replies: 0 rows for Execute, an empty result for a query, and null
    // outputs for a procedure.
    return std::nullopt;
}

// Created on first use and shared by every caller for the rest of the process.
std::shared_ptr<TDbRecording> SharedDbRecording() {
    static const auto recording = std::make_shared<TDbRecording>();
    return recording;
}

// ---------------------------------------------------------------------------
// TRecordingDbClient

std::unique_ptr<TDbClientConnection> CreateRecordingDbClient() {
    return std::make_unique<TRecordingDbClient>();
}

// The connection number is taken from the recording when the client is constructed, not when it
// opens.
TRecordingDbClient::TRecordingDbClient(std::shared_ptr<TDbRecording> recording)
    : FRecording(std::move(recording)), FNumber(FRecording->NewConnectionNumber()) {}

// Closing here means a client that is dropped while still open still records its Close call.
TRecordingDbClient::~TRecordingDbClient() {
    Close();
}

// A connection that is not open is never reported broken. An open one is broken after a
// link-failure error or after BreakConnections has run since it opened.
bool TRecordingDbClient::IsBroken() const {
    return FConnected && (FBroken || FRecording->BreakGeneration() != FOpenGeneration);
}

TDbRecordedCall TRecordingDbClient::NewCall(TDbCallKind kind) const {
    TDbRecordedCall call;
    call.Connection = FNumber;
    call.Kind = kind;
    call.InTransaction = FInTransaction;
    return call;
}

// The not-open check comes first, so an unopened connection gets a usage error even when a break
// is pending. A broken connection gets SQLSTATE 08S01.
void TRecordingDbClient::CheckUsable(TDbCallKind kind, StringView sql) const {
    if (!FConnected)
        throw EDbClientError(TDbErrorKind::Usage,
                             DbCallKindName(kind) + u": the connection is not open", {},
                             String(sql));
    if (IsBroken())
        throw EDbClientError(
            TDbErrorKind::BrokenConnection, DbCallKindName(kind),
            {{u"08S01", 0, u"Communication link failure (recorded connection broken)"}},
            String(sql));
}

// A scripted error changes the connection's state before it is thrown. A broken link marks the
// connection broken and ends its transaction; a deadlock victim (1205) ends the transaction but
// keeps the connection. Any other error leaves the transaction open.
std::optional<TDbReply> TRecordingDbClient::Perform(TDbRecordedCall call) {
    const TDbCallKind kind = call.Kind;
    const String sql = call.Sql;
    CheckUsable(kind, sql);
    std::optional<TDbReply> reply = FRecording->Take(call);
    if (reply && reply->IsError()) {
        const EDbClientError& error = *reply->ErrorValue();
        if (error.IsConnectionBroken()) {
            FBroken = true;
            FInTransaction = false;
        } else if (error.HasNativeCode(kDeadlockVictim)) {
            FInTransaction = false; // the server rolled it back
        }
        throw error;
    }
    return reply;
}

// Take runs before the refusal check, so a refused Open is still recorded and still uses up an
// Open reply from the queue. A refusal takes precedence over a queued error. On success the state
// is reset, and the current break generation is stored so that earlier breaks do not count.
void TRecordingDbClient::Open(const TDbParams& params) {
    if (FConnected)
        Close();
    TDbRecordedCall call = NewCall(TDbCallKind::Open);
    call.OpenParams = params;
    std::optional<TDbReply> reply = FRecording->Take(call);
    const String context = u"Cannot connect to " + params.MaskedText();
    if (FRecording->TakeConnectRefusal())
        throw EDbClientError(TDbErrorKind::ConnectFailed, context,
                             {{u"08001", 0, u"Connection refused (recorded)"}});
    if (reply && reply->IsError())
        throw *reply->ErrorValue();
    SetParams(params);
    FConnected = true;
    FBroken = false;
    FInTransaction = false;
    FOpenGeneration = FRecording->BreakGeneration();
}

// Closing a closed connection does nothing. Result sets are closed first, and the Close call is
// recorded without a usability check, so a broken connection can still close.
void TRecordingDbClient::Close() noexcept {
    if (!FConnected)
        return;
    CloseResultSets();
    try {
        (void)FRecording->Take(NewCall(TDbCallKind::Close));
    } catch (...) {
        // A responder that throws cannot stop a close.
    }
    FConnected = false;
    FInTransaction = false;
    FBroken = false;
}

// Returns the queued row count, or 0 when no reply fits.
int64_t TRecordingDbClient::Execute(StringView sql, const TDbStatementParams& params) {
    TDbRecordedCall call = NewCall(TDbCallKind::Execute);
    call.Sql = String(sql);
    call.Params = params;
    const std::optional<TDbReply> reply = Perform(std::move(call));
    return reply ? reply->Rows() : 0;
}

std::unique_ptr<TDbCursor> TRecordingDbClient::OpenQuery(StringView sql,
                                                         const TDbStatementParams& params) {
    TDbRecordedCall call = NewCall(TDbCallKind::Query);
    call.Sql = String(sql);
    call.Params = params;
    const std::optional<TDbReply> reply = Perform(std::move(call));
    // Without a reply, or with a reply that has no result, the cursor reads an empty result.
    TDbResult result;
    if (reply && reply->ResultValue())
        result = *reply->ResultValue();
    return std::make_unique<dbdriver::TResultCursor>(*this, std::move(result));
}

// Every parameter that is not input-only is set to null first. Each one is then filled from the
// reply's outputs by name, ignoring case; a name with no match stays null, and with duplicate
// names the last one wins.
void TRecordingDbClient::ExecProc(StringView procName, TDbProcParams& params) {
    CheckProcCall(procName, params);
    TDbRecordedCall call = NewCall(TDbCallKind::Procedure);
    call.Sql = String(procName);
    call.ProcParams = params;
    const std::optional<TDbReply> reply = Perform(std::move(call));
    for (TDbProcParam& p : params) {
        if (p.Direction == TDbParamDirection::Input)
            continue;
        p.Value = Variant::Null();
        if (!reply || !reply->Outputs())
            continue;
        for (const auto& [name, value] : *reply->Outputs())
            if (dbdriver::SameText(name, p.Name))
                p.Value = value;
    }
}

// A nested Begin is a usage error. The transaction counts as open only after Perform returns
// without an error.
void TRecordingDbClient::BeginTransaction() {
    CheckUsable(TDbCallKind::Begin, {});
    if (FInTransaction)
        throw EDbClientError(TDbErrorKind::Usage, u"Begin: a transaction is already open");
    (void)Perform(NewCall(TDbCallKind::Begin));
    FInTransaction = true;
}

// On an open connection a Commit without a transaction is a usage error. On a closed connection
// the check falls through to CheckUsable, which reports that the connection is not open. A broken
// connection first loses its transaction, and then CheckUsable throws.
void TRecordingDbClient::Commit() {
    if (FConnected && !FInTransaction)
        throw EDbClientError(TDbErrorKind::Usage, u"Commit: no transaction is open");
    if (IsBroken())
        FInTransaction = false; // lost with the connection
    CheckUsable(TDbCallKind::Commit, {});
    TDbRecordedCall call = NewCall(TDbCallKind::Commit);
    call.InTransaction = true;
    // A scripted failure leaves the transaction open, as SQL Server keeps a
    // doomed one, unless it chose this connection as a deadlock victim.
    (void)Perform(std::move(call));
    // Reached only when Perform did not throw, so a failed commit leaves the transaction open
    // unless Perform ended it.
    FInTransaction = false;
}

void TRecordingDbClient::Rollback() {
    // A rollback with no open transaction records nothing and succeeds.
    if (FConnected && !FInTransaction)
        return;
    if (IsBroken())
        FInTransaction = false; // lost with the connection
    CheckUsable(TDbCallKind::Rollback, {});
    TDbRecordedCall call = NewCall(TDbCallKind::Rollback);
    call.InTransaction = true;
    // Cleared before Perform, so even a scripted rollback failure leaves no transaction open; this
    // differs from Commit.
    FInTransaction = false;
    (void)Perform(std::move(call));
}

} // namespace tesvora
