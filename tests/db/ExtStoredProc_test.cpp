// TExtStoredProc, TESPThread and TDbProcess on the recording driver: the
// parameter trace, the one retry after a lost connection, the
// broken-connection error inside a transaction, the error entry and text,
// the blocked-call trace, and the diagnostic statements.
#include "db/ExtStoredProc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "db/DbProcess.h"
#include "db/QueryTestSupport.h"
#include "db/XState.h"
#include "log/StructuredLog.h"
#include "notify/TesvoraBroadcaster.h"

namespace tesvora {
namespace {

// Every structured-log entry as one line: type, the method it was written
// under, text, parameters.
class TCaptureLog : public TStructuredLog {
public:
    // Formats each entry as one line: its type, the method name current on this log when the entry
    // is written, the entry text, then each parameter as Name=Value. A parameter that is not text
    // but an integer is printed in decimal. An entry that is not a TParameterList shows its text
    // as ?.
    void Deliver(TLogEntryType type, int, std::unique_ptr<TLogMessage> message) override {
        auto* list = dynamic_cast<TParameterList*>(message.get());
        std::string line = type == TLogEntryType::letError   ? "Error "
                           : type == TLogEntryType::letDebug ? "Debug "
                                                             : "Other ";
        line += ToUtf8(CurrentMethod(*this)) + " " + (list ? ToUtf8(list->Text) : "?");
        for (size_t i = 0; list && i < list->ParamNameArray.size(); ++i) {
            String value;
            int64_t number = 0;
            if (!list->ConstArray[i].TryText(value) && list->ConstArray[i].TryInt64(number))
                value = FromUtf8(std::to_string(number));
            line += " " + ToUtf8(list->ParamNameArray[i]) + "=" + ToUtf8(value);
        }
        Lines += line + "\n";
    }
    std::string Lines;
};

// A lost connection as the driver reports it, kind BrokenConnection with SQLSTATE 08S01, which is
// the error ExecProc may answer by reconnecting.
EDbClientError Broken() {
    return EDbClientError(TDbErrorKind::BrokenConnection, u"ExecProc",
                          {{u"08S01", 0, u"Communication link failure"}});
}

class ExtStoredProcTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Routes structured-log entries into Log; TearDown detaches it again.
        SetStructuredLog(&Log);
        // A live connection answers @@trancount; a broken one fails it.
        Hotel.Recording().Answer(u"@@trancount", TDbReply::Value(Variant(int32_t{0})));
    }
    void TearDown() override { SetStructuredLog(nullptr); }

    // The procedure GetNextNumber(Result RETURN, Series, Next OUT).
    static void Declare(TExtStoredProc& proc) {
        // Parameters keep declaration order, which is the order the recorded call and the trace
        // list them in.
        proc.AddParam(u"Result", TDbParamDirection::ReturnValue, TDbDataType::Integer);
        proc.AddParam(u"Series", TDbParamDirection::Input).Value = Variant(String(u"BILL"));
        proc.AddParam(u"Next", TDbParamDirection::Output, TDbDataType::Integer);
    }
    // Each matching call adds 1, since the comparison yields a bool.
    int Count(TDbCallKind kind) const {
        int n = 0;
        for (const TDbRecordedCall& call : Hotel.Recording().Calls())
            n += call.Kind == kind;
        return n;
    }
    // Returns the message of any std::exception f throws, as UTF-8, or "no error", so tests
    // compare messages as plain strings.
    static std::string Message(const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            return ToUtf8(ExceptionMessage(e));
        }
        return "no error";
    }

    testing::TRecordingHotel Hotel;
    TCaptureLog Log;
    TXState* State = TXState::Get(u"ExtStoredProcTest");
};

