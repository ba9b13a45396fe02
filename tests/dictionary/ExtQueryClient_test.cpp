// The client side of a table-driven query on the embedded database: a
// detail query that follows every row of its master (the IN list of all
// related rows), and a detail client bound to its master's nested field.
#include "EmbeddedEngine.h"
#ifdef TESVORA_EMBEDDED_ENGINE
#include <gtest/gtest.h>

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

std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return ToUtf8(e.Message());
    }
    return "<no error>";
}

// The values of `field` in the client's rows, in order.
std::string Column(TDataSet& data, StringView field) {
    std::string out;
    if (!data.Active())
        return "<closed>";
    const TBookmark position = data.GetBookmark();
    for (data.First(); !data.Eof(); data.Next())
        out += (out.empty() ? "" : ",") + ToUtf8(data.FieldByName(field).AsString());
    if (position != 0 && data.BookmarkValid(position))
        data.GotoBookmark(position);
    return out;
}

// --- a detail client bound to its master's nested field ----------------------------

class NestedDetailTest : public ::testing::Test {
protected:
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
    Detail->SetName(u"Lines");
    TBasicClient& master = Master->Client();
    TBasicClient& detail = Detail->Client();
    detail.CreateDataSet();
    EXPECT_EQ(detail.DataSetField(), &master.FieldByName(u"Lines"));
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
        Detail->SetName(c.Name);
        EXPECT_EQ(ErrorOf([&] { detail.Open(); }), c.Error) << ToUtf8(c.Name);
        EXPECT_FALSE(detail.Active());
        EXPECT_EQ(detail.DataSetField(), nullptr);
    }
}

TEST_F(NestedDetailTest, WithoutMasterTheClientIsAnOrdinaryOne) {
    TBasicClient& detail = Detail->Client();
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
TEST(ExtQueryClient, EmbeddedEngineOnly) {
    TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE();
}
#endif
