// Connection states on the embedded database (real transactions, broken
// connections, recycling) and on the recording driver (broadcasts, limits,
// bad input).
#include <gtest/gtest.h>

#include "DbTestSupport.h"
#include "EmbeddedEngine.h"
#include "EmbeddedTestDatabase.h"
#include "db/PSQLConnection.h"
#include "db/XState.h"
#include "db/driver/RecordingDbClient.h"
#include "db/driver/sqlite/SqliteDbClient.h"
#include "log/StructuredLog.h"
#include "notify/TesvoraBroadcaster.h"
#include "util/Exceptions.h"

namespace tesvora {
namespace {

using testing::TTempFolder;

// Message 40 allows the reconnect; every message is counted.
class TBroadcastWatch {
public:
    // Records every broadcast message for the object's lifetime. It also keeps the titles of
    // connected states and counts the states still connected when the closing message comes.
    TBroadcastWatch() {
        FObserver = Broadcaster()->CreateAttached([this](TakObserver&, int msg, void* data) {
            Messages.push_back(msg);
            if (msg == BroadcastMsg::StateReconnected)
                static_cast<TDbState*>(data)->SetReconnectAllowed(true);
            if (msg == BroadcastMsg::StateConnected)
                Connected.push_back(static_cast<TDbState*>(data)->Title());
            if (msg == BroadcastMsg::StatesClosing) {
                // For the closing message the data is the state collection. The count shows that
                // states were still connected when the closing was announced.
                const auto& collection = *static_cast<TStateCollection*>(data);
                for (int i = 0; i < collection.Count(); ++i)
                    OpenAtClosing +=
                        static_cast<TStateItem&>(collection.Items(i)).DbState()->Connected();
            }
        });
    }
    [[nodiscard]] int Count(int msg) const {
        return static_cast<int>(std::count(Messages.begin(), Messages.end(), msg));
    }
    std::vector<int> Messages;
    std::vector<String> Connected;
    int OpenAtClosing = 0;

private:
    std::unique_ptr<TakObserver> FObserver;
};

class TCaptureLog : public TStructuredLog {
public:
    // Turns each log entry into one line: "Error " or "Info ", the text, then " name=value" for
    // each parameter. A message that is not a TParameterList shows "?".
    void Deliver(TLogEntryType type, int, std::unique_ptr<TLogMessage> message) override {
        auto* list = dynamic_cast<TParameterList*>(message.get());
        String line = type == TLogEntryType::letError ? u"Error " : u"Info ";
        line += list != nullptr ? list->Text : u"?";
        if (list != nullptr)
            for (size_t i = 0; i < list->ParamNameArray.size(); ++i) {
                String value;
                int64_t number = 0;
                // Text is tried first and int64 second, so numeric parameters such as PoolType
                // print as digits.
                if (!list->ConstArray[i].TryText(value) && list->ConstArray[i].TryInt64(number))
                    value = Ascii(std::to_string(number));
                line += u" " + list->ParamNameArray[i] + u"=" + value;
            }
        Lines.push_back(line);
    }
    std::vector<String> Lines;
};

// --- on the embedded database --------------------------------------------------
#ifdef TESVORA_EMBEDDED_ENGINE

class EmbeddedStateTest : public ::testing::Test {
protected:
    // The default login is set before the database and the user file are made. Init then points
    // the state collection at that file.
    void SetUp() override {
        SetDefaultDbLogin(u"hotel", u"s3cret");
        testing::FreshPool();
        UserFile = testing::CreateEmbeddedDatabase(
            Folder, {u"CREATE TABLE dbo.Notes (Id INTEGER PRIMARY KEY, Txt VARCHAR(20))"},
            DatabaseFile);
        StateCollection()->Init(TPoolType::ptNormal, UserFile, u"");
    }
    void TearDown() override {
        // A test may install a local TCaptureLog; the target is cleared before the log object is
        // gone.
        SetStructuredLog(nullptr);
        ResetDefaultDbLogin();
        testing::FreshPool();
    }

    // What another connection sees: the committed rows' texts, in order.
    String Committed() const {
        // A separate sqlite client sees only committed rows, never those inside the state's open
        // transaction.
        auto client = CreateDbClient(u"sqlite");
        client->Open(TDbParams{{String(dbparam::Database), DatabaseFile}});
        const TDbResult result = client->Query(u"SELECT Txt FROM dbo.Notes ORDER BY Id");
        String text;
        for (const TDbRow& row : result.Rows)
            text += row[0].AsString() + u";";
        return text;
    }
    // Joins the text into the SQL directly; callers pass only fixed literals.
    static void Insert(TXState& state, const char16_t* text) {
        (void)state.Execute(u"INSERT INTO dbo.Notes (Txt) VALUES ('" + String(text) + u"')");
    }