TEST_F(ExtStoredProcTest, CallsSchemaAndNameAndAnswersTheReturnValue) {
    TExtStoredProc proc(u"GetNextNumber", State);
    Declare(proc);
    // The queued outputs answer the next procedure call; Result becomes ExecProc's return value
    // and Next the output parameter's value.
    Hotel.Recording().QueueProcOutputs({{u"Result", Variant(int32_t{3})}, {u"Next", Variant(17)}});
    // Cleared after setup so the text below holds only the calls ExecProc makes.
    Hotel.Recording().ClearCalls();
    EXPECT_EQ(proc.ExecProc(), 3);
    // Parameter look-up ignores case, so next finds Next, while an undeclared name throws
    // EDatabaseError.
    EXPECT_EQ(proc.ParamByName(u"next").Value.AsInteger(), 17);
    // Outside the caller's transaction the call has one of its own.
    EXPECT_EQ(ToUtf8(Hotel.Recording().Text()),
              "1: Begin\n1: Procedure dbo.GetNextNumber {Result RETURN, Series=BILL, Next "
              "OUT}\n1: Commit");
    // The execute times are set by a successful call, and end is not before start.
    EXPECT_GT(proc.ExecuteEnd(), 0.0);
    EXPECT_GE(proc.ExecuteEnd(), proc.ExecuteStart());
    EXPECT_THROW((void)proc.ParamByName(u"Other"), EDatabaseError);
}

// A failed call leaves the times of the last successful one: start never
// lies after end.
TEST_F(ExtStoredProcTest, FailedCallKeepsTheTimesOfTheLastSuccessfulOne) {
    // The clock stays put except for the steps below, so the times of different calls can be told
    // apart.
    testing::TTestClock clock;
    TExtStoredProc proc(u"GetNextNumber", State);
    Declare(proc);
    proc.ExecProc();
    const TDateTime start = proc.ExecuteStart();
    const TDateTime end = proc.ExecuteEnd();
    ASSERT_GT(start, 0.0);
    clock.AdvanceMinutes(5);
    // Queued for the next Procedure call only, so the later ExecProc succeeds.
    Hotel.Recording().QueueError(EDbClientError(TDbErrorKind::Statement, u"ExecProc",
                                                {{u"42000", 2812, u"Could not find it"}}),
                                 TDbCallKind::Procedure);
    EXPECT_THROW(proc.ExecProc(), Exception);
    EXPECT_EQ(proc.ExecuteStart(), start);
    EXPECT_EQ(proc.ExecuteEnd(), end);
    clock.AdvanceMinutes(5);
    proc.ExecProc();
    // Five minutes on, the new start lies past the old end, showing the times were set again.
    EXPECT_GT(proc.ExecuteStart(), end);
    EXPECT_LE(proc.ExecuteStart(), proc.ExecuteEnd());
}

// A transaction opened on the connection itself (as a dataset's apply
// does) is the caller's: the call takes part in it and opens none of its own.
TEST_F(ExtStoredProcTest, ACallInsideTheConnectionsTransactionTakesPartInIt) {
    TExtStoredProc proc(u"GetNextNumber", State);
    Declare(proc);
    ASSERT_NE(proc.SQLConnection(), nullptr);
    // Begun on the connection itself, not through the state, so ExecProc finds a transaction it
    // did not open.
    proc.SQLConnection()->BeginTransaction();
    Hotel.Recording().ClearCalls();
    proc.ExecProc();
    EXPECT_EQ(ToUtf8(Hotel.Recording().Text()),
              "1: Procedure dbo.GetNextNumber {Result RETURN, Series=BILL, Next OUT}");
    // The last recorded call, the procedure, ran inside that transaction.
    EXPECT_TRUE(Hotel.Recording().Calls().back().InTransaction);
    // Rolled back so the shared connection leaves the test with no open transaction.
    proc.SQLConnection()->Rollback();
}

TEST_F(ExtStoredProcTest, TracingOffLogsNothingAndLeavesTheServerAlone) {
    TExtStoredProc proc(u"GetNextNumber", State);
    Declare(proc);
    proc.ExecProc();
    // No debug entries, as tracing is off unless SetTraceEnabled turns it on.
    EXPECT_EQ(Log.Lines, "");
    Hotel.Recording().ClearCalls();
    // A tracer with tracing off: TraceProcessInfo returns 0 and no call reaches the recording.
    TExtStoredProc tracer;
    EXPECT_EQ(tracer.TraceProcessInfo(proc, true), 0);
    EXPECT_TRUE(Hotel.Recording().Calls().empty());
}

