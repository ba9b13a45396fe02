// The client side of a table-driven query on the embedded database: a
// detail query that follows every row of its master (the IN list of all
// related rows), and a detail client bound to its master's nested field.
#include "EmbeddedEngine.h"
#ifdef TESVORA_EMBEDDED_ENGINE
#include <gtest/gtest.h>

#include "ErrorText.h"
#include "query/BasicClient.h"
#include "query/ClientTestSupport.h"

namespace tesvora {
namespace {

using testing::GuestQuery;
using testing::TEmbeddedHotel;

// Rooms points at another guest's Id (Bob's is unknown).
const std::string kGuests =
    "INSERT INTO dbo.Guest (Id, Name, Rooms, Code) VALUES (1, 'Ann', 3, 'A');\n"
    "INSERT INTO dbo.Guest (Id, Name, Rooms, Code) VALUES (2, 'Bob', NULL, 'B');\n"
    "INSERT INTO dbo.Guest (Id, Name, Rooms, Code) VALUES (3, 'Cid', 1, 'C');\n"
    "INSERT INTO dbo.Guest (Id, Name, Rooms, Code) VALUES (4, 'Dan', 3, 'D');\n"
    "INSERT INTO dbo.Guest (Id, Name, Rooms, Code) VALUES (5, 'Eve', 5, 'E');\n";

// The values of `field` in the client's rows, in order.
std::string Column(TDataSet& data, StringView field) {
    std::string out;
    // A closed data set gives the marker "<closed>" rather than "", so an open empty set and a
    // closed one stay apart in the expectations.
    if (!data.Active())
        return "<closed>";
    // Walking moves the current row, so the bookmark lets the caller's row come back afterwards
    // and reading a column leaves the position where it was.
    const TBookmark position = data.GetBookmark();
    for (data.First(); !data.Eof(); data.Next())
        out += (out.empty() ? "" : ",") + ToUtf8(data.FieldByName(field).AsString());
    // A zero bookmark means there was no position to restore. If the bookmarked row is no longer
    // valid, the cursor stays at Eof, where the walk ended.
    if (position != 0 && data.BookmarkValid(position))
        data.GotoBookmark(position);
    return out;
}

// Fixture: a master query on the guests with the related item Hosts in smAllRelated mode, and a
// detail query on the same table that Relation binds to it. Each test then reopens the master
// through OpenMaster.
class AllRelatedTest : public ::testing::Test {
protected:
    void SetUp() override {
        State = TXState::Get(u"AllRelatedTest");
        Master = GuestQuery(State);
        // "Hosts": the guests whose Id is some master row's Rooms.
        Master->TableDef()->Add(u"Hosts", ftUnknown, 0, false, false, false, 0, 0, u"Rooms", u"Id",
                                u"Guest", u"");
        // smAllRelated is added to the mode set GuestQuery already made, so the modes set there
        // stay in place.
        TSelectModeSet mode = Master->SelectMode();
        mode.Include(smAllRelated);
        Master->SetSelectMode(mode);
        Detail = GuestQuery(State);
        // The detail is opened before Relation binds it. On success Relation hands back the query
        // it was given, which the assertion checks.
        Detail->Open();
        ASSERT_EQ(Master->Relation(u"Hosts", Detail.get()), Detail.get());
    }
    // The detail is released before the master, and both before the state they were made on is
    // dropped.
    void TearDown() override {
        Detail.reset();
        Master.reset();
        TXState::Drop(State, false);
    }
    // Opens the master on the guests with these codes ("" for all).
    void OpenMaster(const char16_t* codes) {
        // The master is closed and its earlier values cleared so that every call starts with no
        // condition left over from the previous case.
        Master->Close();
        Master->TableDef()->ClearValues(false);
        // An empty string selects every guest. Otherwise the comma list becomes an IN condition on
        // Code; for example "A,C" selects Ids 1 and 3.
        if (*codes) {
            Master->SetValues(u"Code", Variant(String(codes)));
            Master->TableDef()->SetOperatorExt(u"Code", TOperatorInWhereSet{oiwIN});
        }
        Master->Open();
    }

