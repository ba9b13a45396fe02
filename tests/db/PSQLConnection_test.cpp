// The SQL Server connection state on the recording driver: the exact text
// it sends, its transaction rules and its broken-connection handling.
#include <gtest/gtest.h>

#include "DbTestSupport.h"
#include "db/PSQLConnection.h"
#include "db/driver/RecordingDbClient.h"
#include "notify/TesvoraBroadcaster.h"
#include "util/Exceptions.h"

namespace tesvora {
namespace {

constexpr const char* kUserFile = "[Database]\r\n"
                                  "ServerName=[srv01]\r\n"
                                  "DatabaseName=Hotel\r\n"
                                  "UserName=hoteluser\r\n"
                                  "PassWord=hotelpw\r\n"
                                  "[DbClient]\r\n"
                                  "Driver=recording\r\n"
                                  "LoginTimeout=5\r\n"
                                  "HostName=not-taken\r\n"
                                  "[Export]\r\n"
                                  "Folder=C:\\Export\r\n";

class PSQLConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts from an empty pool and recording. The trancount answer of 0 makes a
        // state look alive with no open transaction.
        testing::FreshPool();
        Recording = SharedDbRecording();
        Recording->Reset();
        Recording->Answer(u"@@trancount", TDbReply::Value(int32_t{0}));
        // Init reads the user file written into this test's temp folder.
        StateCollection()->Init(TPoolType::ptNormal, Folder.Write("UserId.Sys", kUserFile), u"");
    }
    void TearDown() override {
        // The observer is released before the pool is reset.
        Observer.reset();
        testing::FreshPool();
        Recording->Reset();
    }

    // A named state, with the recording cleared after its connection.
    TXState& NewState(StringView name = u"Writer") {
        TXState* state = TXState::Get(name);
        // Clearing here means a test's recording holds only the calls it makes itself, not the
        // opening.
        Recording->ClearCalls();
        return *state;
    }
    // Allows reconnects and counts message 40.
    void AllowReconnects() {
        // Reacts only to StateReconnected: it counts the reconnect and grants permission on the
        // state passed in data. Without that permission, Reconnect throws (see
        // ReconnectNeedsAnObserversConsent).
        Observer = Broadcaster()->CreateAttached([this](TakObserver&, int msg, void* data) {
            if (msg != BroadcastMsg::StateReconnected)
                return;
            ++Reconnects;
            static_cast<TDbState*>(data)->SetReconnectAllowed(true);
        });
    }

    testing::TTempFolder Folder;
    std::shared_ptr<TDbRecording> Recording;
    std::unique_ptr<TakObserver> Observer;
    int Reconnects = 0;
};

TEST_F(PSQLConnectionTest, ConnectionDefaultsAreSentRightAfterOpening) {
    // Reset so the recording holds only what Get sends.
    Recording->Reset();
    (void)TXState::Get(u"Writer");
    // Open lists the client settings, then the database parameters with brackets stripped from
    // ServerName and the password masked. Two session defaults follow: the isolation level and a
    // 2000 lock timeout.
    EXPECT_EQ(Recording->Text(),
              u"1: Open Driver=recording;LoginTimeout=5;HostName=srv01;Database=Hotel;"
              u"User_Name=hoteluser;Password=***\n"
              u"1: Execute /*TPSQLConnection.SetConnectionDefaults*/SET TRANSACTION ISOLATION "
              u"LEVEL READ UNCOMMITTED\n"
              u"1: Execute /*TPSQLConnection.SetConnectionDefaults*/SET LOCK_TIMEOUT 2000");
}

TEST_F(PSQLConnectionTest, SetupStripsBracketsAndNamesTheConnection) {
    auto& state = static_cast<TPSQLConnection&>(NewState());
    // GetParams keeps the real password; only the connect string masks it.
    EXPECT_EQ(state.GetParams().Text(),
              u"HostName=srv01\r\nDatabase=Hotel\r\nUser_Name=hoteluser\r\nPassword=hotelpw\r\n");
    // The first connection in a fresh pool is named "0".
    EXPECT_EQ(state.ConnectionName(), u"0");
    EXPECT_EQ(state.GetConnectString(),
              u"HostName=srv01; Database=Hotel; User_Name=hoteluser; Password=***");
    EXPECT_TRUE(state.Writeable());
    EXPECT_EQ(state.LockTimeOut(), 2000);
    EXPECT_EQ(state.GetServerName(), u"srv01");
    EXPECT_EQ(state.GetDatabaseName(), u"Hotel");
    EXPECT_EQ(state.Title(), u"Writer");
}

