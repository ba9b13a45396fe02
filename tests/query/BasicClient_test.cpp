// The client dataset of a table-driven query on the embedded database: rows
// read through the provider, the apply step writing them back, reconcile
// errors, lost sessions and the change messages.
#include "EmbeddedEngine.h"
#ifdef TESVORA_EMBEDDED_ENGINE
#include "query/BasicClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ErrorText.h"
#include "db/driver/sqlite/SqliteDbClient.h"
#include "query/ClientTestSupport.h"

namespace tesvora {
namespace {

using testing::GuestQuery;
using testing::TEmbeddedHotel;

const std::string kThreeGuests =
    "INSERT INTO dbo.Guest (Id, Name, Rooms, Code) VALUES (1, 'Ann', 1, 'A');\n"
    "INSERT INTO dbo.Guest (Id, Name, Rooms, Code) VALUES (2, 'Bob', 2, 'B');\n"
    "INSERT INTO dbo.Guest (Id, Name, Rooms, Code) VALUES (3, 'Cid', 3, 'C');\n";

class BasicClientTest : public ::testing::Test {
protected:
    void TearDown() override {
        Query.reset();
        if (State != nullptr)
            TXState::Drop(State, false);
    }
    // A named state on the embedded database and a query with its client.
    TExtQuery& Open(bool transaction = false) {
        State = TXState::Get(u"BasicClientTest", nullptr, transaction);
        State->SetReconnectAllowed(true);
        Query = GuestQuery(State);
        Query->Open();
        return *Query;
    }
    TBasicClient& Client() { return Query->Client(); }
    // The session is lost (the embedded engine drops its connection) once,
    // right before the first change is sent.
    void BreakOnFirstChange() {
        Query->Provider()->SetBeforeUpdateRecord([broken = false](const TProviderChange&) mutable {
            if (!broken)
                TSqliteDbClient::BreakAll();
            broken = true;
        });
    }