    // Declared first, so the database holding kGuests exists before SetUp runs and is destroyed
    // after the queries.
    TEmbeddedHotel Hotel{kGuests};
    TXState* State = nullptr;
    std::unique_ptr<TExtQuery> Master;
    std::unique_ptr<TExtQuery> Detail;
};

TEST_F(AllRelatedTest, DetailHoldsTheRowsOfEveryMasterRow) {
    // Worked numbers: the five guests have Rooms 3, NULL, 1, 3, 5. The NULL adds nothing and the
    // repeated 3 counts once, giving 1,3,5. With code D only Rooms 3 is left, so the detail holds
    // Id 3.
    const struct {
        const char16_t* Codes;
        const char* Master;
        const char* Detail; // Ids, in the detail's order
        bool None;          // the detail selects nothing
    } cases[] = {
        {u"", "1,2,3,4,5", "1,3,5", false}, // Bob's NULL is left out; 3 once
        {u"A,C", "1,3", "1,3", false},
        {u"D", "4", "3", false},
        {u"B", "2", "", true}, // only a NULL key: nothing related
    };
    // Each case reopens the master. The master's Ids are asserted first because with a wrong
    // master the detail's expectation means nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Codes));
        OpenMaster(c.Codes);
        ASSERT_EQ(Column(Master->Client(), u"Id"), c.Master);
        EXPECT_EQ(Column(Detail->Client(), u"Id"), c.Detail);
        // Only when every master key is NULL does the detail carry smNone, so that it selects
        // nothing. Every other case must leave smNone out.
        EXPECT_EQ(Detail->SelectMode().Contains(smNone), c.None);
    }
}

TEST_F(AllRelatedTest, ScrollingKeepsTheMastersRowAndItsAutoSync) {
    OpenMaster(u"");
    TBasicClient& master = Master->Client();
    // Locate moves the master to Id 4 inside the rows already read.
    ASSERT_TRUE(master.Locate(u"Id", {Variant(4)}));
    EXPECT_EQ(Master->AsInteger(u"Id"), 4) << "the IN list went through every row and came back";
    EXPECT_TRUE(Master->AutoSync());
    // The detail depends on the whole master set, not the current row, so moving to Id 4 leaves it
    // at 1,3,5.
    EXPECT_EQ(Column(Detail->Client(), u"Id"), "1,3,5");
    // A change on the server shows with the next scroll: Dan now points at 2.
    Hotel.Connect()->Execute(u"UPDATE dbo.Guest SET Rooms = 2 WHERE Id = 4");
    // Reopening rereads the master and rebuilds the IN list. Rooms are now 3, NULL, 1, 2, 5, so
    // the detail becomes 1,2,3,5.
    Master->Close();
    Master->Open();
    EXPECT_EQ(Column(Detail->Client(), u"Id"), "1,2,3,5");
}

TEST_F(AllRelatedTest, EmptyMasterClosesTheDetailAndItsRowsReopenIt) {
    // No guest has code Z, so the master opens empty.
    OpenMaster(u"Z");
    ASSERT_TRUE(Master->Client().IsEmpty());
    // Synchronising with an empty master closes the detail instead of opening it on an empty list.
    Master->SyncronizeAll(true);
    EXPECT_FALSE(Detail->Client().Active());
    // Cid's Rooms is 1, so the reopened detail holds Id 1.
    OpenMaster(u"C");
    EXPECT_TRUE(Detail->Client().Active())
        << "closed by the synchronisation, so opened by it again";
    EXPECT_EQ(Column(Detail->Client(), u"Id"), "1");
}

TEST_F(AllRelatedTest, WithoutAutoSyncTheDetailStaysWhereItWas) {
    OpenMaster(u"A");
    ASSERT_EQ(Column(Detail->Client(), u"Id"), "3");
    // With AutoSync off, reopening the master on C does not resync the detail. It keeps Ann's
    // Rooms 3 instead of Cid's 1, and the Hosts item stays marked unsynchronised.
    Master->SetAutoSync(false);
    OpenMaster(u"C");
    EXPECT_EQ(Column(Detail->Client(), u"Id"), "3");
    EXPECT_FALSE(Master->TableDef()->Item(u"Hosts").Syncronized);
}

TEST_F(AllRelatedTest, WalkingTheMasterReachesItsEnd) {
    OpenMaster(u"");
    TBasicClient& master = Master->Client();
    std::string ids;
    // steps bounds both walks, so a cursor that never reaches Eof or Bof fails the test instead of
    // hanging it. steps is not reset, so 20 and 40 are running totals.
    int steps = 0;
    for (master.First(); !master.Eof() && steps < 20; master.Next(), ++steps)
        ids += (ids.empty() ? "" : ",") + ToUtf8(master.FieldByName(u"Id").AsString());
    EXPECT_EQ(ids, "1,2,3,4,5");
    EXPECT_TRUE(master.Eof());
    // The backward walk goes on counting from the five forward steps, so it has 35 steps left
    // before the limit.
    for (master.Last(); !master.Bof() && steps < 40; master.Prior(), ++steps)
        ;
    EXPECT_TRUE(master.Bof());
    EXPECT_LT(steps, 40);
}

// Keys holding commas and quotes must reach the detail whole. 'x,y' must not match x or y, and the
// quoted 'x' of Id 5 must not match the plain x of Id 3.
TEST(AllRelatedText, KeysWithCommasAndQuotesStayWhole) {
    // Twins: the guests whose Code is some master row's Code. Codes 3 and 4
    // are the two halves of code 1.
    TEmbeddedHotel hotel("INSERT INTO dbo.Guest (Id, Name, Code) VALUES (1, 'Ann', 'x,y');\n"
                         "INSERT INTO dbo.Guest (Id, Name, Code) VALUES (2, 'Bob', 'O''K');\n"
                         "INSERT INTO dbo.Guest (Id, Name, Code) VALUES (3, 'Cid', 'x');\n"
                         "INSERT INTO dbo.Guest (Id, Name, Code) VALUES (4, 'Dan', 'y');\n"
                         "INSERT INTO dbo.Guest (Id, Name, Code) VALUES (5, 'Eve', '''x''');\n");
    // This test has its own state. The block that follows destroys both queries before the state
    // is dropped at the end.
    TXState* state = TXState::Get(u"AllRelatedText");
    {
        auto master = GuestQuery(state);
        master->TableDef()->Add(u"Twins", ftUnknown, 0, false, false, false, 0, 0, u"Code", u"Code",
                                u"Guest", u"");
        TSelectModeSet mode = master->SelectMode();
        mode.Include(smAllRelated);
        master->SetSelectMode(mode);
        auto detail = GuestQuery(state);
        detail->Open();
        ASSERT_EQ(master->Relation(u"Twins", detail.get()), detail.get());
        // Twins relates Code to Code, and every code is distinct, so each guest matches only
        // itself and the detail's Ids equal the master's in every case.
        const struct {
            const char16_t* Ids;
            const char* Detail;
        } cases[] = {{u"1", "1"}, {u"2", "2"}, {u"1,2", "1,2"}, {u"5", "5"}, {u"3,4", "3,4"}};
        for (const auto& c : cases) {
            SCOPED_TRACE(ToUtf8(c.Ids));
            master->Close();
            master->TableDef()->ClearValues(false);
            // SetAsCSV turns the Id list into an IN condition, as OpenMaster does with Code.
            master->SetAsCSV(u"Id", c.Ids);
            master->Open();
            EXPECT_EQ(Column(master->Client(), u"Id"), ToUtf8(c.Ids));
            EXPECT_EQ(Column(detail->Client(), u"Id"), c.Detail);
        }
    }
    TXState::Drop(state, false);
}

// --- a detail client bound to its master's nested field ----------------------------

class NestedDetailTest : public ::testing::Test {
protected:
    // Neither client has a provider. The master's rows are built in memory with an integer Id and
    // a nested data set field Lines, and the detail's single Text column is bound to that field
    // when it opens.
    void SetUp() override {
        State = TXState::Get(u"NestedDetailTest");
        Master = std::make_unique<TExtQuery>(State);
        TBasicClient& master = Master->Client();
        master.SetProvider(nullptr); // rows made here, not read
        master.FieldDefs().Add(u"Id", ftInteger);
        master.FieldDefs().Add(u"Lines", ftDataSet);
        // The master's data set is created before the detail is bound, so the Lines field exists
        // by the time the detail opens.
        master.CreateDataSet();
        Detail = std::make_unique<TExtQuery>(State);
        TBasicClient& detail = Detail->Client();
        detail.SetProvider(nullptr);
        detail.FieldDefs().Add(u"Text", ftString, 10);
        // SetMasterFX only records the master. Binding, and any failure to bind, happens when the
        // detail opens.
        detail.SetMasterFX(Master.get());
    }
    void TearDown() override {
        Detail.reset();
        Master.reset();
        TXState::Drop(State, false);
    }

