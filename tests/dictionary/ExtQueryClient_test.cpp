// The client side of a table-driven query on the embedded database: a
// detail query that follows every row of its master (the IN list of all
// related rows), and a detail client bound to its master's nested field.
#include "EmbeddedEngine.h"
#ifdef TESVORA_EMBEDDED_ENGINE
#include <gtest/gtest.h>

#include "db/ErrorText.h"
#include "dictionary/BasicClient.h"
#include "dictionary/ClientTestSupport.h"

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
    // A closed client gives the marker "<closed>", so a test can tell a closed detail apart from
    // an open but empty one, which gives "".
    if (!data.Active())
        return "<closed>";
    // The walk below leaves the cursor at Eof, so the position is saved first; restoring it means
    // checking the master does not move it before the test's next step.
    const TBookmark position = data.GetBookmark();
    for (data.First(); !data.Eof(); data.Next())
        out += (out.empty() ? "" : ",") + ToUtf8(data.FieldByName(field).AsString());
    // A bookmark of 0 is taken to mean there was no position, and a bookmark that no longer
    // resolves is skipped rather than jumped to.
    if (position != 0 && data.BookmarkValid(position))
        data.GotoBookmark(position);
    return out;
}

// Master and Detail share one TXState. The master gets a relation field Hosts that links its Rooms
// to Guest's Id, and the smAllRelated select mode. The detail is opened before Relation binds it
// to the master.
class AllRelatedTest : public ::testing::Test {
protected:
    void SetUp() override {
        State = TXState::Get(u"AllRelatedTest");
        Master = GuestQuery(State);
        // "Hosts": the guests whose Id is some master row's Rooms.
        Master->TableDef()->Add(u"Hosts", ftUnknown, 0, false, false, false, 0, 0, u"Rooms", u"Id",
                                u"Guest", u"");
        // The select mode is a set: it is read, smAllRelated is added, and it is written back, so
        // any flags GuestQuery already set are kept.
        TSelectModeSet mode = Master->SelectMode();
        mode.Include(smAllRelated);
        Master->SetSelectMode(mode);
        Detail = GuestQuery(State);
        Detail->Open();
        // Relation returns the detail it bound; the assertion stops the setup if binding fails, so
        // no test runs on an unbound pair.
        ASSERT_EQ(Master->Relation(u"Hosts", Detail.get()), Detail.get());
    }
    void TearDown() override {
        // The queries are released detail first, then master, and only after that is the shared
        // state dropped, the reverse of SetUp's order.
        Detail.reset();
        Master.reset();
        TXState::Drop(State, false);
    }
    // Opens the master on the guests with these codes ("" for all).
    void OpenMaster(const char16_t* codes) {
        // The master is closed and its values are cleared first, so one call's Code filter does
        // not carry over into the next; with empty codes no filter is set and every guest is read.
        Master->Close();
        Master->TableDef()->ClearValues(false);
        if (*codes) {
            Master->SetValues(u"Code", Variant(String(codes)));
            // The codes string is a single value that the IN operator treats as a list, so "A,C"
            // selects Ann and Cid.
            Master->TableDef()->SetOperatorExt(u"Code", TOperatorInWhereSet{oiwIN});
        }
        Master->Open();
    }

    // Hotel is declared first, so the database with kGuests exists before State and the queries,
    // and members are destroyed in reverse order.
    TEmbeddedHotel Hotel{kGuests};
    TXState* State = nullptr;
    std::unique_ptr<TExtQuery> Master;
    std::unique_ptr<TExtQuery> Detail;
};

TEST_F(AllRelatedTest, DetailHoldsTheRowsOfEveryMasterRow) {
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
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Codes));
        // Worked example for "": the Rooms values 3, NULL, 1, 3 and 5 give the detail set 1,3,5.
        // For "D", Dan's Rooms value of 3 leaves only Cid.
        OpenMaster(c.Codes);
        ASSERT_EQ(Column(Master->Client(), u"Id"), c.Master);
        EXPECT_EQ(Column(Detail->Client(), u"Id"), c.Detail);
        // When the only key is NULL, the detail is expected to carry smNone in its mode rather
        // than run an empty IN list.
        EXPECT_EQ(Detail->SelectMode().Contains(smNone), c.None);
    }
}