TEST_F(ExtStoredProcTest, TracingLogsInputsBeforeAndOutputsAfterTheCall) {
    TExtStoredProc proc(u"GetNextNumber", State);
    Declare(proc);
    proc.AddParam(u"Counter", TDbParamDirection::InputOutput, TDbDataType::Integer).Value =
        Variant(int32_t{5});
    // With tracing on, input and in-out parameters are logged before the call and output and
    // in-out ones after it; the return value appears in neither list.
    proc.SetTraceEnabled(true);
    Hotel.Recording().QueueProcOutputs({{u"Next", Variant(17)}, {u"Counter", Variant(6)}});
    proc.ExecProc();
    EXPECT_EQ(Log.Lines, "Debug TExtStoredProc.ExecProc Input param Parameter=Series Value=BILL\n"
                         "Debug TExtStoredProc.ExecProc Input param Parameter=Counter Value=5\n"
                         "Debug TExtStoredProc.ExecProc Output param Parameter=Next Value=17\n"
                         "Debug TExtStoredProc.ExecProc Output param Parameter=Counter Value=6\n");
}

TEST_F(ExtStoredProcTest, LostConnectionOutsideATransactionIsCalledOnceMore) {
    // The retry happens only when the state allows reconnection.
    State->SetReconnectAllowed(true);
    TExtStoredProc proc(u"GetNextNumber", State);
    Declare(proc);
    Hotel.Recording().ClearCalls();
    // Only the first Procedure call fails; the queued outputs answer the repeated one.
    Hotel.Recording().QueueError(Broken(), TDbCallKind::Procedure);
    Hotel.Recording().QueueProcOutputs({{u"Next", Variant(18)}});
    proc.ExecProc();
    EXPECT_EQ(proc.ParamByName(u"Next").Value.AsInteger(), 18);
    EXPECT_EQ(Count(TDbCallKind::Procedure), 2);
    EXPECT_EQ(Count(TDbCallKind::Open), 1); // the reconnect
    // A retry that succeeds writes no error entry.
    EXPECT_EQ(Log.Lines, "");
}

TEST_F(ExtStoredProcTest, OnlyOneRetry) {
    State->SetReconnectAllowed(true);
    TExtStoredProc proc(u"GetNextNumber", State);
    Declare(proc);
    Hotel.Recording().ClearCalls();
    Hotel.Recording().QueueError(Broken(), TDbCallKind::Procedure);
    Hotel.Recording().QueueError(Broken(), TDbCallKind::Procedure);
    // The repeat fails too and is not repeated again; its error is raised with the method name and
    // an empty Last SQL part.
    EXPECT_EQ(Message([&] { proc.ExecProc(); }),
              "TExtStoredProc.ExecProc Exception: ExecProc: Communication link failure "
              "[SQLSTATE 08S01, native 0]\rLast SQL:");
    EXPECT_EQ(Count(TDbCallKind::Procedure), 2);
}

TEST_F(ExtStoredProcTest, LostConnectionInsideATransactionRaisesBrokenConnection) {
    // The state under which this call runs inside a transaction, so a lost connection cannot be
    // answered by repeating it.
    TXState* state = TXState::Get(u"ExtStoredProcTransaction", nullptr, true);
    state->SetReconnectAllowed(true);
    TExtStoredProc proc(u"GetNextNumber", state);
    Declare(proc);
    Hotel.Recording().ClearCalls();
    Hotel.Recording().QueueError(Broken(), TDbCallKind::Procedure);
    try {
        proc.ExecProc();
        FAIL() << "no error";
    } catch (const EBrokenConnectionException& e) {
        EXPECT_EQ(ToUtf8(e.Message()),
                  "TExtStoredProc.ExecProc: Broken connection (Command failed)\rExecProc: "
                  "Communication link failure [SQLSTATE 08S01, native 0]");
    }
    EXPECT_EQ(Count(TDbCallKind::Procedure), 1); // not repeated outside the lost transaction
    EXPECT_EQ(Count(TDbCallKind::Open), 1);      // but reconnected
    // The failure is logged with the procedure name before the exception is raised.
    EXPECT_NE(Log.Lines.find("Error TExtStoredProc.ExecProc Error Calling SP "
                             "ProcName=GetNextNumber"),
              std::string::npos);
    // Releases the state this test created.
    TXState::Drop(state, false);
}

TEST_F(ExtStoredProcTest, OtherFailuresAreLoggedAndRaisedWithTheProcedureContext) {
    TExtStoredProc proc(u"GetNextNumber", State);
    Declare(proc);
    Hotel.Recording().QueueError(EDbClientError(TDbErrorKind::Statement, u"ExecProc",
                                                {{u"42000", 2812, u"Could not find it"}}),
                                 TDbCallKind::Procedure);
    EXPECT_EQ(Message([&] { proc.ExecProc(); }),
              "TExtStoredProc.ExecProc Exception: ExecProc: Could not find it [SQLSTATE 42000, "
              "native 2812]\rLast SQL:");
    // The entry carries the procedure name, TranCount 0 as answered to @@trancount in SetUp, and
    // the error text; the raised message wraps the same error with the method name.
    EXPECT_EQ(Log.Lines, "Error TExtStoredProc.ExecProc Error Calling SP ProcName=GetNextNumber "
                         "TranCount=0 E=ExecProc: Could not find it [SQLSTATE 42000, native "
                         "2812]\n");
}