TEST_F(PSQLConnectionTest, SpidIsAskedOncePerConnection) {
    Recording->Answer(u"@@spid", TDbReply::Value(int32_t{57}));
    TXState& state = NewState();
    EXPECT_EQ(state.GetSPID(), 57);
    EXPECT_EQ(state.GetSPID(), 57);
    state.SetConnected(false);
    state.SetConnected(true);
    EXPECT_EQ(state.GetSPID(), 57);
    // Two queries: one on the first connection and one after SetConnected reconnects. The second
    // GetSPID on the same connection is served without a query.
    const std::vector<String> expected = {u"/*TSQLQuery.SetSPID*/SELECT @@spid",
                                          u"/*TSQLQuery.SetSPID*/SELECT @@spid"};
    EXPECT_EQ(Recording->Statements(), expected);
}

TEST_F(PSQLConnectionTest, TransactionCountReadsMinusOneOnAnyFailure) {
    TXState& state = NewState();
    Recording->Answer(u"@@trancount", TDbReply::Value(int32_t{2}));
    EXPECT_EQ(state.TransactionCount(), 2);
    EXPECT_TRUE(state.IsAlive());
    // The queued error fails the next trancount query; TransactionCount reports -1 instead of
    // throwing.
    Recording->QueueError(EDbClientError(TDbErrorKind::Statement, u"refused"));
    EXPECT_EQ(state.TransactionCount(), -1);
    Recording->QueueError(EDbClientError(TDbErrorKind::Statement, u"refused"));
    // IsAlive fails the same way and reports false.
    EXPECT_FALSE(state.IsAlive());
    state.SetConnected(false);
    Recording->ClearCalls();
    // While disconnected, -1 is returned without sending anything.
    EXPECT_EQ(state.TransactionCount(), -1);
    EXPECT_EQ(Recording->Text(), u"") << "nothing is asked while not connected";
    state.SetConnected(true);
    Recording->ClearCalls();
    (void)state.TransactionCount();
    EXPECT_EQ(Recording->Statements(),
              std::vector<String>{u"/*TBaseQuery.TransactionCount*/SELECT @@trancount"});
}

TEST_F(PSQLConnectionTest, NestedTransactionsOnSavePoints) {
    TXState& state = NewState();
    // Save points are named by depth: the first nested level is Level0, the next Level1. Commit of
    // Level1 sends nothing, and Rollback of Level0 rolls back to its save point; the outer Commit
    // follows.
    state.BeginTrans();
    state.NestedTran().BeginTran();
    state.NestedTran().BeginTran();
    state.NestedTran().Commit();
    state.NestedTran().Rollback();
    state.Commit();
    EXPECT_EQ(Recording->Text(),
              u"1: Begin\n"
              u"1: Execute /*TPDbxNestedTransaction.BeginTran*/IF (SELECT @@trancount) >= 1 Save "
              u"Transaction Level0\n"
              u"1: Execute /*TPDbxNestedTransaction.BeginTran*/IF (SELECT @@trancount) >= 1 Save "
              u"Transaction Level1\n"
              u"1: Execute /* TPDbxNestedTransaction.Rollback*/DECLARE @Version VARCHAR(60), @IX "
              u"INT\r"
              u"SELECT @Version = @@version\r"
              u"SELECT @IX =CHARINDEX('2000', @Version)\r"
              u"IF @IX = 0\r"
              u"BEGIN\r"
              u"  IF (SELECT @@trancount) >= 1 AND XACT_STATE() <> -1 Rollback Transaction Level0\r"
              u"END\r"
              u"  ELSE IF (SELECT @@trancount) >= 1 Rollback Transaction Level0\n"
              u"1: Commit");
    // The nested Commit and Rollback each removed one level.
    EXPECT_EQ(state.NestedTran().Count(), 0);
}

