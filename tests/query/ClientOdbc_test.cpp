// The apply step of a query's client on PostgreSQL through ODBC (the
// loopback server of scripts/odbc-setup.sh): rows really written, a
// constraint violation reported with the server's text, and a connection
// that the server cuts in the middle.
#include <gtest/gtest.h>

#include "db/QueryTestSupport.h"
#include "db/driver/OdbcTestEnv.h"
#include "query/BasicClient.h"
#include "query/ClientTestSupport.h"
#include "query/ExtQuery.h"

namespace tesvora {
namespace {

std::unique_ptr<TTableDef> ClientGuestDef() {
    auto def = std::make_unique<TTableDef>(u"client_guest");
    def->Add(u"Id", ftInteger, 4, true, true, true, 1, 0, u"", u"", u"", u"");
    def->Add(u"Name", ftString, 40, true, true, false, 0, 0, u"", u"", u"", u"");
    def->Add(u"Rooms", ftInteger, 4, false, true, false, 0, 0, u"", u"", u"", u"");
    def->Add(u"Code", ftString, 10, false, true, false, 0, 0, u"", u"", u"", u"");
    return def;
}

class ClientOdbcTest : public ::testing::Test {
protected:
    void SetUp() override {
        FParams = testing::PostgresTestParams();
        if (FParams.Empty())
            GTEST_SKIP() << "no PostgreSQL test database (scripts/odbc-setup.sh)";
        // The tests share one table and ctest runs them in parallel
        // processes: a session lock held for the whole test keeps them apart.
        FSerial = OpenDbClient(FParams);
        (void)FSerial->QueryValue(u"SELECT pg_advisory_lock(7301)::text");
        auto admin = OpenDbClient(FParams);
        (void)admin->Execute(u"CREATE SCHEMA IF NOT EXISTS dbo");
        (void)admin->Execute(u"DROP TABLE IF EXISTS dbo.client_guest");
        (void)admin->Execute(u"CREATE TABLE dbo.client_guest (Id INTEGER PRIMARY KEY, "
                             u"Name VARCHAR(40) NOT NULL, Rooms INTEGER, Code VARCHAR(10) UNIQUE)");
        (void)admin->Execute(u"INSERT INTO dbo.client_guest VALUES (1, 'Ann', 1, 'A'), "
                             u"(2, 'Bob', 2, 'B'), (3, 'Cid', 3, 'C')");
        FConnection = OpenDbClient(FParams);
        // A query without a state, attached to the server's connection; the
        // head leaves out the table hint that only SQL Server knows.
        FState = TXState::Get(u"ClientOdbcTest");
        FQuery = std::make_unique<TExtQuery>(FState);
        FQuery->SetState(nullptr);
        FQuery->SetSQLConnection(FConnection.get());
        auto def = ClientGuestDef();
        FQuery->SetTableDef(def.get());
        FQuery->SelectSQL().Add(u"/*TExtQuery.CreateSQL*/ SELECT * FROM dbo.client_guest");
        (void)FQuery->Client();
        FQuery->Open();
    }
    void TearDown() override {
        FQuery.reset();
        if (FState != nullptr)
            TXState::Drop(FState, false);
    }

    // The rows read through a connection of their own.
    std::string Guests() const {
        return testing::RowsText(OpenDbClient(FParams)->Query(
            u"SELECT Id, Name, Rooms, Code FROM dbo.client_guest ORDER BY Id"));
    }

    void EditAndInsert(TBasicClient& c) {
        ASSERT_TRUE(c.Locate(u"Id", {Variant(int32_t{2})}));
        c.Edit();
        c.FieldByName(u"Rooms").SetAsInteger(20);
        c.Post();
        ASSERT_TRUE(c.Locate(u"Id", {Variant(int32_t{3})}));
        c.Delete();
        c.Append();
        c.FieldByName(u"Id").SetAsInteger(4);
        c.FieldByName(u"Name").SetAsString(u"Dee");
        c.Post();
    }

    testing::TRecordingHotel FHotel;
    TDbParams FParams;
    std::unique_ptr<TDbClientConnection> FSerial;
    std::unique_ptr<TDbClientConnection> FConnection;
    TXState* FState = nullptr;
    std::unique_ptr<TExtQuery> FQuery;
};

TEST_F(ClientOdbcTest, ApplyWritesTheRows) {
    TBasicClient& c = FQuery->Client();
    EXPECT_EQ(c.RecordCount(), 3);
    EditAndInsert(c);
    EXPECT_EQ(c.ApplyUpdates(0), 0);
    EXPECT_FALSE(c.UpdatesPending());
    EXPECT_EQ(Guests(), "1:Ann:1:A | 2:Bob:20:B | 4:Dee:-:-");
}

TEST_F(ClientOdbcTest, ConstraintViolationKeepsEveryChangePending) {
    TBasicClient& c = FQuery->Client();
    c.SetReRaiseReconcileError(false);
    EditAndInsert(c);
    c.Append();
    c.FieldByName(u"Id").SetAsInteger(5);
    c.FieldByName(u"Name").SetAsString(u"Eve");
    c.FieldByName(u"Code").SetAsString(u"A"); // Ann has it
    c.Post();
    EXPECT_EQ(c.ApplyUpdates(0), 1);
    EXPECT_NE(ToUtf8(c.ReconciledError()).find("duplicate key value violates unique constraint"),
              std::string::npos)
        << ToUtf8(c.ReconciledError());
    EXPECT_EQ(Guests(), "1:Ann:1:A | 2:Bob:2:B | 3:Cid:3:C");
    EXPECT_EQ(c.ChangeCount(), 4);
}

TEST_F(ClientOdbcTest, ConnectionCutByTheServerLosesNothing) {
    TBasicClient& c = FQuery->Client();
    EditAndInsert(c);
    const Variant pid = FConnection->QueryValue(u"SELECT pg_backend_pid()");
    auto killer = OpenDbClient(FParams);
    ASSERT_TRUE(killer->QueryValue(u"SELECT pg_terminate_backend(:p)", {{u"p", pid}}).AsBoolean());
    try {
        c.ApplyUpdates(0);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(ToUtf8(e.Message()).rfind("TBasicClient.ApplyUpdates: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(c.ChangeCount(), 3) << "every change is still pending";
    EXPECT_EQ(Guests(), "1:Ann:1:A | 2:Bob:2:B | 3:Cid:3:C");
    // On a new session the same changes go through.
    FConnection->Close();
    FConnection->Open(FParams);
    EXPECT_EQ(c.ApplyUpdates(0), 0);
    EXPECT_EQ(Guests(), "1:Ann:1:A | 2:Bob:20:B | 4:Dee:-:-");
}

} // namespace
} // namespace tesvora
