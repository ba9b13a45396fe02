// Nested rows with a declared link on PostgreSQL through ODBC (the loopback
// server of scripts/odbc-setup.sh): the server's foreign key refuses a
// nested row under a key it does not know, so the rows must reach it with
// the identity their new master row got in the same apply.
#include <gtest/gtest.h>

#include "db/QueryTestSupport.h"
#include "db/driver/OdbcTestEnv.h"
#include "query/BasicClient.h"
#include "query/ClientTestSupport.h"
#include "query/ExtQuery.h"

namespace tesvora {
namespace {

class NestedRowsOdbcTest : public ::testing::Test {
protected:
    void SetUp() override {
        FParams = testing::PostgresTestParams();
        if (FParams.Empty())
            GTEST_SKIP() << "no PostgreSQL test database (scripts/odbc-setup.sh)";
        // ctest runs suites in parallel processes: a session lock keeps
        // the tests of these tables apart.
        FSerial = OpenDbClient(FParams);
        (void)FSerial->QueryValue(u"SELECT pg_advisory_lock(7302)::text");
        auto admin = OpenDbClient(FParams);
        (void)admin->Execute(u"CREATE SCHEMA IF NOT EXISTS dbo");
        (void)admin->Execute(u"DROP TABLE IF EXISTS dbo.nested_visit");
        (void)admin->Execute(u"DROP TABLE IF EXISTS dbo.nested_guest");
        (void)admin->Execute(u"CREATE TABLE dbo.nested_guest (Id SERIAL PRIMARY KEY, "
                             u"Name VARCHAR(40) NOT NULL)");
        (void)admin->Execute(u"CREATE TABLE dbo.nested_visit (Id SERIAL PRIMARY KEY, "
                             u"GuestId INTEGER NOT NULL REFERENCES dbo.nested_guest (Id), "
                             u"Note VARCHAR(20))");
        (void)admin->Execute(u"INSERT INTO dbo.nested_guest (Name) VALUES ('Ann'), ('Bob')");
        (void)admin->Execute(u"INSERT INTO dbo.nested_visit (GuestId, Note) VALUES (1, 'old')");
        // The server finds the identity of the last insert by the table's
        // name alone, so the session looks into dbo first.
        TDbParams session = FParams;
        session.Set(u"Odbc.ConnSettings", u"SET search_path TO dbo, public");
        FConnection = OpenDbClient(session);
        FState = TXState::Get(u"NestedRowsOdbcTest");

        auto guest = std::make_unique<TTableDef>(u"nested_guest");
        guest->Add(u"Id", ftAutoInc, 4, false, true, true, 1, 0, u"", u"", u"", u"");
        guest->Add(u"Name", ftString, 40, true, true, false, 0, 0, u"", u"", u"", u"");
        guest->Add(u"Lines", ftDataSet, 0, false, true, false, 0, 0, u"Id", u"GuestId",
                   u"nested_visit", u"");
        guest->Item(u"Lines").Original = false;
        FMaster = OnServer(*guest);
        auto visit = std::make_unique<TTableDef>(u"nested_visit");
        visit->Add(u"Id", ftAutoInc, 4, false, true, true, 1, 0, u"", u"", u"", u"");
        visit->Add(u"GuestId", ftInteger, 4, false, true, false, 0, 0, u"", u"", u"", u"");
        visit->Add(u"Note", ftString, 20, false, true, false, 0, 0, u"", u"", u"", u"");
        FDetail = OnServer(*visit);
        FDetail->SetName(u"Lines");
        FDetail->Client().SetMasterFX(FMaster.get());
        FMaster->TableDef()->Item(u"Lines").BasicTab = FDetail.get();
        FMaster->Client().SetReRaiseReconcileError(false);
        FMaster->Open();
        FDetail->Open();
    }
    void TearDown() override {
        FDetail.reset();
        FMaster.reset();
        if (FState != nullptr)
            TXState::Drop(FState, false);
    }
    // A query without a state on the server's connection, with persistent
    // fields from its definition.
    std::unique_ptr<TExtQuery> OnServer(const TTableDef& def) {
        auto q = std::make_unique<TExtQuery>(FState);
        q->SetState(nullptr);
        q->SetSQLConnection(FConnection.get());
        q->SetTableDef(&def);
        // The head leaves out the table hint that only SQL Server knows.
        q->SelectSQL().Add(u"/*TExtQuery.CreateSQL*/ SELECT * FROM dbo." + def.TableName());
        TSelectModeSet mode = q->SelectMode();
        mode.Include(smAuto);
        q->SetSelectMode(mode);
        (void)q->Client();
        return q;
    }
    std::string Server(const char16_t* sql) const {
        return testing::RowsText(OpenDbClient(FParams)->Query(sql));
    }
    // Every master row's name with its nested rows' notes.
    std::string ByGuest() {
        TBasicClient& master = FMaster->Client();
        TBasicClient& detail = FDetail->Client();
        std::string out;
        for (master.First(); !master.Eof(); master.Next()) {
            out += (out.empty() ? "" : " ") + ToUtf8(master.FieldByName(u"Name").AsString()) + "=";
            std::string notes;
            for (detail.First(); !detail.Eof(); detail.Next())
                notes +=
                    (notes.empty() ? "" : ",") + ToUtf8(detail.FieldByName(u"Note").AsString());
            out += notes;
        }
        return out;
    }