    TEmbeddedHotel Hotel;
    TXState* State = nullptr;
    std::unique_ptr<TExtQuery> Master;
    std::unique_ptr<TExtQuery> Detail;
};

TEST_F(NestedDetailTest, OpeningBindsToTheFieldNamedAfterTheQuery) {
    // The detail's component name chooses the master field it binds to.
    Detail->SetName(u"Lines");
    TBasicClient& master = Master->Client();
    TBasicClient& detail = Detail->Client();
    detail.CreateDataSet();
    EXPECT_EQ(detail.DataSetField(), &master.FieldByName(u"Lines"));
    // Each master row gets the two detail rows a<id> and b<id>. After the loop the master sits on
    // row 2, so the detail shows a2,b2.
    for (int id = 1; id <= 2; ++id) {
        master.Append();
        master.FieldByName(u"Id").SetAsInteger(id);
        master.Post();
        for (const char16_t* text : {u"a", u"b"}) {
            detail.Append();
            detail.Fields(0).SetAsString(text + Ascii(std::to_string(id)));
            detail.Post();
        }
    }
    EXPECT_EQ(Column(detail, u"Text"), "a2,b2");
    // Moving the master back to row 1 switches the detail to that row's nested rows.
    master.First();
    EXPECT_EQ(Column(detail, u"Text"), "a1,b1");
    // Closing and opening again binds to the same field, whose rows are
    // still there.
    detail.Close();
    detail.Open();
    EXPECT_EQ(detail.DataSetField(), &master.FieldByName(u"Lines"));
    EXPECT_EQ(Column(detail, u"Text"), "a1,b1");
    // Four changes are reported, one for each row appended under either master row, though only
    // two rows are shown.
    EXPECT_EQ(detail.ChangeCount(), 4);
    master.Last();
    EXPECT_EQ(Column(detail, u"Text"), "a2,b2");
}

// Each failing open must leave the detail closed and unbound. An empty name gets its own message,
// while a name that is not a data set field and a name that does not exist share one.
TEST_F(NestedDetailTest, BindingFailuresNameTheirCause) {
    TBasicClient& detail = Detail->Client();
    const struct {
        const char16_t* Name;
        const char* Error;
    } cases[] = {
        {u"", "TDataSetFieldClient..SetActive: Client.Query doesn't have a component name."},
        {u"Id", "TDataSetFieldClient..SetActive: Master Client doesn't have a TDataSetField."},
        {u"Missing", "TDataSetFieldClient..SetActive: Master Client doesn't have a TDataSetField."},
    };
    for (const auto& c : cases) {
        // The name is changed before every open because it alone decides which master field is
        // looked up.
        Detail->SetName(c.Name);
        EXPECT_EQ(ErrorOf([&] { detail.Open(); }), c.Error) << ToUtf8(c.Name);
        EXPECT_FALSE(detail.Active());
        EXPECT_EQ(detail.DataSetField(), nullptr);
    }
}

TEST_F(NestedDetailTest, WithoutMasterTheClientIsAnOrdinaryOne) {
    TBasicClient& detail = Detail->Client();
    // Clearing the master makes the client create its own in-memory data set, bound to no field.
    detail.SetMasterFX(nullptr);
    detail.CreateDataSet();
    EXPECT_EQ(detail.DataSetField(), nullptr);
    detail.Append();
    detail.Fields(0).SetAsString(u"free");
    detail.Post();
    EXPECT_EQ(Column(detail, u"Text"), "free");
}

// --- a master applying the rows of its nested field --------------------------------

const std::string kVisits =
    "CREATE TABLE dbo.Visit (Id INTEGER PRIMARY KEY, GuestId INTEGER NOT NULL, Note VARCHAR(20));\n"
    "INSERT INTO dbo.Guest (Id, Name, Rooms, Code) VALUES (1, 'Ann', 3, 'A');\n"
    "INSERT INTO dbo.Guest (Id, Name, Rooms, Code) VALUES (2, 'Bob', NULL, 'B');\n";

// A master query on dbo.Guest whose client carries the nested field Lines,
// and a detail query on dbo.Visit named after it. The definition lets the
// server refuse a visit without a guest.
class NestedApplyTest : public ::testing::Test {
protected:
    // The master on dbo.Guest gets an extra data set item Lines, with Original set false. The
    // detail, also named Lines, gets its own Visit definition and is bound to the master before it
    // opens.
    void SetUp() override {
        State = TXState::Get(u"NestedApplyTest");
        Master = GuestQuery(State);
        // Lines has no link columns, unlike the related items of the earlier fixture; it stands
        // for the nested field, not a join.
        Master->TableDef()->Add(u"Lines", ftDataSet, 0, false, true, false, 0, 0, u"", u"", u"",
                                u"");
        Master->TableDef()->Item(u"Lines").Original = false;
        AutoFields(*Master);
        Master->Open();
        Detail = std::make_unique<TExtQuery>(State);
        Detail->SetName(u"Lines");
        auto def = std::make_unique<TTableDef>(u"Visit");
        def->Add(u"Id", ftAutoInc, 4, false, true, true, 1, 0, u"", u"", u"", u"");
        def->Add(u"GuestId", ftInteger, 4, false, true, false, 0, 0, u"", u"", u"", u"");
        def->Add(u"Note", ftString, 20, false, true, false, 0, 0, u"", u"", u"", u"");
        // The Visit definition declares Id as an autoinc key. The server numbers applied rows,
        // while unapplied rows keep client-side negative Ids.
        Detail->SetTableDef(def.get());
        AutoFields(*Detail);
        Detail->Client().SetMasterFX(Master.get());
        // Reconcile errors are kept rather than thrown on both clients, so a refused apply returns
        // an error count and leaves its text in ReconciledError.
        Detail->Client().SetReRaiseReconcileError(false);
        Master->Client().SetReRaiseReconcileError(false);
        // The master is already open, so the detail can bind to its Lines field as it opens.
        Detail->Open();
    }
    void TearDown() override {
        Detail.reset();
        Master.reset();
        TXState::Drop(State, false);
    }
    static void AutoFields(TExtQuery& query) {
        TSelectModeSet mode = query.SelectMode();
        mode.Include(smAuto);
        query.SetSelectMode(mode);
    }
    // Moves the master to the guest so that new detail rows go under that guest.
    void ToGuest(int id) { ASSERT_TRUE(Master->Client().Locate(u"Id", {Variant(id)})); }
    // A visit under the master's current row; guest 0 leaves GuestId NULL.
    void AddVisit(int guest, const char16_t* note) {
        TBasicClient& detail = Detail->Client();
        detail.Append();
        // Leaving GuestId unset lets the NOT NULL column make the server refuse the row when it is
        // applied.
        if (guest != 0)
            detail.FieldByName(u"GuestId").SetAsInteger(guest);
        detail.FieldByName(u"Note").SetAsString(note);
        detail.Post();
    }
    // dbo.Visit read through a fresh connection.
    [[nodiscard]] std::string Visits() const {
        // A separate connection sees only rows that an apply has committed.
        return testing::RowsText(
            Hotel.Connect()->Query(u"SELECT Id, GuestId, Note FROM dbo.Visit ORDER BY Id"));
    }