TEST_F(PSQLConnectionTest, NestedLevelNeedsAnOuterTransaction) {
    TXState& state = NewState();
    try {
        // Without BeginTrans the nested level throws before sending anything.
        state.NestedTran().BeginTran();
        FAIL() << "no error";
    } catch (const ETesvoraException& e) {
        EXPECT_EQ(e.Message(), u"TPDbxNestedTransaction.BeginTran: Begin Nested Transaction "
                               u"require State.InTransaction = true.");
    }
    EXPECT_EQ(Recording->Text(), u"");
    EXPECT_EQ(state.NestedTran().Count(), 0);
}

TEST_F(PSQLConnectionTest, AFailedSavePointRollbackStillForgetsTheLevel) {
    TXState& state = NewState();
    state.BeginTrans();
    state.NestedTran().BeginTran();
    // The queued error fails the save-point rollback statement, yet the level is still removed, so
    // Count is 0 although Rollback throws.
    Recording->QueueError(EDbClientError(TDbErrorKind::Statement, u"save point gone"));
    EXPECT_THROW(state.NestedTran().Rollback(), EDbClientError);
    EXPECT_EQ(state.NestedTran().Count(), 0);
}

TEST_F(PSQLConnectionTest, OneTransactionAtATime) {
    TXState& state = NewState();
    state.BeginTrans();
    // A second BeginTrans while one is open sends nothing; only one Begin is recorded.
    state.BeginTrans();
    EXPECT_TRUE(state.InTransaction());
    state.Commit();
    EXPECT_FALSE(state.InTransaction());
    state.BeginTrans();
    state.RollBack();
    EXPECT_EQ(Recording->Text(), u"1: Begin\n1: Commit\n1: Begin\n1: Rollback");
}

TEST_F(PSQLConnectionTest, ServerQueriesAndLockTimeOut) {
    // The answered date-time 45000.5 comes back unchanged as GetServerDateTime's value.
    Recording->Answer(u"getdate()", TDbReply::Value(Variant::FromDateTime(45000.5)));
    TXState& state = NewState();
    EXPECT_EQ(state.GetServerDateTime(), 45000.5);
    state.SetLockTimeOut(5000);
    EXPECT_EQ(state.LockTimeOut(), 5000);
    EXPECT_EQ(state.Execute(u"UPDATE dbo.X SET A = 1"), 0);
    const std::vector<String> expected = {
        u"/*TSQLQuery.GetServerDateTime*/ SELECT getdate()",
        u"/*TPSQLConnection.SetLockTimeOut*/SET LOCK_TIMEOUT 5000", u"UPDATE dbo.X SET A = 1"};
    EXPECT_EQ(Recording->Statements(), expected);
}

TEST_F(PSQLConnectionTest, CancelIsNotSupported) {
    TXState& state = NewState();
    try {
        state.Cancel();
        FAIL() << "no error";
    } catch (const ETesvoraException& e) {
        EXPECT_EQ(e.Message(), u"TPSQLConnection.Cancel: Unsupported method. DBX does not "
                               u"support asynchronuos communication.");
    }
}

TEST_F(PSQLConnectionTest, ReadOnlyStateCommitsNothing) {
    // The default state is not writeable: Begin is sent, but Commit sends nothing and the
    // transaction stays open.
    TXState& state = *TXState::GetDefaultState();
    Recording->ClearCalls();
    EXPECT_FALSE(state.Writeable());
    state.BeginTrans();
    state.Commit();
    EXPECT_TRUE(state.InTransaction()) << "the transaction stays held";
    EXPECT_EQ(Recording->Text(), u"1: Begin");
}