TEST_F(AllRelatedTest, ScrollingKeepsTheMastersRowAndItsAutoSync) {
    OpenMaster(u"");
    TBasicClient& master = Master->Client();
    // Locate lands on Dan; the next check shows the master kept that current row after the pass
    // over every row that built the IN list.
    ASSERT_TRUE(master.Locate(u"Id", {Variant(4)}));
    EXPECT_EQ(Master->AsInteger(u"Id"), 4) << "the IN list went through every row and came back";
    EXPECT_TRUE(Master->AutoSync());
    EXPECT_EQ(Column(Detail->Client(), u"Id"), "1,3,5");
    // A change on the server shows with the next scroll: Dan now points at 2.
    Hotel.Connect()->Execute(u"UPDATE dbo.Guest SET Rooms = 2 WHERE Id = 4");
    // After Dan's Rooms becomes 2, the keys are 3, NULL, 1, 2 and 5. Reopening reruns the master,
    // and with it the detail, so 1,3,5 grows to 1,2,3,5.
    Master->Close();
    Master->Open();
    EXPECT_EQ(Column(Detail->Client(), u"Id"), "1,2,3,5");
}

TEST_F(AllRelatedTest, EmptyMasterClosesTheDetailAndItsRowsReopenIt) {
    // No guest has code Z, so the master opens empty.
    OpenMaster(u"Z");
    ASSERT_TRUE(Master->Client().IsEmpty());
    // Synchronising an empty master closes the detail instead of leaving it open on its old rows.
    Master->SyncronizeAll(true);
    EXPECT_FALSE(Detail->Client().Active());
    OpenMaster(u"C");
    EXPECT_TRUE(Detail->Client().Active())
        << "closed by the synchronisation, so opened by it again";
    EXPECT_EQ(Column(Detail->Client(), u"Id"), "1");
}

TEST_F(AllRelatedTest, WithoutAutoSyncTheDetailStaysWhereItWas) {
    OpenMaster(u"A");
    ASSERT_EQ(Column(Detail->Client(), u"Id"), "3");
    Master->SetAutoSync(false);
    // Cid's Rooms value of 1 would select Id 1. With auto sync off, the detail keeps Ann's host 3,
    // and the Hosts relation is marked as not synchronized.
    OpenMaster(u"C");
    EXPECT_EQ(Column(Detail->Client(), u"Id"), "3");
    EXPECT_FALSE(Master->TableDef()->Item(u"Hosts").Syncronized);
}

TEST_F(AllRelatedTest, WalkingTheMasterReachesItsEnd) {
    OpenMaster(u"");
    TBasicClient& master = Master->Client();
    std::string ids;
    int steps = 0;
    // steps caps the forward walk at 20 moves, so a cursor that never reaches Eof fails the test
    // instead of hanging.
    for (master.First(); !master.Eof() && steps < 20; master.Next(), ++steps)
        ids += (ids.empty() ? "" : ",") + ToUtf8(master.FieldByName(u"Id").AsString());
    EXPECT_EQ(ids, "1,2,3,4,5");
    EXPECT_TRUE(master.Eof());
    // The backward walk keeps counting from the forward count, so reaching Bof under 40 shows
    // Prior stops at the first of the 5 rows.
    for (master.Last(); !master.Bof() && steps < 40; master.Prior(), ++steps)
        ;
    EXPECT_TRUE(master.Bof());
    EXPECT_LT(steps, 40);
}

