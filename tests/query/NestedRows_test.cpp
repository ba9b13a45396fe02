// Nested rows linked to their master rows by the master's table
// definition, on the embedded database: inserts under a new master row are
// written with the key the server gave it, and the rows are read back when
// the master opens.
#include "EmbeddedEngine.h"
#ifdef TESVORA_EMBEDDED_ENGINE
#include <gtest/gtest.h>

#include <functional>

#include "ErrorText.h"
#include "query/BasicClient.h"
#include "query/ClientTestSupport.h"

namespace tesvora {
namespace {

using testing::GuestQuery;
using testing::TEmbeddedHotel;

const std::string kLinkedVisits =
    "CREATE TABLE dbo.Visit (Id INTEGER PRIMARY KEY, GuestId INTEGER NOT NULL, Note VARCHAR(20));\n"
    "INSERT INTO dbo.Guest (Id, Name, Rooms, Code) VALUES (1, 'Ann', 3, 'A');\n"
    "INSERT INTO dbo.Guest (Id, Name, Rooms, Code) VALUES (2, 'Bob', NULL, 'B');\n"
    "INSERT INTO dbo.Visit (Id, GuestId, Note) VALUES (10, 1, 'old');\n"
    "INSERT INTO dbo.Visit (Id, GuestId, Note) VALUES (11, 2, 'older');\n";

// The values of `field` in the dataset's rows, in order; the position stays.
std::string NestedColumn(TDataSet& data, StringView field) {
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

// A master on dbo.Guest whose nested field Lines declares its link (the
// guest's Id is the visit's GuestId), and the detail on dbo.Visit named
// after the field.
class NestedRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        State = TXState::Get(u"NestedRowsTest");
        Master = GuestQuery(State);
        Master->TableDef()->Add(u"Lines", ftDataSet, 0, false, true, false, 0, 0, u"Id", u"GuestId",
                                u"Visit", u"");
        Master->TableDef()->Item(u"Lines").Original = false;
        AutoFields(*Master);
        Detail = std::make_unique<TExtQuery>(State);
        Detail->SetName(u"Lines");
        auto def = std::make_unique<TTableDef>(u"Visit");
        def->Add(u"Id", ftAutoInc, 4, false, true, true, 1, 0, u"", u"", u"", u"");
        def->Add(u"GuestId", ftInteger, 4, false, true, false, 0, 0, u"", u"", u"", u"");
        def->Add(u"Note", ftString, 20, false, true, false, 0, 0, u"", u"", u"", u"");
        Detail->SetTableDef(def.get());
        AutoFields(*Detail);
        Detail->Client().SetMasterFX(Master.get());
        // The declaration names the detail query, so the master's first
        // open reads the rows too.
        Master->TableDef()->Item(u"Lines").BasicTab = Detail.get();
        Master->Client().SetReRaiseReconcileError(false);
        Master->Open();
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
    void ToGuest(int id) { ASSERT_TRUE(Master->Client().Locate(u"Id", {Variant(id)})); }
    void AddGuest(const char16_t* name) {
        TBasicClient& master = Master->Client();
        master.Append();
        master.FieldByName(u"Name").SetAsString(name);
        master.Post();
    }
    void AddVisit(const char16_t* note) {
        TBasicClient& detail = Detail->Client();
        detail.Append();
        detail.FieldByName(u"Note").SetAsString(note);
        detail.Post();
    }
    [[nodiscard]] std::string Visits() const {
        return testing::RowsText(
            Hotel.Connect()->Query(u"SELECT Id, GuestId, Note FROM dbo.Visit ORDER BY Id"));
    }
    // Every master row with its nested rows' notes: "Ann=old Bob=older".
    std::string ByGuest() {
        TBasicClient& master = Master->Client();
        std::string out;
        for (master.First(); !master.Eof(); master.Next())
            out += (out.empty() ? "" : " ") + ToUtf8(master.FieldByName(u"Name").AsString()) + "=" +
                   NestedColumn(Detail->Client(), u"Note");
        return out;
    }

    TEmbeddedHotel Hotel{kLinkedVisits};
    TXState* State = nullptr;
    std::unique_ptr<TExtQuery> Master;
    std::unique_ptr<TExtQuery> Detail;
};

TEST_F(NestedRowsTest, InsertsUnderANewMasterRowGetTheKeyTheServerGaveIt) {
    TBasicClient& master = Master->Client();
    TBasicClient& detail = Detail->Client();
    AddGuest(u"Cid");
    AddVisit(u"c1");
    AddVisit(u"c2");
    EXPECT_EQ(NestedColumn(detail, u"GuestId"), "-1,-1") << "the master row's key for now";
    AddGuest(u"Dan");
    AddVisit(u"d1");
    ToGuest(1);
    AddVisit(u"a1"); // under a row the server knows already
    EXPECT_EQ(master.ApplyUpdates(0), 0) << ToUtf8(master.ReconciledError());
    EXPECT_EQ(Hotel.Guests(), "1:Ann:3:A | 2:Bob:-:B | 3:Cid:-:- | 4:Dan:-:-");
    EXPECT_EQ(Visits(), "10:1:old | 11:2:older | 12:3:c1 | 13:3:c2 | 14:4:d1 | 15:1:a1");
    EXPECT_EQ(master.ChangeCount(), 0);
    // The client shows the keys the server gave.
    ToGuest(3);
    EXPECT_EQ(NestedColumn(detail, u"GuestId"), "3,3");
    EXPECT_EQ(NestedColumn(detail, u"Id"), "12,13");
}

TEST_F(NestedRowsTest, RowsAreReadWithTheMasterAndWrittenBackByKey) {
    TBasicClient& master = Master->Client();
    TBasicClient& detail = Detail->Client();
    EXPECT_EQ(ByGuest(), "Ann=old Bob=older") << "read with the master's first open";
    AddGuest(u"Cid");
    AddVisit(u"c1");
    ASSERT_EQ(master.ApplyUpdates(0), 0) << ToUtf8(master.ReconciledError());
    const struct {
        const char* How;
        std::function<void()> Reopen;
    } cases[] = {
        {"master closed and opened", [&] { Master->Close(), Master->Open(), Detail->Open(); }},
        {"master refreshed", [&] { master.Refresh(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.How);
        c.Reopen();
        EXPECT_EQ(ByGuest(), "Ann=old Bob=older Cid=c1");
        EXPECT_EQ(master.ChangeCount(), 0) << "read, not inserted";
    }
    // Rows read from the server are changed and deleted by key; deleting a
    // master row deletes its rows on the server as well.
    ToGuest(3);
    ASSERT_TRUE(detail.Locate(u"Note", {Variant(u"c1")}));
    detail.Edit();
    detail.FieldByName(u"Note").SetAsString(u"c1!");
    detail.Post();
    ToGuest(1);
    master.Delete();
    EXPECT_EQ(master.ApplyUpdates(0), 0) << ToUtf8(master.ReconciledError());
    EXPECT_EQ(Visits(), "11:2:older | 12:3:c1!");
    EXPECT_EQ(Hotel.Guests(), "2:Bob:-:B | 3:Cid:-:-");
}

TEST_F(NestedRowsTest, ALinkThatNamesAMissingColumnIsRefused) {
    Detail->Close();
    Master->Close();
    Master->TableDef()->Item(u"Lines").FKeyNames = u"GuestNo";
    EXPECT_EQ(ErrorOf([&] { Master->Open(); }),
              "Nested field 'Lines': link column 'GuestNo' is not a column of its rows");
    Master->TableDef()->Item(u"Lines").FKeyNames = u"GuestId;Note";
    EXPECT_EQ(ErrorOf([&] { Master->Open(); }),
              "Nested field 'Lines': KeyNames 'Id' and FKeyNames 'GuestId;Note' do not pair up");
}

} // namespace
} // namespace tesvora
#else
TEST(NestedRows, EmbeddedEngineOnly) {
    TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE();
}
#endif
