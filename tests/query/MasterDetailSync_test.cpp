// A detail query kept on its master's rows by a relation of the master's
// table definition, on the embedded database: the master's own row and its
// insert survive the synchronisation, and a master row without a key shows
// no detail rows.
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

// Rooms points at another guest's Id; Bob has none.
const std::string kSyncGuests =
    "INSERT INTO dbo.Guest (Id, Name, Rooms, Code) VALUES (1, 'Ann', 3, 'A');\n"
    "INSERT INTO dbo.Guest (Id, Name, Rooms, Code) VALUES (2, 'Bob', NULL, 'B');\n"
    "INSERT INTO dbo.Guest (Id, Name, Rooms, Code) VALUES (3, 'Cid', 1, 'C');\n"
    "INSERT INTO dbo.Guest (Id, Name, Rooms, Code) VALUES (4, 'Dan', 3, 'D');\n";

// The values of `field` in the dataset's rows, in order; the position stays.
std::string SyncColumn(TDataSet& data, StringView field) {
    if (!data.Active())
        return "<closed>";
    std::string out;
    const TBookmark position = data.GetBookmark();
    for (data.First(); !data.Eof(); data.Next())
        out += (out.empty() ? "" : ",") + ToUtf8(data.FieldByName(field).AsString());
    if (position != 0 && data.BookmarkValid(position))
        data.GotoBookmark(position);
    return out;
}

// A master on dbo.Guest whose relation "Hosts" keeps a detail on the guests
// whose Id is the master's Rooms.
class MasterDetailSyncTest : public ::testing::Test {
protected:
    void SetUpRelation(bool allRelated) {
        State = TXState::Get(u"MasterDetailSyncTest");
        Master = GuestQuery(State);
        Master->TableDef()->Add(u"Hosts", ftUnknown, 0, false, false, false, 0, 0, u"Rooms", u"Id",
                                u"Guest", u"");
        if (allRelated) {
            TSelectModeSet mode = Master->SelectMode();
            mode.Include(smAllRelated);
            Master->SetSelectMode(mode);
        }
        Detail = GuestQuery(State);
        Detail->Open();
        ASSERT_EQ(Master->Relation(u"Hosts", Detail.get()), Detail.get());
        Master->Open();
    }
    void TearDown() override {
        Detail.reset();
        Master.reset();
        if (State != nullptr)
            TXState::Drop(State, false);
    }

    TEmbeddedHotel Hotel{kSyncGuests};
    TXState* State = nullptr;
    std::unique_ptr<TExtQuery> Master;
    std::unique_ptr<TExtQuery> Detail;
};

TEST_F(MasterDetailSyncTest, AnInsertOnTheMasterSurvivesTheSynchronisationOfAllRelatedRows) {
    SetUpRelation(true);
    TBasicClient& master = Master->Client();
    ASSERT_EQ(SyncColumn(Detail->Client(), u"Id"), "1,3");
    const struct {
        const char* How;
        bool Append;
        int From;                // the master's row before the insert
        const char* MasterAfter; // the master's Ids after the post
    } cases[] = {
        {"append", true, 2, "1,2,3,4,-1"},
        {"insert", false, 3, "1,2,-2,3,4,-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.How);
        ASSERT_TRUE(master.Locate(u"Id", {Variant(c.From)}));
        c.Append ? master.Append() : master.Insert();
        EXPECT_EQ(master.State(), dsInsert) << "the synchronisation left the insert alone";
        EXPECT_TRUE(Master->AutoSync());
        master.FieldByName(u"Name").SetAsString(u"New");
        master.FieldByName(u"Rooms").SetAsInteger(2);
        master.Post();
        EXPECT_EQ(SyncColumn(master, u"Id"), c.MasterAfter);
        EXPECT_EQ(ToUtf8(master.FieldByName(u"Name").AsString()), "New")
            << "the posted row is the current one";
        // The next scroll reads the new row's key as well.
        ASSERT_TRUE(master.Locate(u"Id", {Variant(1)}));
        EXPECT_EQ(SyncColumn(Detail->Client(), u"Id"), "1,2,3");
    }
    EXPECT_EQ(master.ChangeCount(), 2);
}

TEST_F(MasterDetailSyncTest, EditingTheMasterKeepsItsPositionAndEdit) {
    SetUpRelation(true);
    TBasicClient& master = Master->Client();
    ASSERT_TRUE(master.Locate(u"Id", {Variant(3)}));
    master.Edit();
    master.FieldByName(u"Rooms").SetAsInteger(4);
    Master->SyncronizeAll(true); // as a scroll of a detail-bound grid would
    EXPECT_EQ(master.State(), dsEdit);
    EXPECT_EQ(master.FieldByName(u"Id").AsInteger(), 3);
    master.Post();
    Master->SyncronizeAll(true);
    EXPECT_EQ(SyncColumn(Detail->Client(), u"Id"), "3,4");
}

TEST_F(MasterDetailSyncTest, EachMasterRowShowsTheDetailOfItsOwnKey) {
    SetUpRelation(false);
    TBasicClient& master = Master->Client();
    const struct {
        int Master;
        const char* Detail;
        bool None; // the detail selects nothing
    } cases[] = {
        {1, "3", false},
        {2, "", true}, // a NULL key: nothing related, not every row
        {3, "1", false},
        {4, "3", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Master);
        ASSERT_TRUE(master.Locate(u"Id", {Variant(c.Master)}));
        EXPECT_EQ(SyncColumn(Detail->Client(), u"Id"), c.Detail);
        EXPECT_EQ(Detail->SelectMode().Contains(smNone), c.None);
    }
}

} // namespace
} // namespace tesvora
#else
TEST(MasterDetailSync, EmbeddedEngineOnly) {
    TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE();
}
#endif