    TTempFolder Folder;
    String DatabaseFile;
    String UserFile;
};

TEST_F(EmbeddedStateTest, CommitAndRollbackForReal) {
    // The third argument true starts a transaction. Drop with true commits and with false rolls
    // back, and after the rollback no transaction is left.
    TXState* state = TXState::Get(u"StoreHotelSetup_DefaultValues", nullptr, true);
    Insert(*state, u"kept");
    EXPECT_EQ(Committed(), u"") << "not visible before the commit";
    TXState::Drop(state, true);
    EXPECT_EQ(Committed(), u"kept;");

    state = TXState::Get(u"TCustomerFX.DeleteInvalidCustomers", nullptr, true);
    Insert(*state, u"undone");
    TXState::Drop(state, false);
    EXPECT_EQ(Committed(), u"kept;");
    EXPECT_FALSE(state->InTransaction());
}

TEST_F(EmbeddedStateTest, NestedLevelsRollBackToTheirSavePoint) {
    TXState* state = TXState::Get(u"Nested", nullptr, true);
    Insert(*state, u"outer");
    // Each nested level is a save point. Rolling back Level1 removes only "level1" and leaves one
    // level. Committing Level0 keeps its rows for the outer commit, and the rollback of the new
    // Level0 removes only "dropped".
    state->NestedTran().BeginTran(); // Level0
    Insert(*state, u"level0");
    state->NestedTran().BeginTran(); // Level1
    Insert(*state, u"level1");
    state->NestedTran().Rollback(); // back to Level1's start
    EXPECT_EQ(state->TransactionCount(), 1);
    Insert(*state, u"after");
    state->NestedTran().Commit();    // Level0 kept for the outer commit
    state->NestedTran().BeginTran(); // Level0 again
    Insert(*state, u"dropped");
    state->NestedTran().Rollback();
    TXState::Drop(state, true);
    EXPECT_EQ(Committed(), u"outer;level0;after;");
}

TEST_F(EmbeddedStateTest, BrokenConnectionIsDetectedAndReconnected) {
    TBroadcastWatch watch;
    TXState* state = TXState::Get(u"Worker");
    EXPECT_TRUE(state->IsAlive());
    // Every open sqlite connection is broken. IsAlive notices, and StartTransaction reconnects and
    // broadcasts the reconnect once.
    TSqliteDbClient::BreakAll();
    EXPECT_FALSE(state->IsAlive());
    state->StartTransaction(u"Worker");
    EXPECT_EQ(watch.Count(BroadcastMsg::StateReconnected), 1);
    EXPECT_TRUE(state->IsAlive());
    Insert(*state, u"after reconnect");
    TXState::Drop(state, true);
    EXPECT_EQ(Committed(), u"after reconnect;");
}

TEST_F(EmbeddedStateTest, CommitOnADeadStateInDrop) {
    TXState* state = TXState::Get(u"Worker", nullptr, true);
    Insert(*state, u"lost");
    TSqliteDbClient::BreakAll();
    try {
        // The failed commit throws EBrokenConnectionException, yet the state still goes back to
        // the pool and the uncommitted row is lost.
        TXState::Drop(state, true);
        FAIL() << "no error";
    } catch (const EBrokenConnectionException& e) {
        EXPECT_EQ(e.Message(), u"TXState.Drop: Broken connection (Commit failed)");
    }
    EXPECT_FALSE(state->PoolStateItem()->PoolMeta().InUse()) << "given back all the same";
    EXPECT_EQ(Committed(), u"");

    // The next user of the pooled state gets a working transaction.
    TBroadcastWatch watch;
    // The same pooled state serves a new name and works again. The watch is in place while it
    // reconnects.
    TXState* again = TXState::Get(u"Next", nullptr, true);
    EXPECT_EQ(again, state);
    Insert(*again, u"next");
    TXState::Drop(again, true);
    EXPECT_EQ(Committed(), u"next;");
}

TEST_F(EmbeddedStateTest, ConnectionLostDuringTheCommitItself) {
    TBroadcastWatch watch;
    TXState* state = TXState::Get(u"Worker", nullptr, true);
    Insert(*state, u"lost");
    // The break hits the COMMIT itself. The error text starts with the StateTransactionEnd prefix,
    // the state has reconnected by the time it returns, and nothing was committed.
    TSqliteDbClient::BreakAllOnNextStatement();
    try {
        state->Commit();
        FAIL() << "no error";
    } catch (const EBrokenConnectionException& e) {
        EXPECT_EQ(e.Message().rfind(u"TPSQLConnection.StateTransactionEnd: Broken connection "
                                    u"(Commit failed)",
                                    0),
                  0u);
    }
    EXPECT_EQ(watch.Count(BroadcastMsg::StateReconnected), 1);
    EXPECT_TRUE(state->IsAlive());
    EXPECT_EQ(Committed(), u"");
    TXState::Drop(state, false);
}

TEST_F(EmbeddedStateTest, AReservedStateCannotBeHadTwice) {
    // The fourth argument reserves the state, so a second Get of the name throws and the pool
    // still holds one state. After Drop, the same state is handed out again.
    TXState* first = TXState::Get(u"NightAuditConnection", nullptr, true, true);
    try {
        (void)TXState::Get(u"NightAuditConnection", nullptr, true, true);
        FAIL() << "handed out twice";
    } catch (const ERangeError& e) {
        EXPECT_EQ(e.Message().rfind(u"TPoolableCollection.Get: TPoolMetaSingleton.IndexOf "
                                    u"Reserved item in use",
                                    0),
                  0u);
        EXPECT_NE(e.Message().find(u"Password=***"), String::npos);
        EXPECT_EQ(e.Message().find(u"s3cret"), String::npos) << "passwords are masked";
    }
    EXPECT_EQ(StateCollection()->Count(), 1);
    TXState::Drop(first, true);
    EXPECT_EQ(TXState::Get(u"NightAuditConnection", nullptr, true, true), first);
    TXState::Drop(first, true);
}

TEST_F(EmbeddedStateTest, NamedStatesAreReusedAndRecycledAfter31IdleMinutes) {
    testing::TTestClock clock;
    // Without a transaction the state is only borrowed. A new name reuses the free state, sets its
    // title and keeps the former name as InstanceNameOld.
    TXState* a = TXState::Get(u"DataComponents.GetLastSQL");
    TXState::Drop(a, false);
    TXState* b = TXState::Get(u"StoreHotelSetup_DefaultValues");
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->Title(), u"StoreHotelSetup_DefaultValues");
    EXPECT_EQ(b->PoolStateItem()->PoolMeta().InstanceNameOld(), u"DataComponents.GetLastSQL");
    TXState::Drop(b, false);
    EXPECT_EQ(StateCollection()->Count(), 1);