// Each master row's Twins detail must hold only the row with the identical Code. For example,
// Ann's key 'x,y' must match Ann alone, not Cid ('x') or Dan ('y'), and the keys with quotes must
// match only themselves.
TEST(AllRelatedText, KeysWithCommasAndQuotesStayWhole) {
    // Twins: the guests whose Code is some master row's Code. Codes 3 and 4
    // are the two halves of code 1.
    TEmbeddedHotel hotel("INSERT INTO dbo.Guest (Id, Name, Code) VALUES (1, 'Ann', 'x,y');\n"
                         "INSERT INTO dbo.Guest (Id, Name, Code) VALUES (2, 'Bob', 'O''K');\n"
                         "INSERT INTO dbo.Guest (Id, Name, Code) VALUES (3, 'Cid', 'x');\n"
                         "INSERT INTO dbo.Guest (Id, Name, Code) VALUES (4, 'Dan', 'y');\n"
                         "INSERT INTO dbo.Guest (Id, Name, Code) VALUES (5, 'Eve', '''x''');\n");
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
        const struct {
            const char16_t* Ids;
            const char* Detail;
        } cases[] = {{u"1", "1"}, {u"2", "2"}, {u"1,2", "1,2"}, {u"5", "5"}, {u"3,4", "3,4"}};
        for (const auto& c : cases) {
            SCOPED_TRACE(ToUtf8(c.Ids));
            master->Close();
            master->TableDef()->ClearValues(false);
            // The Ids are given as a comma list, so "1,2" puts exactly those two rows in the
            // master, as the next check confirms.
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
    // The master is built in memory with an integer Id and a nested dataset field Lines. The
    // detail has a 10-character Text field. SetMasterFX only records the master; the binding
    // happens when the detail is activated.
    void SetUp() override {
        State = TXState::Get(u"NestedDetailTest");
        Master = std::make_unique<TExtQuery>(State);
        TBasicClient& master = Master->Client();
        master.SetProvider(nullptr); // rows made here, not read
        master.FieldDefs().Add(u"Id", ftInteger);
        master.FieldDefs().Add(u"Lines", ftDataSet);
        master.CreateDataSet();
        Detail = std::make_unique<TExtQuery>(State);
        TBasicClient& detail = Detail->Client();
        detail.SetProvider(nullptr);
        detail.FieldDefs().Add(u"Text", ftString, 10);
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
    // The name is set before CreateDataSet, because activation looks for the master field that has
    // the query's name.
    Detail->SetName(u"Lines");
    TBasicClient& master = Master->Client();
    TBasicClient& detail = Detail->Client();
    detail.CreateDataSet();
    EXPECT_EQ(detail.DataSetField(), &master.FieldByName(u"Lines"));
    // Each master row gets two lines ending in its Id: a1,b1 for row 1 and a2,b2 for row 2.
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
    // After the last Post the master is on row 2, so the detail shows only that row's lines;
    // moving to the first row switches them.
    EXPECT_EQ(Column(detail, u"Text"), "a2,b2");
    master.First();
    EXPECT_EQ(Column(detail, u"Text"), "a1,b1");
    // Closing and opening again binds to the same field.
    detail.Close();
    detail.Open();
    EXPECT_EQ(detail.DataSetField(), &master.FieldByName(u"Lines"));
}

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
        // An empty name fails before any lookup. "Id" exists but is not a dataset field, and
        // "Missing" does not exist, so both give the same message.
        Detail->SetName(c.Name);
        EXPECT_EQ(ErrorOf([&] { detail.Open(); }), c.Error) << ToUtf8(c.Name);
        // A failed bind leaves the client closed and without a field.
        EXPECT_FALSE(detail.Active());
        EXPECT_EQ(detail.DataSetField(), nullptr);
    }
}

TEST_F(NestedDetailTest, WithoutMasterTheClientIsAnOrdinaryOne) {
    TBasicClient& detail = Detail->Client();
    // With no master, CreateDataSet builds an ordinary standalone dataset that has no nested
    // field.
    detail.SetMasterFX(nullptr);
    detail.CreateDataSet();
    EXPECT_EQ(detail.DataSetField(), nullptr);
    detail.Append();
    detail.Fields(0).SetAsString(u"free");
    detail.Post();
    EXPECT_EQ(Column(detail, u"Text"), "free");
}

} // namespace
} // namespace tesvora
#else
// Without the embedded engine, this file shrinks to one test that reports itself as skipped.
TEST(ExtQueryClient, EmbeddedEngineOnly) {
    TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE();
}
#endif