    TEmbeddedHotel Hotel{kVisits};
    TXState* State = nullptr;
    std::unique_ptr<TExtQuery> Master;
    std::unique_ptr<TExtQuery> Detail;
};

TEST_F(NestedApplyTest, InsertedRowsSurviveReopeningAndReachTheServerWithTheMaster) {
    TBasicClient& master = Master->Client();
    TBasicClient& detail = Detail->Client();
    ToGuest(1);
    // Two visits go under guest 1 and one under guest 2, all still pending on the client.
    AddVisit(1, u"late");
    AddVisit(1, u"quiet");
    ToGuest(2);
    AddVisit(2, u"early");
    // Closing and reopening the detail keeps its rows in the master's Lines field. The master is
    // on guest 2, so only early shows.
    Detail->Close();
    Detail->Open();
    EXPECT_EQ(Column(detail, u"Note"), "early");
    ToGuest(1);
    EXPECT_EQ(Column(detail, u"Note"), "late,quiet");
    EXPECT_EQ(Column(detail, u"Id"), "-1,-2") << "numbered by the client until applied";
    // The master counts the three nested inserts as its own changes, and reports itself modified.
    EXPECT_EQ(master.ChangeCount(), 3);
    EXPECT_TRUE(Master->Modified());
    Detail->Close();
    ToGuest(2); // the master scrolls while no detail shows the rows
    EXPECT_EQ(Visits(), "");
    // Applying the master writes all three nested rows. The server numbers them 1 to 3 in the
    // order they were added.
    EXPECT_EQ(master.ApplyUpdates(0), 0);
    EXPECT_EQ(Visits(), "1:1:late | 2:1:quiet | 3:2:early");
    EXPECT_EQ(master.ChangeCount(), 0);
    Detail->Open();
    EXPECT_EQ(Column(detail, u"Id"), "3") << "the keys the server numbered";
    ToGuest(1);
    EXPECT_EQ(Column(detail, u"Id"), "1,2");
}

TEST_F(NestedApplyTest, OneTransactionForTheMasterAndItsNestedRows) {
    TBasicClient& master = Master->Client();
    TBasicClient& detail = Detail->Client();
    ToGuest(1);
    // Ann's Rooms goes from 3 to 7, so together with the two visits three changes are pending.
    master.Edit();
    master.FieldByName(u"Rooms").SetAsInteger(7);
    master.Post();
    AddVisit(1, u"ok");
    AddVisit(0, u"no guest"); // the server refuses it
    // One refused row fails the whole apply. The count is one error, neither visit nor the new
    // Rooms reaches the server, and all three changes stay pending.
    EXPECT_EQ(master.ApplyUpdates(0), 1);
    EXPECT_NE(ToUtf8(master.ReconciledError()), "");
    EXPECT_EQ(Visits(), "") << "nothing of the apply stays";
    EXPECT_EQ(Hotel.Guests(), "1:Ann:3:A | 2:Bob:-:B");
    EXPECT_EQ(master.ChangeCount(), 3) << "every change still pending";
    // Giving the refused visit a guest lets the next apply succeed for all three changes at once.
    ASSERT_TRUE(detail.Locate(u"Note", {Variant(String(u"no guest"))}));
    detail.Edit();
    detail.FieldByName(u"GuestId").SetAsInteger(1);
    detail.Post();
    EXPECT_EQ(detail.ApplyUpdates(0), 0) << "a nested detail applies through its master";
    EXPECT_EQ(Visits(), "1:1:ok | 2:1:no guest");
    EXPECT_EQ(Hotel.Guests(), "1:Ann:7:A | 2:Bob:-:B");
    EXPECT_EQ(master.ChangeCount(), 0);
    // Edits and deletes of applied rows are written by key.
    detail.First();
    detail.Delete();
    detail.Edit();
    detail.FieldByName(u"Note").SetAsString(u"guest");
    detail.Post();
    // The detail is closed before the master applies, so the nested changes go out without an open
    // detail.
    Detail->Close();
    EXPECT_EQ(master.ApplyUpdates(0), 0);
    EXPECT_EQ(Visits(), "2:1:guest");
}

TEST_F(NestedApplyTest, CancellingTheMastersUpdatesDropsThePendingNestedRows) {
    TBasicClient& master = Master->Client();
    ToGuest(2);
    AddVisit(2, u"gone");
    Detail->Close();
    // Cancelling the master drops the pending nested insert even with the detail closed. Nothing
    // is applied, and the reopened detail is empty.
    master.CancelUpdates();
    EXPECT_FALSE(Master->Modified());
    EXPECT_EQ(master.ApplyUpdates(0), 0);
    EXPECT_EQ(Visits(), "");
    Detail->Open();
    EXPECT_TRUE(Detail->Client().IsEmpty());
}

} // namespace
} // namespace tesvora
#else
// Without the embedded engine this file reports a single skipped test in place of the cases above.
TEST(ExtQueryClient, EmbeddedEngineOnly) {
    TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE();
}
#endif