    // 30 minutes and 59 seconds of idle time keep the free named state. One more second makes 31
    // minutes, and DoRecycle closes it.
    clock.AdvanceMinutes(30);
    clock.AdvanceSeconds(59);
    StateCollection()->DoRecycle();
    EXPECT_EQ(StateCollection()->Count(), 1) << "30 whole minutes keep it";
    clock.AdvanceSeconds(1);
    StateCollection()->DoRecycle();
    EXPECT_EQ(StateCollection()->Count(), 0) << "31 minutes close it";
}

TEST_F(EmbeddedStateTest, GivingBackARecyclableStateRunsTheRecyclePass) {
    testing::TTestClock clock;
    // The third argument false means no transaction and the fourth true means reserved. Dropping
    // Busy after 31 idle minutes runs a recycle pass. It closes Idle but keeps the reserved state
    // and Busy, whose release just stamped it.
    TXState* idle = TXState::Get(u"Idle");
    TXState* busy = TXState::Get(u"Busy");
    TXState* reserved = TXState::Get(u"PersonnelLogInfo_SaveToDb", nullptr, false, true);
    TXState::Drop(idle, false);
    TXState::Drop(reserved, false);
    EXPECT_EQ(StateCollection()->Count(), 3);
    clock.AdvanceMinutes(31);
    TXState::Drop(busy, false);
    ASSERT_EQ(StateCollection()->Count(), 2) << "the idle named state is closed";
    EXPECT_EQ(StateCollection()->Items(0).PoolMeta().InstanceName(), u"Busy");
    EXPECT_EQ(StateCollection()->Items(1).PoolMeta().InstanceName(), u"PersonnelLogInfo_SaveToDb");
    (void)TXState::GetDefaultState();
    EXPECT_EQ(StateCollection()->Count(), 3);
    clock.AdvanceMinutes(120);
    StateCollection()->DoRecycle();
    EXPECT_EQ(StateCollection()->Count(), 2) << "reserved and default states stay";
}

TEST_F(EmbeddedStateTest, DefaultStateIsSharedReadOnlyAndNeverDropped) {
    // The default state is one shared, read-only singleton. Drop leaves it in use, and no second
    // state is made.
    TXState* state = TXState::GetDefaultState();
    EXPECT_EQ(TXState::GetDefaultState(), state);
    EXPECT_EQ(state->Title(), u"ReadOnlyState");
    EXPECT_FALSE(state->Writeable());
    TXState::Drop(state, true);
    EXPECT_TRUE(state->PoolStateItem()->PoolMeta().InUse());
    EXPECT_EQ(StateCollection()->Count(), 1);
}

TEST_F(EmbeddedStateTest, SingleUserModeHasOneSharedWriteableState) {
    // In single-user mode every Get returns one writeable state named after the database file,
    // whatever name or reserve flag is asked for.
    StateCollection()->SetSingleUserMode(true);
    TXState* a = TXState::Get(u"A", nullptr, true);
    TXState* b = TXState::Get(u"B", nullptr, false, true);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->Title(), u"SingleUserMode_" + DatabaseFile);
    EXPECT_TRUE(a->Writeable());
    Insert(*a, u"single");
    TXState::Drop(a, true);
    EXPECT_EQ(Committed(), u"single;");
}