TEST_F(ExtStoredProcTest, WithoutStateTheCallFails) {
    TExtStoredProc proc(u"GetNextNumber", State);
    // Without a state there is no connection; the failure is raised in the same wrapped form as a
    // driver error.
    proc.SetState(nullptr);
    EXPECT_EQ(Message([&] { proc.ExecProc(); }),
              "TExtStoredProc.ExecProc Exception: TExtStoredProc.ExecProc: GetNextNumber has no "
              "connection\rLast SQL:");
}

// The blocked call: the procedure runs on a thread of its own and answers
// only after the main thread's look-up of the blocking process has come
// round three times; the look-up finds the blocker on its third open.
TEST_F(ExtStoredProcTest, BlockedCallRunsOnAThreadWhileTheBlockerIsLookedUp) {
    TExtStoredProc proc(u"GetNextNumber", State);
    Declare(proc);
    TExtStoredProc tracer;
    tracer.SetTraceEnabled(true);
    std::atomic<int> lookups{0};
    std::atomic<bool> callSeen{false};
    std::thread::id callThread;
    // One row describing the blocking process, with the columns the trace reads by name.
    TDbResult blocker{{{u"spid"}, {u"hpid"}, {u"Terminal"}, {u"DatabaseName"}, {u"Program"}},
                      {{Variant(61), Variant(String(u"4711")), Variant(String(u"FRONT1")),
                        Variant(String(u"Hotel")), Variant(String(u"Reception.exe"))}}};
    // The procedure's answer runs on the call's thread and waits until three look-ups have
    // happened, so the test can finish only if the look-ups run on another thread than the call.
    Hotel.Recording().AnswerWith([&](const TDbRecordedCall& call) -> std::optional<TDbReply> {
        if (call.Kind == TDbCallKind::Procedure) {
            callThread = std::this_thread::get_id();
            callSeen = true;
            while (lookups < 3) // blocked until the look-up found the blocker
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return TDbReply::ProcOutputs({{u"Next", Variant(99)}});
        }
        // The status query answers error 1222 and process id 57, and 57 must then appear in the
        // look-up as the blocked spid.
        if (call.Sql.find(u"SELECT @@ERROR, @@SPID") != String::npos)
            return TDbReply::Result({{{u""}, {u""}}, {{Variant(1222), Variant(57)}}});
        if (call.Sql.find(u"SelectProcessInfo") != String::npos) {
            EXPECT_NE(call.Sql.find(u"where blocked <> 0 and spid = 57)"), String::npos);
            // The first two look-ups get no rows and the third the blocker; the increment happens
            // before the comparison, so the third call returns the row.
            return TDbReply::Result(++lookups < 3 ? TDbResult{blocker.Columns, {}} : blocker);
        }
        return std::nullopt;
    });
    // TraceProcessInfo returns the error number the status query gave, here 1222.
    EXPECT_EQ(tracer.TraceProcessInfo(proc, false), 1222);
    EXPECT_TRUE(callSeen);
    EXPECT_NE(callThread, std::this_thread::get_id());
    EXPECT_EQ(lookups, 3);
    // The thread ended before TraceProcessInfo returned: the call is complete.
    EXPECT_EQ(proc.ParamByName(u"Next").Value.AsInteger(), 99);
    EXPECT_GT(proc.ExecuteEnd(), 0.0);
    TDbProcess& trace = tracer.Trace();
    ASSERT_TRUE(trace.Active());
    EXPECT_EQ(trace.FieldByName(u"Terminal").AsString(), u"FRONT1");
    // The trace runs under the default state, not the procedure's.
    EXPECT_EQ(trace.GetState(), TXState::GetDefaultState());
    // While the trace is open, another trace answers 0 at once.
    EXPECT_EQ(tracer.TraceProcessInfo(proc, true), 0);
}