TEST_F(PSQLConnectionTest, ServiceParametersComeFromTheUserFile) {
    auto& state = static_cast<TPSQLConnection&>(NewState());
    // Service values are read from the user file by section and key; a missing key gives the
    // default.
    EXPECT_EQ(state.GetServiceParam(u"Export", u"Folder", u"x"), u"C:\\Export");
    EXPECT_EQ(state.GetServiceParam(u"Export", u"Missing", u"x"), u"x");
    // The service section cannot replace the connection parameters.
    EXPECT_EQ(state.ClientParams().MaskedText(),
              u"Driver=recording;LoginTimeout=5;HostName=srv01;Database=Hotel;"
              u"User_Name=hoteluser;Password=***");

    // A connection made from a bare user with only HostName has no user file. Service values read
    // empty and ignore the default, and the driver falls back to odbc.
    TDbUserCollection users;
    TNameValueList params;
    params.Add(u"HostName", u"h");
    (void)users.Sync(params);
    TPSQLConnection loose;
    loose.SetDbUser(users.CurrentDbUser());
    EXPECT_EQ(loose.GetServiceParam(u"Export", u"Folder", u"x"), u"");
    EXPECT_EQ(loose.ClientParams().Value(dbparam::Driver), u"odbc");
#ifndef _WIN32
    EXPECT_FALSE(loose.ClientParams().Has(dbparam::OdbcDriver))
        << "without a registry the ODBC driver must be configured";
#endif
}

TEST(VendorLib, TheLowestInstalledNativeClientWins) {
    struct Case {
        const char* Label;
        std::vector<int> Installed;
        String VendorLib;
    };
    const Case cases[] = {
        {"11 and 10", {11, 10}, u"sqlncli10.dll"},
        {"11 only", {11}, u"sqlncli11.dll"},
        {"20 is the last asked", {20}, u"sqlncli20.dll"},
        {"21 is not asked", {21}, u""},
        {"none", {}, u""},
    };
    for (const Case& c : cases) {
        std::vector<String> asked;
        // Records each registry key asked and reports it present when it names one of the case's
        // versions.
        const String chosen = ChooseVendorLib([&](StringView key) {
            asked.emplace_back(key);
            for (int version : c.Installed)
                if (key == u"SOFTWARE\\Microsoft\\Microsoft SQL Server Native Client " +
                               Ascii(std::to_string(version)) + u".0")
                    return true;
            return false;
        });
        // Keys are asked from version 10 upward and stop after 20; the first present one gives the
        // library name. So {11, 10} gives the 10 library, and 21 alone gives an empty name.
        EXPECT_EQ(chosen, c.VendorLib) << c.Label;
        // Version 10 is asked first in every case.
        EXPECT_EQ(asked.front(), u"SOFTWARE\\Microsoft\\Microsoft SQL Server Native Client 10.0")
            << c.Label;
    }
#ifndef _WIN32
    // Off Windows no library is found, so the name is empty.
    EXPECT_EQ(VendorLib(), u"");
#endif
}

TEST_F(PSQLConnectionTest, ReconnectNeedsAnObserversConsent) {
    TXState& state = NewState();
    try {
        // No observer is attached, so nothing grants permission and the reconnect is refused.
        state.Reconnect();
        FAIL() << "no error";
    } catch (const EBrokenConnectionException& e) {
        EXPECT_EQ(e.Message(), u"TPSQLConnection.Reconnect: Reconnect not allowed while "
                               u"NightAudit or Webupdate is running.");
    }
    EXPECT_FALSE(state.Connected());
    EXPECT_FALSE(state.IsAlive());
}

TEST_F(PSQLConnectionTest, AnAllowedReconnectRestoresTheSessionDefaults) {
    AllowReconnects();
    Recording->Answer(u"@@spid", TDbReply::Value(int32_t{60}));
    TXState& state = NewState();
    EXPECT_EQ(state.GetSPID(), 60);
    state.SetLockTimeOut(750);
    Recording->ClearCalls();
    state.Reconnect();
    EXPECT_EQ(Reconnects, 1);
    EXPECT_TRUE(state.IsAlive());
    EXPECT_EQ(state.GetSPID(), 60);
    // The reconnect closes and reopens the same connection and resends both defaults. It then
    // reapplies the 750 lock timeout set before, checks trancount, and asks the SPID again, since
    // it belongs to the connection.
    EXPECT_EQ(Recording->Text(),
              u"1: Close\n"
              u"1: Open Driver=recording;LoginTimeout=5;HostName=srv01;Database=Hotel;"
              u"User_Name=hoteluser;Password=***\n"
              u"1: Execute /*TPSQLConnection.SetConnectionDefaults*/SET TRANSACTION ISOLATION "
              u"LEVEL READ UNCOMMITTED\n"
              u"1: Execute /*TPSQLConnection.SetConnectionDefaults*/SET LOCK_TIMEOUT 2000\n"
              u"1: Execute /*TPSQLConnection.SetLockTimeOut*/SET LOCK_TIMEOUT 750\n"
              u"1: Query /*TBaseQuery.TransactionCount*/SELECT @@trancount\n"
              u"1: Query /*TSQLQuery.SetSPID*/SELECT @@spid");
}