TEST_F(EmbeddedStateTest, TransactionFoundOpenIsLoggedRolledBackAndBegunAgain) {
    TCaptureLog log;
    SetStructuredLog(&log);
    // Passing the state that still has an open transaction makes Get log one error and roll back
    // the stale row. It then begins a new transaction, so the final commit keeps nothing.
    TXState* state = TXState::Get(u"First", nullptr, true);
    Insert(*state, u"stale");
    TXState* same = TXState::Get(u"First", state, true);
    EXPECT_EQ(same, state);
    EXPECT_TRUE(state->InTransaction());
    ASSERT_EQ(log.Lines.size(), 1u);
    EXPECT_EQ(log.Lines[0], u"Error TXState.Get State.InTransaction discovered, should not be "
                            u"possible! StateNameOld=  StateNameNew=First");
    TXState::Drop(state, true);
    EXPECT_EQ(Committed(), u"");
}

TEST_F(EmbeddedStateTest, StartUpIsLoggedWhenATargetIsInstalled) {
    TCaptureLog log;
    SetStructuredLog(&log);
    // The pool is rebuilt after the log is installed, so the start-up entries are captured. The
    // repeated Init with the same file adds no lines.
    testing::FreshPool();
    StateCollection()->Init(TPoolType::ptNormal, UserFile, u"");
    StateCollection()->Init(TPoolType::ptNormal, UserFile, u"");
    EXPECT_EQ(log.Lines, (std::vector<String>{u"Info TDbUserSys.Create.GetDbUserFilePath "
                                              u"DbUserFileName=" +
                                                  UserFile + u" PoolType=0",
                                              u"Info TStateCollection.Init ServerName=local "
                                              u"DatabaseName=" +
                                                  DatabaseFile}));
}

TEST_F(EmbeddedStateTest, ReturningAStateInsideATransactionIsRefused) {
    // The transaction is begun with raw SQL. Return refuses a state in a transaction and leaves it
    // in use, and Drop with false then rolls back and gives it back.
    TXState* state = TXState::Get(u"Open", nullptr, true);
    (void)state->Execute(u"BEGIN TRAN");
    try {
        StateCollection()->Return(*state);
        FAIL() << "no error";
    } catch (const ETesvoraException& e) {
        EXPECT_EQ(e.Message(),
                  u"TStateCollection.Return: You cannot drop a state (Open) which is in a "
                  u"transaction!");
    }
    EXPECT_TRUE(state->PoolStateItem()->PoolMeta().InUse());
    TXState::Drop(state, false);
}

TEST_F(EmbeddedStateTest, ScopedStateRollsBackWhenLeftWithoutDrop) {
    {
        // Leaving this scope without Drop rolls back and gives the state back. An explicit
        // Drop(true) commits and clears the scope's pointer.
        TScopedXState scope(u"Scoped", true);
        Insert(*scope, u"abandoned");
    }
    {
        TScopedXState scope(u"Scoped", true);
        Insert(*scope, u"kept");
        scope.Drop(true);
        EXPECT_EQ(scope.Get(), nullptr);
    }
    EXPECT_EQ(Committed(), u"kept;");
    EXPECT_FALSE(StateCollection()->Items(0).PoolMeta().InUse());
}

TEST_F(EmbeddedStateTest, ScopedStateLeftByAnErrorEndsWithItsExitChoice) {
    struct TCase {
        TScopedXState::TOnExit OnExit;
        const char16_t* Text;
    };
    const TCase cases[] = {{TScopedXState::TOnExit::Rollback, u"rolled back"},
                           {TScopedXState::TOnExit::Commit, u"committed"}};
    for (const TCase& c : cases) {
        try {
            // While unwinding, the scope ends with its exit choice without raising anything new,
            // so the caller's exception arrives unchanged. Only the Commit case leaves its row.
            TScopedXState scope(u"Scoped", true, false, c.OnExit);
            Insert(*scope, c.Text);
            throw ERangeError(u"the caller's failure");
        } catch (const ERangeError& e) {
            EXPECT_EQ(e.Message(), u"the caller's failure") << "the exit raised nothing";
        }
        EXPECT_FALSE(StateCollection()->Items(0).PoolMeta().InUse());
    }
    EXPECT_EQ(Committed(), u"committed;");
}