    testing::TRecordingHotel FHotel; // the user file the states need
    TDbParams FParams;
    std::unique_ptr<TDbClientConnection> FSerial;
    std::unique_ptr<TDbClientConnection> FConnection;
    TXState* FState = nullptr;
    std::unique_ptr<TExtQuery> FMaster;
    std::unique_ptr<TExtQuery> FDetail;
};

TEST_F(NestedRowsOdbcTest, RowsAreReadWithTheMasterAndInsertedUnderAKnownMasterRow) {
    TBasicClient& master = FMaster->Client();
    TBasicClient& detail = FDetail->Client();
    EXPECT_EQ(ByGuest(), "Ann=old Bob=");
    ASSERT_TRUE(master.Locate(u"Name", {Variant(u"Bob")}));
    detail.Append();
    detail.FieldByName(u"Note").SetAsString(u"b1");
    detail.Post();
    EXPECT_EQ(master.ApplyUpdates(0), 0) << ToUtf8(master.ReconciledError());
    EXPECT_EQ(Server(u"SELECT Id, GuestId, Note FROM dbo.nested_visit ORDER BY Id"),
              "1:1:old | 2:2:b1");
    FMaster->Close();
    FMaster->Open();
    FDetail->Open();
    EXPECT_EQ(ByGuest(), "Ann=old Bob=b1");
}

TEST_F(NestedRowsOdbcTest, NestedInsertsReachTheServerUnderTheirNewMasterRow) {
    {
        // The key of a new master row comes from @@Identity; a session that
        // answers none cannot show this.
        FConnection->BeginTransaction();
        (void)FConnection->Execute(
            u"/*TDataSetProvider.ApplyUpdates*/ INSERT INTO dbo.nested_guest (Name) VALUES (:Name)",
            {{u"Name", Variant(u"probe")}});
        const Variant identity = FConnection->QueryValue(u"SELECT @@Identity");
        FConnection->Rollback();
        if (identity.IsNullOrEmpty())
            GTEST_SKIP() << "this PostgreSQL session answers no @@Identity after a tagged insert";
    }
    TBasicClient& master = FMaster->Client();
    TBasicClient& detail = FDetail->Client();
    master.Append();
    master.FieldByName(u"Name").SetAsString(u"Cid");
    master.Post();
    for (const char16_t* note : {u"c1", u"c2"}) {
        detail.Append();
        detail.FieldByName(u"Note").SetAsString(note);
        detail.Post();
    }
    EXPECT_EQ(master.ApplyUpdates(0), 0) << ToUtf8(master.ReconciledError());
    EXPECT_EQ(Server(u"SELECT Name FROM dbo.nested_guest ORDER BY Id"), "Ann | Bob | Cid");
    EXPECT_EQ(Server(u"SELECT g.Name, v.Note FROM dbo.nested_visit v JOIN dbo.nested_guest g "
                     u"ON g.Id = v.GuestId ORDER BY v.Id"),
              "Ann:old | Cid:c1 | Cid:c2");
    FMaster->Close();
    FMaster->Open();
    FDetail->Open();
    EXPECT_EQ(ByGuest(), "Ann=old Bob= Cid=c1,c2");
    EXPECT_EQ(master.ChangeCount(), 0);
}

} // namespace
} // namespace tesvora