TEST_F(PSQLConnectionTest, CommitLostWithTheConnection) {
    AllowReconnects();
    TXState& state = NewState();
    state.BeginTrans();
    // Losing the connection mid-transaction makes Commit fail; the state reconnects once and drops
    // the transaction before throwing.
    Recording->BreakConnections();
    try {
        state.Commit();
        FAIL() << "no error";
    } catch (const EBrokenConnectionException& e) {
        EXPECT_EQ(e.Message().rfind(u"TPSQLConnection.StateTransactionEnd: Broken connection "
                                    u"(Commit failed)",
                                    0),
                  0u)
            << ToUtf8(e.Message());
        // A message longer than the prefix alone shows the commit's own error was appended.
        EXPECT_GT(e.Message().size(), 70u) << "the commit's own error follows";
    }
    EXPECT_EQ(Reconnects, 1);
    EXPECT_FALSE(state.InTransaction());
    EXPECT_TRUE(state.IsAlive()) << "reconnected";
}

TEST_F(PSQLConnectionTest, CommitRefusedOnALiveConnectionPropagatesUnchanged) {
    TXState& state = NewState();
    state.BeginTrans();
    // A Statement error on the commit call itself passes through as EDbClientError rather than a
    // broken connection, and the transaction still ends.
    Recording->QueueError(EDbClientError(TDbErrorKind::Statement, u"deadlock victim"),
                          TDbCallKind::Commit);
    try {
        state.Commit();
        FAIL() << "no error";
    } catch (const EBrokenConnectionException&) {
        FAIL() << "the connection is fine";
    } catch (const EDbClientError& e) {
        EXPECT_EQ(e.Context(), u"deadlock victim");
    }
    EXPECT_FALSE(state.InTransaction());
}

TEST_F(PSQLConnectionTest, RollbackLostWithTheConnection) {
    TXState& state = NewState();
    state.BeginTrans();
    // No observer is attached here; the rollback failure carries the same commit-failed text with
    // nothing appended, and the transaction still ends.
    Recording->BreakConnections();
    try {
        state.RollBack();
        FAIL() << "no error";
    } catch (const EBrokenConnectionException& e) {
        EXPECT_EQ(e.Message(),
                  u"TPSQLConnection.StateTransactionEnd: Broken connection (Commit failed)");
    }
    EXPECT_FALSE(state.InTransaction());
}

TEST_F(PSQLConnectionTest, BeginOnADeadConnectionReconnectsFirst) {
    AllowReconnects();
    TXState& state = NewState();
    // BeginTrans on a broken connection reconnects first, so the transaction opens.
    Recording->BreakConnections();
    state.BeginTrans();
    EXPECT_EQ(Reconnects, 1);
    EXPECT_TRUE(state.InTransaction());
}

TEST_F(PSQLConnectionTest, BeginRefusedOnALiveConnectionIsReported) {
    TXState& state = NewState();
    // A refused Begin on a live connection throws EDbClientError, and no transaction is recorded
    // as open.
    Recording->QueueError(EDbClientError(TDbErrorKind::Statement, u"no transactions today"),
                          TDbCallKind::Begin);
    EXPECT_THROW(state.BeginTrans(), EDbClientError);
    EXPECT_FALSE(state.InTransaction());
}

} // namespace
} // namespace tesvora