TEST_F(EmbeddedStateTest, ScopedStateLeftEarlyIsGivenBackOnce) {
    TScopedXState scope(u"Scoped", true, false, TScopedXState::TOnExit::Commit);
    TXState* state = scope.Get();
    Insert(*state, u"left early");
    // Leave ends the scope with its exit choice, here a commit, and clears the pointer. The second
    // Leave does nothing, although the same pooled state now holds another user's transaction.
    scope.Leave();
    EXPECT_EQ(scope.Get(), nullptr);
    EXPECT_EQ(Committed(), u"left early;");
    EXPECT_FALSE(state->PoolStateItem()->PoolMeta().InUse());
    // Another user has the state now; the scope's end leaves it alone.
    TXState* other = TXState::Get(u"Other", nullptr, true);
    EXPECT_EQ(other, state);
    scope.Leave();
    EXPECT_TRUE(other->InTransaction());
    TXState::Drop(other, false);
}

TEST_F(EmbeddedStateTest, ScopedStateUsesTheCallersStateAndLeavesItToThem) {
    TXState* callers = TXState::Get(u"Caller", nullptr, true);
    Insert(*callers, u"callers");
    {
        // With a caller's state, the scope uses it, and its Drop only clears the scope's pointer;
        // it neither commits nor gives the state back. Passing nullptr makes the scope take a
        // state of its own, which it gives back at its end.
        TScopedXState scope(callers, u"Own", true, true);
        EXPECT_EQ(scope.Get(), callers);
        scope.Drop(true);
        EXPECT_EQ(scope.Get(), nullptr);
    }
    EXPECT_TRUE(callers->InTransaction()) << "the caller's transaction is not the scope's";
    EXPECT_TRUE(callers->PoolStateItem()->PoolMeta().InUse());
    EXPECT_EQ(Committed(), u"");
    {
        TScopedXState scope(nullptr, u"Own", true, true);
        ASSERT_NE(scope.Get(), nullptr);
        EXPECT_NE(scope.Get(), callers);
        EXPECT_TRUE(scope->InTransaction());
    }
    EXPECT_EQ(StateCollection()->Count(), 2);
    for (int i = 0; i < StateCollection()->Count(); ++i)
        EXPECT_EQ(StateCollection()->Items(i).PoolMeta().InUse(),
                  StateCollection()->Items(i).PoolMeta().InstanceName() == u"Caller");
    TXState::Drop(callers, true);
    EXPECT_EQ(Committed(), u"callers;");
}

TEST_F(EmbeddedStateTest, UnreachableDatabaseLeavesNothingInThePool) {
    // The next connect is refused, so the failed Get leaves no state behind. The following Get
    // connects.
    TSqliteDbClient::RefuseConnects(1);
    EXPECT_THROW((void)TXState::Get(u"Refused"), EDbClientError);
    EXPECT_EQ(StateCollection()->Count(), 0);
    (void)TXState::Get(u"Refused");
    EXPECT_EQ(StateCollection()->Count(), 1);
}

TEST_F(EmbeddedStateTest, ShutdownAnnouncesTheClosingWhileStatesAreOpen) {
    TBroadcastWatch watch;
    (void)TXState::Get(u"One");
    (void)TXState::GetDefaultState();
    // FinalizePool announces the closing once while both states are connected. After it, the
    // collection is gone and Get throws.
    FinalizePool();
    EXPECT_EQ(watch.Count(BroadcastMsg::StatesClosing), 1);
    EXPECT_EQ(watch.OpenAtClosing, 2);
    EXPECT_EQ(StateCollection(), nullptr);
    EXPECT_THROW((void)TXState::Get(u"Late"), ETesvoraException);
}

#else
TEST(EmbeddedStateTest, EmbeddedEngineOnly) {
    TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE();
}
#endif

// --- on the recording driver ----------------------------------------------------

class RecordedStateTest : public ::testing::Test {
protected:
    // The recording driver answers "@@trancount" with 0 in every test of this fixture.
    void SetUp() override {
        testing::FreshPool();
        Recording = SharedDbRecording();
        Recording->Reset();
        Recording->Answer(u"@@trancount", TDbReply::Value(int32_t{0}));
    }
    void TearDown() override {
        testing::FreshPool();
        Recording->Reset();
    }
    // Writes a user file for the given database that uses the recording driver, then initialises
    // the collection from it.
    void UseDatabase(const std::string& database) {
        StateCollection()->Init(TPoolType::ptNormal,
                                Folder.Write("UserId.Sys", "[Database]\nServerName=srv\n"
                                                           "DatabaseName=" +
                                                               database +
                                                               "\nPassWord=pw\n[DbClient]\n"
                                                               "Driver=recording\n"),
                                u"");
    }
    TTempFolder Folder;
    std::shared_ptr<TDbRecording> Recording;
};