    TEmbeddedHotel Hotel{kThreeGuests};
    TXState* State = nullptr;
    std::unique_ptr<TExtQuery> Query;
};

TEST_F(BasicClientTest, OpeningTheQueryLoadsTheWholeTableIntoTheClient) {
    TExtQuery& q = Open();
    EXPECT_TRUE(Client().Active());
    EXPECT_TRUE(q.ActiveExt());
    EXPECT_TRUE(q.HasClient());
    EXPECT_EQ(&q.ActiveDataset(), &Client());
    EXPECT_EQ(Client().RecordCount(), 3);
    EXPECT_EQ(ToUtf8(q.AsString(u"Name")), "Ann");
    ASSERT_TRUE(Client().Locate(u"Code", {Variant(u"c")}, loCaseInsensitive));
    EXPECT_EQ(q.AsInteger(u"Rooms"), 3);
    EXPECT_EQ(q.GetMaxInt(u"Rooms"), 3);
    String csv;
    q.GetDSFieldCSV(u"Id", csv);
    EXPECT_EQ(ToUtf8(csv), "(1,2,3)");
    q.Close();
    EXPECT_FALSE(Client().Active());
    EXPECT_FALSE(q.ActiveExt());
    EXPECT_EQ(&q.ActiveDataset(), static_cast<TDataSet*>(&q));
}

TEST_F(BasicClientTest, HasClientTellsTheTruth) {
    State = TXState::Get(u"BasicClientTest");
    TExtQuery q(State);
    auto def = testing::GuestDef();
    q.SetTableDef(def.get());
    EXPECT_FALSE(q.HasClient());
    (void)q.Client();
    EXPECT_TRUE(q.HasClient());
    EXPECT_NE(q.Provider(), nullptr);
    EXPECT_TRUE(q.AutoSync());
}

TEST_F(BasicClientTest, ApplyWritesEditsInsertsAndDeletes) {
    TExtQuery& q = Open();
    TBasicClient& c = Client();
    ASSERT_TRUE(c.Locate(u"Id", {Variant(int32_t{2})}));
    c.Edit();
    c.FieldByName(u"Rooms").SetAsInteger(20);
    c.Post();
    ASSERT_TRUE(c.Locate(u"Id", {Variant(int32_t{3})}));
    c.Delete();
    c.Append();
    c.FieldByName(u"Name").SetAsString(u"Dee");
    c.FieldByName(u"Code").SetAsString(u"D");
    // The new row carries a temporary key until the server numbers it.
    EXPECT_EQ(c.FieldByName(u"Id").AsInteger(), -1);
    c.Post();
    EXPECT_TRUE(q.Modified());
    EXPECT_EQ(c.ApplyUpdates(0), 0);
    EXPECT_FALSE(q.Modified());
    // The engine numbers the new row after the highest key left (3 again).
    EXPECT_EQ(Hotel.Guests(), "1:Ann:1:A | 2:Bob:20:B | 3:Dee:-:D");
    // The identity the server gave the insert is the client's key now.
    ASSERT_TRUE(c.Locate(u"Code", {Variant(u"D")}));
    EXPECT_EQ(c.FieldByName(u"Id").AsInteger(), 3);
    EXPECT_EQ(c.ChangeCount(), 0);
}

TEST_F(BasicClientTest, NothingPendingAnswersZeroWithoutTheServer) {
    Open();
    EXPECT_EQ(Client().ApplyUpdates(0), 0);
    int count = -1;
    EXPECT_TRUE(Client().ExtApplyUpdates(count));
    EXPECT_EQ(count, 0);
}

TEST_F(BasicClientTest, ExtApplyUpdatesCountsThePendingChanges) {
    Open();
    TBasicClient& c = Client();
    c.Edit();
    c.FieldByName(u"Rooms").SetAsInteger(7);
    c.Next();
    c.Edit();
    c.FieldByName(u"Rooms").SetAsInteger(8); // still being edited: posted first
    int count = -1;
    EXPECT_TRUE(c.ExtApplyUpdates(count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Hotel.Guests(), "1:Ann:7:A | 2:Bob:8:B | 3:Cid:3:C");
}

TEST_F(BasicClientTest, ConstraintViolationIsReportedAndNothingOfTheApplyStays) {
    Open();
    TBasicClient& c = Client();
    c.Edit();
    c.FieldByName(u"Rooms").SetAsInteger(9);
    c.Post();
    c.Append();
    c.FieldByName(u"Name").SetAsString(u"Eve");
    c.FieldByName(u"Code").SetAsString(u"B"); // Bob has it already
    c.Post();
    const std::string error = ErrorOf([&] { c.ApplyUpdates(0); });
    EXPECT_EQ(error.rfind("TBasicClient.ApplyUpdates: ", 0), 0u) << error;
    EXPECT_NE(error.find("UNIQUE constraint failed: Guest.Code"), std::string::npos) << error;
    EXPECT_NE(error.find("\rGuest params: "), std::string::npos) << error;
    EXPECT_NE(error.find("\rTExtQuery.SQL (may be incorrect SQL): /*TExtQuery.CreateSQL*/"),
              std::string::npos)
        << error;
    EXPECT_NE(ToUtf8(c.ReconciledError()).find("UNIQUE constraint failed"), std::string::npos);
    // One transaction: the edit before the failing insert is not kept
    // either, and both changes are still pending.
    EXPECT_EQ(Hotel.Guests(), "1:Ann:1:A | 2:Bob:2:B | 3:Cid:3:C");
    EXPECT_TRUE(c.UpdatesPending());
    EXPECT_EQ(c.ChangeCount(), 2);

    // Without re-raising: the error count, nothing raised.
    c.SetReRaiseReconcileError(false);
    EXPECT_EQ(c.ApplyUpdates(0), 1);
    EXPECT_NE(ToUtf8(c.ReconciledError()).find("UNIQUE constraint failed"), std::string::npos);
    // Corrected, the same changes go through.
    ASSERT_TRUE(c.Locate(u"Name", {Variant(u"Eve")}));
    c.Edit();
    c.FieldByName(u"Code").SetAsString(u"E");
    c.Post();
    EXPECT_EQ(c.ApplyUpdates(0), 0);
    EXPECT_EQ(Hotel.Guests(), "1:Ann:9:A | 2:Bob:2:B | 3:Cid:3:C | 4:Eve:-:E");
}

// The apply stops at the first change the server refuses: the answer, and
// ExtApplyUpdates' count, is the number of changes that failed, not the
// number tried or pending; every change stays pending.
TEST_F(BasicClientTest, AnApplyThatFailsAnswersTheChangesThatFailed) {
    Open();
    TBasicClient& c = Client();
    c.Edit();
    c.FieldByName(u"Rooms").SetAsInteger(9);
    c.Post();
    for (const char16_t* name : {u"Eve", u"Fay"}) {
        c.Append();
        c.FieldByName(u"Name").SetAsString(name);
        c.FieldByName(u"Code").SetAsString(u"B"); // Bob has it already
        c.Post();
    }
    c.SetReRaiseReconcileError(false);
    EXPECT_EQ(c.ApplyUpdates(0), 1);
    EXPECT_EQ(c.ChangeCount(), 3);
    int count = -1;
    EXPECT_FALSE(c.ExtApplyUpdates(count));
    EXPECT_EQ(count, 1);
    EXPECT_NE(ToUtf8(c.ReconciledError()).find("UNIQUE constraint failed"), std::string::npos);
    EXPECT_EQ(c.ChangeCount(), 3);
    EXPECT_EQ(Hotel.Guests(), "1:Ann:1:A | 2:Bob:2:B | 3:Cid:3:C");
}

// The provider's columns in another order than the client's fields: the
// client's mask of changed fields is translated to the provider's columns.
TEST_F(BasicClientTest, ChangedFieldsReachTheProviderInItsOwnColumnOrder) {
    Open();
    TBasicClient& c = Client();
    std::vector<TProviderColumn> columns = Query->Provider()->Columns();
    ASSERT_EQ(columns.size(), 4u);
    std::reverse(columns.begin(), columns.end());
    Query->Provider()->SetColumns(columns);
    c.Edit();
    c.FieldByName(u"Rooms").SetAsInteger(7);
    c.Post();
    EXPECT_EQ(c.ApplyUpdates(0), 0);
    EXPECT_EQ(Hotel.Guests(), "1:Ann:7:A | 2:Bob:2:B | 3:Cid:3:C");
}

// Rows of one statement go to the server in runs; a failure deep inside a
// run is reported as that change's, and what the other runs and the rows
// before it in its run sent is rolled back with it.
TEST_F(BasicClientTest, ManyEditsGoInRunsAndAFailureInsideOneUndoesTheApply) {
    {
        auto db = Hotel.Connect();
        db->BeginTransaction();
        for (int32_t id = 4; id <= 700; ++id)
            db->Execute(
                u"INSERT INTO dbo.Guest (Id, Name, Rooms, Code) VALUES (:Id, 'G', 0, :Code)",
                {{u"Id", Variant(id)}, {u"Code", Variant(u"C" + IntText(id))}});
        db->Commit();
    }
    Open();
    TBasicClient& c = Client();
    auto editAll = [&c](int rooms, int clashAt) {
        for (c.First(); !c.Eof(); c.Next()) {
            c.Edit();
            c.FieldByName(u"Rooms").SetAsInteger(rooms);
            if (c.FieldByName(u"Id").AsInteger() == clashAt)
                c.FieldByName(u"Code").SetAsString(u"A"); // Ann's
            c.Post();
        }
    };
    const auto roomsSum = [this] {
        return testing::RowsText(
            Hotel.Connect()->Query(u"SELECT SUM(Rooms), COUNT(*) FROM dbo.Guest"));
    };
    const std::string before = roomsSum();
    editAll(5, 600);
    c.SetReRaiseReconcileError(false);
    EXPECT_EQ(c.ApplyUpdates(0), 1);
    EXPECT_NE(ToUtf8(c.ReconciledError()).find("UNIQUE constraint failed: Guest.Code"),
              std::string::npos);
    EXPECT_EQ(roomsSum(), before);
    EXPECT_EQ(c.ChangeCount(), 700);
    // Put right, every run goes through.
    ASSERT_TRUE(c.Locate(u"Id", {Variant(int32_t{600})}));
    c.Edit();
    c.FieldByName(u"Code").SetAsString(u"C600");
    c.Post();
    EXPECT_EQ(c.ApplyUpdates(0), 0);
    EXPECT_EQ(roomsSum(), "3500:700");
    EXPECT_EQ(c.ChangeCount(), 0);
    // Edited again after the apply: only what changed since is written.
    editAll(6, 0);
    EXPECT_EQ(c.ApplyUpdates(0), 0);
    EXPECT_EQ(roomsSum(), "4200:700");
}

TEST_F(BasicClientTest, ReadOnlyStateIsRefusedBeforeAnything) {
    TExtQuery q; // the shared read-only default state
    auto def = testing::GuestDef();
    q.SetTableDef(def.get());
    TBasicClient& c = q.Client();
    q.Open();
    c.Edit();
    c.FieldByName(u"Rooms").SetAsInteger(5);
    EXPECT_EQ(ErrorOf([&] { c.ApplyUpdates(0); }),
              "TExtQuery(TBasicClient).ApplyUpdates on ReadOnly state not permited!");
    EXPECT_EQ(c.State(), dsEdit) << "not even posted";
    EXPECT_EQ(Hotel.Guests(), "1:Ann:1:A | 2:Bob:2:B | 3:Cid:3:C");
}

TEST_F(BasicClientTest, LostSessionWithoutTransactionIsAppliedAgainAndStillReported) {
    Open();
    TBasicClient& c = Client();
    c.Edit();
    c.FieldByName(u"Rooms").SetAsInteger(11);
    c.Post();
    BreakOnFirstChange();
    const std::string error = ErrorOf([&] { c.ApplyUpdates(0); });
    EXPECT_EQ(error.rfind("TBasicClient.ApplyUpdates: ", 0), 0u) << error;
    EXPECT_EQ(error.find("Last SQL"), std::string::npos) << "the session was dead: " << error;
    // The repetition on the new session went through.
    EXPECT_EQ(Hotel.Guests(), "1:Ann:11:A | 2:Bob:2:B | 3:Cid:3:C");
    EXPECT_FALSE(c.UpdatesPending());
}

// The server cannot be had again: that is what the caller hears, and the
// changes stay pending.
TEST_F(BasicClientTest, LostSessionThatCannotReconnectRaisesTheReconnectError) {
    Open();
    TBasicClient& c = Client();
    c.Edit();
    c.FieldByName(u"Rooms").SetAsInteger(11);
    c.Post();
    State->SetReconnectAllowed(false);
    BreakOnFirstChange();
    try {
        c.ApplyUpdates(0);
        FAIL() << "no error";
    } catch (const EBrokenConnectionException& e) {
        EXPECT_NE(ToUtf8(e.Message()).find("Reconnect not allowed"), std::string::npos)
            << ToUtf8(e.Message());
    }
    EXPECT_TRUE(c.UpdatesPending());
    EXPECT_EQ(Hotel.Guests(), "1:Ann:1:A | 2:Bob:2:B | 3:Cid:3:C");
}

TEST_F(BasicClientTest, LostSessionInsideATransactionRaisesBrokenConnection) {
    Open(/*transaction=*/true);
    TBasicClient& c = Client();
    c.Edit();
    c.FieldByName(u"Rooms").SetAsInteger(12);
    c.Post();
    BreakOnFirstChange();
    try {
        c.ApplyUpdates(0);
        FAIL() << "no error";
    } catch (const EBrokenConnectionException& e) {
        const std::string text = ToUtf8(e.Message());
        EXPECT_EQ(text.rfind("TBasicClient.ApplyUpdates: Broken connection (Command failed)\r"
                             "TBasicClient.ApplyUpdates: ",
                             0),
                  0u)
            << text;
    }
    EXPECT_TRUE(c.UpdatesPending()) << "the changes stay pending";
    EXPECT_EQ(Hotel.Guests(), "1:Ann:1:A | 2:Bob:2:B | 3:Cid:3:C");
}

// Closing drops unapplied changes; how many is noted, so that a lost edit
// can be traced. Nothing pending: no note.
TEST_F(BasicClientTest, ClosingWithUnappliedChangesSaysHowManyWereDropped) {
    std::vector<std::string> lines;
    TBasicClient::SetDroppedChangesReporter(
        [&lines](StringView line) { lines.push_back(ToUtf8(line)); });
    struct TReporterReset {
        ~TReporterReset() { TBasicClient::SetDroppedChangesReporter(nullptr); }
    } reset;
    const struct {
        const char* Label;
        int Edits;
        std::function<void(TExtQuery&)> Close;
    } cases[] = {
        {"close", 2, [](TExtQuery& q) { q.Close(); }},
        {"count", 1, [](TExtQuery& q) { (void)q.Count(); }},
        {"reload", 3, [](TExtQuery& q) { q.ReloadDataset(); }},
        {"close without changes", 0, [](TExtQuery& q) { q.Close(); }},
    };
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        lines.clear();
        Query = GuestQuery(State);
        Query->Open();
        TBasicClient& client = Client();
        client.First();
        for (int i = 0; i < c.Edits; ++i, client.Next()) {
            client.Edit();
            client.FieldByName(u"Rooms").SetAsInteger(20 + i);
            client.Post();
        }
        c.Close(*Query);
        if (c.Edits == 0) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("TBasicClient.Close: " + std::to_string(c.Edits) +
                                " unapplied change(s) of TExtQuery "),
                  std::string::npos)
            << lines[0];
    }
    EXPECT_EQ(Hotel.Guests(), "1:Ann:1:A | 2:Bob:2:B | 3:Cid:3:C");
}

TEST_F(BasicClientTest, ReloadDatasetReadsTheServerAgainAndFindsTheKey) {
    TExtQuery& q = Open();
    (void)Hotel.Connect()->Execute(u"UPDATE dbo.Guest SET Rooms = 30 WHERE Id = 3");
    q.ReloadDataset(3, -1, true);
    EXPECT_TRUE(Client().Active());
    EXPECT_EQ(q.AsInteger(u"Id"), 3);
    EXPECT_EQ(q.AsInteger(u"Rooms"), 30);
    q.ReloadDataset(0);
    EXPECT_EQ(q.AsInteger(u"Id"), 1);
}

TEST_F(BasicClientTest, ValuesAsCsvAndRecordNumbers) {
    Open();
    TBasicClient& c = Client();
    EXPECT_EQ(ToUtf8(c.GetValuesAsCSV(u"Id")), "1,2,3");
    EXPECT_TRUE(c.Eof());
    EXPECT_TRUE(c.LocateByRecNo(2, u"Test"));
    EXPECT_EQ(c.FieldByName(u"Name").AsString(), u"Bob");
    const std::string error = ErrorOf([&] { c.LocateByRecNo(9, u"Test"); });
    EXPECT_EQ(error.rfind("TBasicClient.LocateByRecNo: Test: Unable to find 9 RecId in TExtQuery "
                          "dataset with 3 records.\r(Filtered: 0 Filter= \"\")\r\r",
                          0),
              0u)
        << error;
    c.SetFilter(u"Id > 1");
    c.SetFiltered(true);
    const std::string filtered = ErrorOf([&] { c.LocateByRecNo(9, u"Test"); });
    EXPECT_NE(filtered.find("with 2 records.\r(Filtered: 1 Filter= \"Id > 1\")\r"),
              std::string::npos)
        << filtered;
    c.SetFiltered(false);
    c.DeleteAll();
    EXPECT_EQ(c.RecordCount(), 0);
    EXPECT_FALSE(c.ControlsDisabled());
    EXPECT_EQ(ToUtf8(c.GetValuesAsCSV(u"Id")), "");
}

TEST_F(BasicClientTest, DeleteAllLeavesAnOuterDisableInPlace) {
    Open();
    TBasicClient& c = Client();
    c.DisableControls();
    c.DeleteAll();
    EXPECT_TRUE(c.ControlsDisabled());
    c.EnableControls();
    EXPECT_FALSE(c.ControlsDisabled());
}

} // namespace
} // namespace tesvora