// The procedure traces its own blocked call, again and again: the thread
// that carries the call never touches the trace the caller is reading, so
// the blocker found stays open every time.
TEST_F(ExtStoredProcTest, TracingItsOwnBlockedCallLeavesTheTraceToTheCaller) {
    TExtStoredProc proc(u"GetNextNumber", State);
    Declare(proc);
    proc.SetTraceEnabled(true);
    // Detached so that the debug entries of 300 rounds are not collected.
    SetStructuredLog(nullptr);
    const TDbResult blocker{{{u"spid"}, {u"Terminal"}},
                            {{Variant(61), Variant(String(u"FRONT1"))}}};
    Hotel.Recording().AnswerWith([&](const TDbRecordedCall& call) -> std::optional<TDbReply> {
        if (call.Kind == TDbCallKind::Procedure)
            return TDbReply::ProcOutputs({{u"Next", Variant(99)}});
        if (call.Sql.find(u"SELECT @@ERROR, @@SPID") != String::npos)
            return TDbReply::Result({{{u""}, {u""}}, {{Variant(1222), Variant(57)}}});
        if (call.Sql.find(u"SelectProcessInfo") != String::npos)
            return TDbReply::Result(blocker);
        return std::nullopt;
    });
    // Repeated many times so that an interleaving in which the call's thread touched the trace
    // would show in some round; each round closes the trace first so the look-up has to open it
    // again.
    for (int round = 0; round < 300; ++round) {
        proc.Trace().Close();
        ASSERT_EQ(proc.TraceProcessInfo(proc, false), 1222);
        ASSERT_TRUE(proc.Trace().Active()) << "round " << round;
        ASSERT_EQ(proc.Trace().FieldByName(u"Terminal").AsString(), u"FRONT1");
    }
}

// A blocked call that loses its connection on the thread is reopened and
// repeated on the calling thread, so that the broadcaster's observers hear
// of the reconnect on the thread they belong to.
TEST_F(ExtStoredProcTest, AConnectionLostOnTheBlockedCallIsReopenedOnTheCallingThread) {
    State->SetReconnectAllowed(true);
    TExtStoredProc proc(u"GetNextNumber", State);
    Declare(proc);
    TExtStoredProc tracer;
    tracer.SetTraceEnabled(true);
    std::mutex lock;
    std::vector<std::thread::id> reconnectThreads;
    // Records the thread of every StateReconnected message; the mutex guards the vector in case a
    // message arrives on another thread.
    const auto observer = Broadcaster()->CreateAttached([&](TakObserver&, int msg, void*) {
        if (msg != BroadcastMsg::StateReconnected)
            return;
        std::lock_guard guard(lock);
        reconnectThreads.push_back(std::this_thread::get_id());
    });
    std::atomic<int> procedureCalls{0};
    Hotel.Recording().AnswerWith([&](const TDbRecordedCall& call) -> std::optional<TDbReply> {
        if (call.Kind == TDbCallKind::Procedure)
            return ++procedureCalls == 1 ? TDbReply::Error(Broken())
                                         : TDbReply::ProcOutputs({{u"Next", Variant(42)}});
        if (call.Sql.find(u"SELECT @@ERROR, @@SPID") != String::npos)
            return TDbReply::Result({{{u""}, {u""}}, {{Variant(1222), Variant(57)}}});
        if (call.Sql.find(u"SelectProcessInfo") != String::npos)
            return TDbReply::Result({{{u"spid"}}, {{Variant(61)}}});
        return std::nullopt;
    });
    EXPECT_EQ(tracer.TraceProcessInfo(proc, false), 1222);
    EXPECT_EQ(procedureCalls, 2);
    EXPECT_EQ(proc.ParamByName(u"Next").Value.AsInteger(), 42);
    std::lock_guard guard(lock);
    // Exactly one reconnect, heard on the test's own thread.
    EXPECT_EQ(reconnectThreads, std::vector<std::thread::id>{std::this_thread::get_id()});
}

// A server that draws numbers as GetNextNumber does: a draw inside a
// transaction counts only once that transaction is committed. `Loss` is
// where the connection breaks, once.
struct TNumberServer {
    enum class TLoss { AfterTheDraw, BeforeTheCommitArrives, AfterTheCommitArrived };
    explicit TNumberServer(TLoss loss) : Loss(loss) {}