// Only newly created named states announce themselves. A reused state and the default state stay
// silent.
TEST_F(RecordedStateTest, NewNamedStatesAreAnnounced) {
    UseDatabase("Hotel");
    TBroadcastWatch watch;
    TXState* a = TXState::Get(u"A");
    TXState::Drop(a, false);
    (void)TXState::Get(u"B"); // reused: no news
    (void)TXState::Get(u"C", nullptr, false, true);
    (void)TXState::GetDefaultState(); // the default state is never announced
    EXPECT_EQ(watch.Connected, (std::vector<String>{u"A", u"C"}));
}

TEST_F(RecordedStateTest, StatesOnMsdbAreNotAnnounced) {
    // The mixed-case name still counts as msdb, so the comparison ignores case.
    UseDatabase("mSdB");
    TBroadcastWatch watch;
    (void)TXState::Get(u"A");
    EXPECT_EQ(watch.Count(BroadcastMsg::StateConnected), 0);
}

// At most 30 states. The 31st fails with a message listing the pooled names in creation order,
// checked by its start and by its last nine characters.
TEST_F(RecordedStateTest, ThirtyStatesAtMost) {
    UseDatabase("Hotel");
    for (int i = 0; i < 30; ++i)
        (void)TXState::Get(u"S" + Ascii(std::to_string(i)));
    try {
        (void)TXState::Get(u"S30");
        FAIL() << "a 31st state";
    } catch (const ERangeError& e) {
        const String m = e.Message();
        EXPECT_EQ(m.rfind(u"TPoolableCollection.Get: TStateCollection.Get: Capacity range "
                          u"overflow: Capacity = 30. by PoolMetaClass = 'TPoolMetaRange' and item "
                          u"'S30'.\rItems in pool collection: S0, S1, S2, ",
                          0),
                  0u)
            << ToUtf8(m);
        EXPECT_EQ(m.substr(m.size() - 9), u"S28, S29.");
    }
    EXPECT_EQ(StateCollection()->Count(), 30);
}

TEST_F(RecordedStateTest, OnlyTheDbxProviderHasStates) {
    UseDatabase("Hotel");
    TDbUserCollection& users = *StateCollection()->DBUserList();
    struct Case {
        const char* Label;
        std::function<void()> Call;
    };
    // Each Get overload refuses the Ado provider. No state is made and the user list still holds
    // one user, so Reserve added none.
    const Case cases[] = {
        {"default", [] { (void)StateCollection()->Get(TDbAccessProviderType::daptAdo); }},
        {"named",
         [] { (void)StateCollection()->Get(u"X", false, TDbAccessProviderType::daptAdo); }},
        {"meta",
         [] {
             (void)StateCollection()->Get(
                 StateCollection()->Reserve(u"X", u"other", u"Db", u"u", u"p"),
                 TDbAccessProviderType::daptAdo, true);
         }},
    };
    for (const Case& c : cases) {
        try {
            c.Call();
            ADD_FAILURE() << c.Label << ": no error";
        } catch (const ETesvoraException& e) {
            EXPECT_EQ(e.Message(), u"TStateCollection.Get: Database access provider 'Ado' is not "
                                   u"supported; connection states exist only for 'Dbx'.")
                << c.Label;
        }
        EXPECT_EQ(StateCollection()->Count(), 0) << c.Label;
        EXPECT_EQ(users.Count(), 1) << c.Label;
    }
}

TEST_F(RecordedStateTest, ExplicitConnectionParametersSelectTheirUser) {
    UseDatabase("Hotel");
    TBroadcastWatch watch;
    // Explicit connection params add a second user and make it current. The brackets are gone from
    // the server name, and the state is announced because the last argument is true.
    TXState* state = StateCollection()->Get(
        StateCollection()->Reserve(u"Audit", u"[other]", u"Archive", u"u", u"p"),
        TDbAccessProviderType::daptDbx, true);
    EXPECT_EQ(StateCollection()->DBUserList()->Index(), 1);
    EXPECT_EQ(state->GetServerName(), u"other");
    EXPECT_EQ(state->DbUser(), StateCollection()->DBUserList()->CurrentDbUser());
    EXPECT_EQ(watch.Connected, std::vector<String>{u"Audit"});
    // The same parameters again: the same user, and a read meta is shared.
    TXState* reader =
        StateCollection()->Get(StateCollection()->Read(u"[other]", u"Archive", u"u", u"p"),
                               TDbAccessProviderType::daptDbx, false);
    // The same params reuse that user instead of adding a third.
    EXPECT_EQ(StateCollection()->DBUserList()->Count(), 2);
    EXPECT_EQ(reader->Title(), u"ReadOnly");
    EXPECT_TRUE(reader->Writeable()) << "only ReadOnlyState is read-only";
    EXPECT_EQ(watch.Connected.size(), 1u) << "not announced without notify";
}