namespace tesvora {
namespace {

// The target takes the source's definitions and rows, never the rows its
// own provider would read; a target with a provider reads from it again on
// its next open.
TEST_F(BasicClientTest, AssignCopiesRowsAndKeepsTheSourcePosition) {
    Open();
    TBasicClient& c = Client();
    TBasicClient plain;
    auto other = GuestQuery(State);
    const struct {
        const char* Label;
        TBasicClient& Target;
        TExtQuery* Query;
    } targets[] = {
        {"in-memory client", plain, nullptr},
        {"client of a query on the same table", other->Client(), other.get()},
    };
    for (const auto& t : targets) {
        SCOPED_TRACE(t.Label);
        ASSERT_TRUE(c.Locate(u"Id", {Variant(int32_t{2})}));
        t.Target.Assign(c);
        EXPECT_EQ(c.FieldByName(u"Id").AsInteger(), 2) << "the source is back where it was";
        EXPECT_EQ(ToUtf8(t.Target.GetValuesAsCSV(u"Name")), "Ann,Bob,Cid");
        EXPECT_EQ(t.Target.ChangeCount(), 3);
        EXPECT_EQ(t.Target.FieldDefs().Count(), c.FieldDefs().Count());
        if (t.Query != nullptr) {
            t.Target.CancelUpdates();
            t.Query->Close();
            t.Query->Open();
            EXPECT_EQ(ToUtf8(t.Target.GetValuesAsCSV(u"Name")), "Ann,Bob,Cid");
            EXPECT_EQ(t.Target.ChangeCount(), 0);
        }
    }
}

TEST_F(BasicClientTest, PersistentFieldsFromTheDefinitionAndLookups) {
    State = TXState::Get(u"BasicClientTest");
    Query = GuestQuery(State);
    auto names = GuestQuery(State);
    // A lookup of the guest's own name through another query on the table.
    const int at = Query->TableDef()->Add(u"Called", ftString, 40, false, true, false, 0, 0, u"Id",
                                          u"Id", u"Guest", u"Name");
    Query->TableDef()->At(at).Original = false;
    Query->TableDef()->At(at).BasicTab = names.get();
    names->Open();
    int fieldsMessages = 0;
    auto observer = Client().EventSubject().CreateAttached(
        [&](TakObserver&, int msg, void*) { fieldsMessages += msg == kClientFieldsCreated; });
    Query->SetSelectMode({smParam, smAuto});
    Query->Open();
    EXPECT_EQ(fieldsMessages, 1);
    EXPECT_EQ(Client().FieldCount(), 5);
    EXPECT_EQ(Client().FieldByName(u"Called").FieldKind(), fkLookup);
    ASSERT_TRUE(Client().Locate(u"Id", {Variant(int32_t{3})}));
    EXPECT_EQ(ToUtf8(Client().FieldByName(u"Called").AsString()), "Cid");
    EXPECT_EQ(Query->GetLookupDataset(u"GUEST"), names.get());
    EXPECT_EQ(Query->GetLookupDataset(u"Rooms"), nullptr);
}

} // namespace
} // namespace tesvora
#else
TEST(BasicClientTest, EmbeddedEngineOnly) {
    TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE();
}
#endif
