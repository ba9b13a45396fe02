// A lost connection reaches the caller as EBrokenConnectionException on
// every path through the connection framework (query, statement, stored
// procedure, commit), with the text each path has always given.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "db/BaseQuery.h"
#include "db/ExtStoredProc.h"
#include "db/QueryTestSupport.h"
#include "db/XState.h"
#include "util/Exceptions.h"

namespace tesvora {
namespace {

// Expected text of a connection lost through BreakConnections; each case prefixes it with the
// context of its own path.
constexpr StringView kLost =
    u"Communication link failure (recorded connection broken) [SQLSTATE 08S01, native 0]";

// Builds the error that a queued failure raises: kind BrokenConnection, SQLSTATE 08S01 and the
// given context.
EDbClientError LostOn(StringView context) {
    return EDbClientError(TDbErrorKind::BrokenConnection, String(context),
                          {{u"08S01", 0, u"Communication link failure"}});
}

void OpenQuery(TXState& state) {
    TBaseQuery query(&state);
    query.SQL().Add(u"SELECT Code FROM Accounts");
    query.Open();
}

void ExecuteQuery(TXState& state) {
    TBaseQuery query(&state);
    query.SQL().Add(u"UPDATE Accounts SET Code = :Code");
    query.Params().ParamByName(u"Code").SetAsString(u"1");
    (void)query.ExecSQL();
}

// The procedure has one integer output parameter; reconnectEnabled decides whether ExecProc may
// try to reconnect after losing the connection.
void CallProcedure(TXState& state, bool reconnectEnabled) {
    TExtStoredProc proc(u"GetNextNumber", &state);
    proc.SetReconnectEnabled(reconnectEnabled);
    proc.AddParam(u"Next", TDbParamDirection::Output, TDbDataType::Integer);
    (void)proc.ExecProc();
}

// One path under test: whether the state opens in a transaction, whether it may reconnect, how the
// connection is lost, the action, and the exact message expected.
struct TLostCase {
    const char* Label;
    bool Transaction;
    bool ReconnectAllowed;
    // Makes the connection get lost: every open connection at once, or the
    // calls queued.
    std::function<void(TDbRecording&)> Lose;
    std::function<void(TXState&)> Act;
    String Message;
};

void BreakAll(TDbRecording& recording) {
    recording.BreakConnections();
}

// A query reports "Query:" and a statement "Execute:". Procedures and commits add their own
// prefixes, and the refused reconnect carries only the refusal text.
const TLostCase kLostCases[] = {
    {"query open", false, false, BreakAll, OpenQuery, u"Query: " + String(kLost)},
    {"statement of a query", true, false, BreakAll, ExecuteQuery, u"Execute: " + String(kLost)},
    {"statement of the state", true, false, BreakAll,
     [](TXState& s) { (void)s.Execute(u"UPDATE Accounts SET Code = '1'"); },
     u"Execute: " + String(kLost)},
    {"server time", false, false, BreakAll, [](TXState& s) { (void)s.GetServerDateTime(); },
     u"Query: " + String(kLost)},
    {"stored procedure without reconnecting", false, false, BreakAll,
     [](TXState& s) { CallProcedure(s, false); },
     u"TExtStoredProc.ExecProc Exception: Procedure: " + String(kLost) + u"\rLast SQL:"},
    {"stored procedure lost again after reconnecting", false, true,
     [](TDbRecording& r) {
         // The first procedure call fails and the reconnect goes ahead. The retried call then
         // fails on the second queued error, so the message carries this error's ExecProc context,
         // not the recorded text.
         r.QueueError(LostOn(u"ExecProc"), TDbCallKind::Procedure);
         r.QueueError(LostOn(u"ExecProc"), TDbCallKind::Procedure);
     },
     [](TXState& s) { CallProcedure(s, true); },
     u"TExtStoredProc.ExecProc Exception: ExecProc: Communication link failure [SQLSTATE 08S01, "
     u"native 0]\rLast SQL:"},
    {"stored procedure, reconnect refused", false, false, BreakAll,
     [](TXState& s) { CallProcedure(s, true); },
     u"TPSQLConnection.Reconnect: Reconnect not allowed while NightAudit or Webupdate is "
     u"running."},
    {"stored procedure inside a transaction", true, true, BreakAll,
     [](TXState& s) { CallProcedure(s, true); },
     u"TExtStoredProc.ExecProc: Broken connection (Command failed)\rProcedure: " + String(kLost)},
    {"commit of the state", true, false, BreakAll, [](TXState& s) { s.Commit(); },
     u"TPSQLConnection.StateTransactionEnd: Broken connection (Commit failed)Commit: " +
         String(kLost)},
    {"commit on drop", true, false, BreakAll, [](TXState& s) { TXState::Drop(&s, true, true); },
     u"TXState.Drop: Broken connection (Commit failed)"},
};

TEST(LostConnection, ReachesTheCallerAsBrokenConnectionOnEveryPath) {
    for (const TLostCase& c : kLostCases) {
        // A fresh recording hotel per case keeps queued errors and broken connections from leaking
        // into the next case.
        testing::TRecordingHotel hotel;
        // A live connection answers @@trancount; a lost one fails it.
        hotel.Recording().Answer(u"@@trancount", TDbReply::Value(Variant(int32_t{0})));
        // The state is dropped at the end of every iteration, so each case gets its own.
        TXState* state = TXState::Get(u"LostConnection", nullptr, c.Transaction);
        state->SetReconnectAllowed(c.ReconnectAllowed);
        // The connection is lost only after the state has opened, so opening succeeds.
        c.Lose(hotel.Recording());
        try {
            c.Act(*state);
            ADD_FAILURE() << c.Label << ": no error";
        } catch (const EBrokenConnectionException& e) {
            // Messages are compared as UTF-8 so that a mismatch prints readably.
            EXPECT_EQ(ToUtf8(e.Message()), ToUtf8(c.Message)) << c.Label;
        } catch (const std::exception& e) {
            // Any other std::exception means the lost connection reached the caller under a
            // different type.
            ADD_FAILURE() << c.Label << ": reached the caller as another type: " << e.what();
        }
        try {
            // Dropped without commit, inside try, because dropping a lost state may throw.
            TXState::Drop(state, false);
        } catch (const std::exception&) {
            // What the drop of a lost state says is not this test's subject.
        }
    }
}

// Errors other than a lost connection keep their own type, kind and codes.
TEST(LostConnection, OtherClientErrorsPassUnchanged) {
    testing::TRecordingHotel hotel;
    TXState* state = TXState::Get(u"LostConnection");
    // A timeout, not a lost connection, is queued for the next call.
    hotel.Recording().QueueError(
        EDbClientError(TDbErrorKind::Timeout, u"Query", {{u"HYT00", 0, u"Query timeout expired"}}));
    try {
        OpenQuery(*state);
        ADD_FAILURE() << "no error";
    } catch (const EDbClientError& e) {
        EXPECT_EQ(e.Kind(), TDbErrorKind::Timeout);
        EXPECT_EQ(e.SqlState(), u"HYT00");
    }
    TXState::Drop(state, false);
}

} // namespace
} // namespace tesvora