TEST_F(RecordedStateTest, ConnectionStringsAreSplitStrictly) {
    struct Case {
        const char* Label;
        const char16_t* Text;
        const char16_t* Error; // nullptr: accepted
    };
    // Empty parts are skipped. Blanks stay part of names, so " Database" does not set Database.
    // Parts are counted from 1, and duplicate names are found without case, the message using the
    // later spelling. A failed Init keeps no user list.
    const Case cases[] = {
        {"odd separators", u";HostName=srv;;Database=Db;", nullptr},
        {"blanks belong to names", u"HostName=srv; Database=Db",
         u"TStateCollection.Init: Required ConnectionString information is missing!\r"
         u"(HostName=srv; Database=)"},
        {"part without =", u"HostName=srv;Database=Db;Password=a;b",
         u"TStateCollection.Init: Connection string part 4 is not a Name=Value pair."},
        {"empty name", u"HostName=srv;=x;Database=Db",
         u"TStateCollection.Init: Connection string part 2 is not a Name=Value pair."},
        {"duplicate", u"HostName=srv;Database=Db;hostname=x",
         u"TStateCollection.Init: Connection string names hostname twice."},
    };
    for (const Case& c : cases) {
        testing::FreshPool();
        TStateCollection& states = *StateCollection();
        try {
            states.Init(TPoolType::ptNormal, u"", c.Text);
            EXPECT_EQ(c.Error, nullptr) << c.Label << ": accepted";
            // Empty parts add nothing: the user gets exactly HostName and Database.
            EXPECT_EQ(states.DBUserList()->CurrentDbUser()->Params().Text(),
                      u"HostName=srv\r\nDatabase=Db\r\n")
                << c.Label;
        } catch (const ETesvoraException& e) {
            ASSERT_NE(c.Error, nullptr) << c.Label << ": " << e.what();
            EXPECT_EQ(e.Message(), c.Error) << c.Label;
            EXPECT_EQ(states.DBUserList(), nullptr) << c.Label << ": nothing is kept";
        }
    }
}

TEST_F(RecordedStateTest, ConnectionStringSubsetSelectsTheUserItMatches) {
    TStateCollection& states = *StateCollection();
    // Two full strings add two users. A string holding only Database=Hotel selects the first user
    // it matches instead of adding one.
    states.Init(TPoolType::ptNormal, u"", u"HostName=srv;Database=Hotel;User_Name=a");
    states.Init(TPoolType::ptNormal, u"", u"HostName=srv;Database=Other;User_Name=b");
    states.Init(TPoolType::ptNormal, u"", u"Database=Hotel");
    EXPECT_EQ(states.DBUserList()->Index(), 0);
    EXPECT_EQ(states.DBUserList()->Count(), 2);
    // A subset that matches nobody would make a user without a server.
    try {
        states.Init(TPoolType::ptNormal, u"", u"Database=Nowhere");
        ADD_FAILURE() << "accepted";
    } catch (const ETesvoraException& e) {
        EXPECT_EQ(e.Message(), u"TStateCollection.Init: Required ConnectionString information is "
                               u"missing!\r(HostName=; Database=Nowhere)");
    }
    EXPECT_EQ(states.DBUserList()->Count(), 2);
    EXPECT_EQ(states.DBUserList()->Index(), 0);
}

TEST_F(RecordedStateTest, UserFileWithoutHostFailsAtTheFirstGetAndAgainAfterwards) {
    // A user file without a server name fails on every Init and keeps neither a state nor a user
    // list.
    const String path = Folder.Write("UserId.Sys", "[Database]\nDatabaseName=Hotel\n");
    TStateCollection& states = *StateCollection();
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            states.Init(TPoolType::ptNormal, path, u"");
            ADD_FAILURE() << "no error";
        } catch (const ETesvoraException& e) {
            EXPECT_EQ(e.Message(), u"TDbUserSys.Create: Required UserId.Sys information is "
                                   u"missing!\r(HostName=; Database=Hotel)");
        }
        EXPECT_EQ(states.Count(), 0);
        EXPECT_EQ(states.DBUserList(), nullptr);
    }
}

TEST_F(RecordedStateTest, StateThatCannotBeginItsTransactionIsGivenBack) {
    UseDatabase("Hotel");
    // The queued error makes the Begin of the first Get fail. The reserved state is given back, so
    // the second Get of the same name succeeds with a transaction.
    Recording->QueueError(EDbClientError(TDbErrorKind::Statement, u"refused"), TDbCallKind::Begin);
    EXPECT_THROW((void)TXState::Get(u"NightAuditConnection", nullptr, true, true), EDbClientError);
    TXState* state = TXState::Get(u"NightAuditConnection", nullptr, true, true);
    EXPECT_TRUE(state->InTransaction());
}