    // Open, Begin and Rollback discard an uncommitted draw; a procedure call draws into Pending
    // inside a transaction or straight into Used outside one; Commit moves Pending into Used. The
    // answer is Used + Pending, so the first draw answers 1.
    std::optional<TDbReply> Answer(const TDbRecordedCall& call) {
        switch (call.Kind) {
        case TDbCallKind::Open:
        case TDbCallKind::Begin:
        case TDbCallKind::Rollback:
            Pending = 0; // a transaction not committed is gone
            return std::nullopt;
        case TDbCallKind::Procedure:
            ++Calls;
            (call.InTransaction ? Pending : Used) += 1;
            // At AfterTheDraw the draw is already counted when its answer is lost.
            return LoseOnce(TLoss::AfterTheDraw)
                .value_or(TDbReply::ProcOutputs({{u"Next", Variant(Used + Pending)}}));
        case TDbCallKind::Commit:
            // BeforeTheCommitArrives fails before Pending moves, so the draw is never used;
            // AfterTheCommitArrived moves it first, so it counts although the caller sees a
            // failure.
            if (auto lost = LoseOnce(TLoss::BeforeTheCommitArrives))
                return lost;
            Used += std::exchange(Pending, 0);
            return LoseOnce(TLoss::AfterTheCommitArrived);
        default:
            return std::nullopt;
        }
    }
    std::optional<TDbReply> LoseOnce(TLoss where) {
        // Fails only at the chosen point and only once; every later call there is answered
        // normally.
        if (Loss != where || Lost)
            return std::nullopt;
        Lost = true;
        return TDbReply::Error(Broken());
    }

    TLoss Loss;
    bool Lost = false;
    int Used = 0;
    int Pending = 0;
    int Calls = 0;
};

// A lost connection never costs a number: a call whose answer was lost is
// rolled back before it is repeated, and a commit that may have arrived is
// never repeated.
TEST_F(ExtStoredProcTest, ALostConnectionNeverDrawsASecondNumber) {
    using TLoss = TNumberServer::TLoss;
    // AfterTheDraw: the lost uncommitted draw is discarded and the repeat draws the only number,
    // giving Used 1 after 2 calls. BeforeTheCommitArrives: 1 call, Used 0, and the commit failure
    // is raised, not repeated. AfterTheCommitArrived: 1 call, Used 1, with the same failure
    // raised.
    const struct {
        TLoss Loss;
        int Used;
        int Calls;
        const char* Error; // part of the error, "" when the call succeeds
    } cases[] = {
        {TLoss::AfterTheDraw, 1, 2, ""},
        {TLoss::BeforeTheCommitArrives, 0, 1, "Broken connection (Commit failed)"},
        {TLoss::AfterTheCommitArrived, 1, 1, "Broken connection (Commit failed)"},
    };
    State->SetReconnectAllowed(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Loss));
        TNumberServer server(c.Loss);
        Hotel.Recording().Reset();
        // Reset removes the SetUp answer as well, so it is added again.
        Hotel.Recording().Answer(u"@@trancount", TDbReply::Value(Variant(int32_t{0})));
        Hotel.Recording().AnswerWith(
            [&](const TDbRecordedCall& call) { return server.Answer(call); });
        TExtStoredProc proc(u"GetNextNumber", State);
        Declare(proc);
        const std::string error = Message([&] { proc.ExecProc(); });
        // An empty Error means the call must succeed, which Message reports as "no error".
        EXPECT_NE(error.find(*c.Error ? c.Error : "no error"), std::string::npos) << error;
        EXPECT_EQ(server.Used, c.Used);
        EXPECT_EQ(server.Calls, c.Calls);
        // Next is 1 because only one number was drawn.
        if (!*c.Error)
            EXPECT_EQ(proc.ParamByName(u"Next").Value.AsInteger(), 1);
    }
}

TEST_F(ExtStoredProcTest, AnUnblockedProcessIsLookedForTenTimes200MsApart) {
    TDbProcess trace;
    Hotel.Recording().ClearCalls();
    const auto start = std::chrono::steady_clock::now();
    // With no blocker found, the trace runs ten queries and waits 200 ms between them, so at least
    // nine waits, 1.8 s, pass before it returns 0.
    EXPECT_EQ(trace.TraceProcessInfo(57), 0);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(Hotel.Recording().Statements().size(), 10u);
    EXPECT_GE(elapsed, std::chrono::milliseconds(9 * 200));
    EXPECT_FALSE(trace.Active());
}