TEST_F(RecordedStateTest, DropRollsBackWhatFailedToCommitAndGivesTheStateBack) {
    UseDatabase("Hotel");
    TXState* state = TXState::Get(u"NightAuditConnection", nullptr, true, true);
    // When the commit fails, Drop rolls back, gives the state back and rethrows, so the same state
    // can be had again.
    Recording->QueueError(EDbClientError(TDbErrorKind::Statement, u"constraint at commit"),
                          TDbCallKind::Commit);
    EXPECT_THROW(TXState::Drop(state, true), EDbClientError);
    EXPECT_FALSE(state->PoolStateItem()->PoolMeta().InUse());
    EXPECT_FALSE(state->InTransaction());
    EXPECT_EQ(TXState::Get(u"NightAuditConnection", nullptr, true, true), state);
}

// The transaction calls recorded since the last ClearCalls ("Commit,
// Rollback"); statements and queries are left out.
std::string CallKinds(const TDbRecording& recording) {
    // Keeps only Begin, Commit and Rollback, joined with ", ".
    std::string out;
    for (const TDbRecordedCall& call : recording.Calls())
        if (call.Kind == TDbCallKind::Begin || call.Kind == TDbCallKind::Commit ||
            call.Kind == TDbCallKind::Rollback)
            out += (out.empty() ? "" : ", ") + ToUtf8(DbCallKindName(call.Kind));
    return out;
}

TEST_F(RecordedStateTest, AFailedCommitLeavesNoTransactionOnTheConnectionGivenBack) {
    UseDatabase("Hotel");
    TXState* state = TXState::Get(u"NightAuditConnection", nullptr, true, true);
    // SQL Server keeps a doomed transaction open after its COMMIT failed.
    Recording->QueueError(
        EDbClientError(TDbErrorKind::Statement, u"Commit failed",
                       {{u"42000", 3930, u"The current transaction cannot be committed"}}),
        TDbCallKind::Commit);
    // The calls are cleared so that only Drop's calls are counted: the failed Commit, then a
    // Rollback that leaves the connection without a transaction.
    Recording->ClearCalls();
    EXPECT_THROW(TXState::Drop(state, true), EDbClientError);
    EXPECT_EQ(CallKinds(*Recording), "Commit, Rollback");
    EXPECT_FALSE(state->PoolStateItem()->PoolMeta().InUse());
    EXPECT_FALSE(state->GetSQLConnection()->InTransaction()) << "the pool got an open transaction";

    // The next user begins a transaction of its own.
    Recording->ClearCalls();
    // The next user's Get sends just a Begin.
    EXPECT_EQ(TXState::Get(u"NightAuditConnection", nullptr, true, true), state);
    EXPECT_EQ(CallKinds(*Recording), "Begin");
}

TEST_F(RecordedStateTest, ATransactionTheServerRolledBackIsKnownAndItsCommitRaises) {
    UseDatabase("Hotel");
    TXState* state = TXState::Get(u"NightAuditConnection", nullptr, true, true);
    // An error that carries this deadlock information ends the transaction on the state, so
    // InTransaction turns false.
    Recording->QueueError(EDbClientError(TDbErrorKind::Statement, u"Execute",
                                         {{u"40001", 1205, u"chosen as the deadlock victim"}}));
    EXPECT_THROW((void)state->Execute(u"UPDATE Accounts SET Code = '1'"), EDbClientError);
    EXPECT_FALSE(state->InTransaction());

    Recording->ClearCalls();
    try {
        // Committing such a state throws without sending Commit or Rollback, and the state still
        // goes back to the pool.
        TXState::Drop(state, true);
        FAIL() << "the lost work passed for committed";
    } catch (const ETesvoraException& e) {
        EXPECT_EQ(ToUtf8(e.Message()),
                  "TPSQLConnection.Commit: The server rolled the transaction back before the "
                  "commit (deadlock victim or fatal error); nothing was committed.");
    }
    EXPECT_EQ(CallKinds(*Recording), "") << "nothing to commit or roll back";
    EXPECT_FALSE(state->PoolStateItem()->PoolMeta().InUse());

    // Rolling back such a state sends nothing either, and a new transaction
    // begins without the "should not be possible" entry.
    TXState* again = TXState::Get(u"NightAuditConnection", nullptr, false, true);
    Recording->QueueError(EDbClientError(TDbErrorKind::Statement, u"Execute",
                                         {{u"40001", 1205, u"chosen as the deadlock victim"}}));
    // Rolling back after the same failure sends nothing. The next transactional Get then begins
    // without writing a log entry.
    again->BeginTrans();
    EXPECT_THROW((void)again->Execute(u"UPDATE Accounts SET Code = '2'"), EDbClientError);
    Recording->ClearCalls();
    TXState::Drop(again, false);
    EXPECT_EQ(CallKinds(*Recording), "");
    TCaptureLog log;
    SetStructuredLog(&log);
    EXPECT_TRUE(TXState::Get(u"NightAuditConnection", nullptr, true, true)->InTransaction());
    SetStructuredLog(nullptr);
    EXPECT_TRUE(log.Lines.empty());
}

} // namespace
} // namespace tesvora