TEST_F(ExtStoredProcTest, ErrorStatusAndItsFailure) {
    TDbProcess process;
    // Answers @@ERROR 0 and @@SPID 57; GetErrorStatus returns the first and keeps the second as
    // SPId.
    Hotel.Recording().QueueResult({{{u""}, {u""}}, {{Variant(0), Variant(57)}}});
    EXPECT_EQ(process.GetErrorStatus(State), 0);
    EXPECT_EQ(process.SPId(), 57);
    // A failing status query gives -1 for both and leaves the process closed.
    Hotel.Recording().QueueError(EDbClientError(TDbErrorKind::Statement, u"Query"));
    EXPECT_EQ(process.GetErrorStatus(State), -1);
    EXPECT_EQ(process.SPId(), -1);
    EXPECT_FALSE(process.Active());
    // Each statement starts with a comment naming the method that built it.
    EXPECT_EQ(ToUtf8(Hotel.Recording().Statements().back()),
              "/*TDbProcess.SelectErrorStatus*/SELECT @@ERROR, @@SPID");
}

TEST_F(ExtStoredProcTest, DiagnosticStatements) {
    TDbProcess process;
    // The blocked spid 57 is written into the statement text as a number.
    process.SelectProcessInfo(57);
    EXPECT_EQ(ToUtf8(process.SQL().Text()),
              "/*TStringList.SelectProcessInfo*/SELECT spid, LTRIM(RTRIM(hostprocess)) AS hpid, "
              "LTRIM(RTRIM(hostname)) AS Terminal\r\n"
              ", LTRIM(RTRIM((select name from master..sysdatabases  WITH (NOLOCK) where dbid = "
              "master..sysprocesses.dbid))) as DatabaseName\r\n"
              ", LTRIM(RTRIM(program_name)) AS Program\r\n"
              "from master..sysprocesses  WITH (NOLOCK)\r\n"
              "where spid in (\r\n"
              "select blocked\r\n"
              "from master..sysprocesses  WITH (NOLOCK)\r\n"
              "where blocked <> 0 and spid = 57)");
    // A name holding a quote and a further statement; it reaches the query only as the
    // DatabaseName parameter, so the text contains no DROP.
    const char16_t* name = u"Hotel'; DROP DATABASE Hotel; --";
    process.SelectTesvoraConnections(name);
    EXPECT_EQ(process.SQL()[0].rfind(u"/*TStringList.SelectTesvoraConnections*/SELECT", 0), 0u);
    EXPECT_EQ(process.SQL().Text().find(u"DROP"), String::npos);
    EXPECT_NE(process.SQL().Text().find(u"p.program_name LIKE '%Marketing%'"), String::npos);
    EXPECT_EQ(process.Params().ParamByName(u"DatabaseName").AsString(), name);
    // SelectAllConnections builds a statement tagged TDbProcess.SelectTesvoraConnections that ends
    // by leaving out the session's own spid, and binds the name the same way.
    process.SelectAllConnections(name);
    EXPECT_EQ(process.SQL()[0].rfind(u"/*TDbProcess.SelectTesvoraConnections*/SELECT", 0), 0u);
    EXPECT_EQ(ToUtf8(process.SQL().Lines().back()), "AND p.spid <> @@SPID");
    EXPECT_EQ(process.Params().ParamByName(u"DatabaseName").AsString(), name);
}

TEST_F(ExtStoredProcTest, LastSqlOfAProcessAndItsFailure) {
    // DBCC INPUTBUFFER answers one row, and GetLastSQL returns its EventInfo column.
    Hotel.Recording().Answer(u"DBCC INPUTBUFFER",
                             TDbReply::Result({{{u"EventType"}, {u"Parameters"}, {u"EventInfo"}},
                                               {{Variant(String(u"Language Event")), Variant(0),
                                                 Variant(String(u"SELECT 1"))}}}));
    Hotel.Recording().ClearCalls();
    EXPECT_EQ(GetLastSQL(61), u"SELECT 1");
    // The spid is written into the statement in parentheses.
    EXPECT_NE(Hotel.Statements().find("/*DataComponents.GetLastSQL*/DBCC INPUTBUFFER (61)"),
              std::string::npos);
    Hotel.Recording().QueueError(EDbClientError(TDbErrorKind::Statement, u"Query"));
    // A failing query gives an empty string instead of an error.
    EXPECT_EQ(GetLastSQL(61), u"");
}

} // namespace
} // namespace tesvora
