// The change messages of a query's client: which numbers, in which order,
// at which moment.
#include <gtest/gtest.h>

#include <memory>

#include "EmbeddedEngine.h"
#include "query/BasicClient.h"
#include "query/ClientTestSupport.h"

namespace tesvora {
namespace {

using testing::GuestQuery;
using testing::TEmbeddedHotel;

// Two guests, Ids 1 and 2, so a Next from the first row has a second row to move to and Delete
// still leaves one row behind.
const std::string kGuests =
    "INSERT INTO dbo.Guest (Id, Name, Rooms, Code) VALUES (1, 'Ann', 1, 'A');\n"
    "INSERT INTO dbo.Guest (Id, Name, Rooms, Code) VALUES (2, 'Bob', 2, 'B');\n";

// Each test gets a fresh embedded database, a named state and a Guest query. An observer on the
// client's event subject appends every message number to Log. Take returns Log and empties it, so
// each expectation sees only what was heard since the previous Take.
class ClientMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // When the engine is not built, the test is skipped here and every member keeps its
        // default value.
        TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE();
        Hotel = std::make_unique<TEmbeddedHotel>(kGuests);
        State = TXState::Get(u"ClientMessagesTest");
        Query = GuestQuery(State);
        // The observer's callback captures this and reads Query, so it must be destroyed before
        // Query. The EXPECT_EQ checks that every message carries the client itself as its data
        // pointer.
        Observer = Query->Client().EventSubject().CreateAttached(
            [this](TakObserver&, int msg, void* data) {
                EXPECT_EQ(data, &Query->Client());
                Heard(std::to_string(msg));
            });
    }
    void TearDown() override {
        // The observer goes first because its callback reads Query. The detail and master go next,
        // then the state they were made on, and last the database that the state's user file
        // points at.
        Observer.reset();
        Detail.reset();
        Query.reset();
        TXState::Drop(State, false);
        Hotel.reset();
    }
    // Entries are joined by single spaces with no leading one, so three messages read "15 6 9",
    // matching the expected strings.
    void Heard(const std::string& what) { Log += (Log.empty() ? "" : " ") + what; }
    std::string Take() {
        std::string out = Log;
        Log.clear();
        return out;
    }

    std::unique_ptr<TEmbeddedHotel> Hotel; // made only where the engine is built
    TXState* State = nullptr;
    std::unique_ptr<TExtQuery> Query;
    std::unique_ptr<TExtQuery> Detail;
    std::unique_ptr<TakObserver> Observer;
    std::string Log;
};

// The steps share one client, and each one starts where the previous step left it. "Cancel of an
// insert" cancels the row that "insert" opened, and "close" closes what "open" opened, so
// reordering the rows changes every expectation after the moved step.
TEST_F(ClientMessagesTest, EachMomentInOrder) {
    TBasicClient& c = Query->Client();
    const struct {
        const char* Moment;
        std::function<void()> Action;
        const char* Messages;
    } cases[] = {
        {"open", [&] { Query->Open(); }, "15 6 9"},
        {"scroll", [&] { c.Next(); }, "18 9"},
        {"refresh", [&] { c.Refresh(); }, "17 18 9 8"},
        {"edit", [&] { c.Edit(); }, "13 4"},
        {"post", [&] { c.Post(); }, "16 7"},
        {"cancel of an edit", [&] { c.Edit(), c.Cancel(); }, "13 4 10 1"},
        {"insert", [&] { c.Insert(); }, "14 18 20 5 9"},
        {"cancel of an insert", [&] { c.Cancel(); }, "10 1 9"},
        {"delete", [&] { c.Delete(); }, "12 18 3 9"},
        {"close", [&] { Query->Close(); }, "11 2"},
    };
    for (const auto& step : cases) {
        // Take after each action clears the log, so a step's string holds only the messages that
        // its own action caused.
        step.Action();
        EXPECT_EQ(Take(), step.Messages) << step.Moment;
    }
}

// The event handlers write into the same log as the message numbers, which pins where the
// framework runs them. BeforeCancel runs between 10 and 1, and BeforePost runs before 16.
TEST_F(ClientMessagesTest, CancelIsAnnouncedBeforeTheFrameworkHandlesIt) {
    TBasicClient& c = Query->Client();
    c.SetEvent(TDataSetEvent::BeforeCancel, [this](TDataSet&) { Heard("before-cancel"); });
    c.SetEvent(TDataSetEvent::BeforePost, [this](TDataSet&) { Heard("before-post"); });
    Query->Open();
    // Discards the messages of Open so the expectations start from the edit.
    Take();
    c.Edit();
    c.Cancel();
    EXPECT_EQ(Take(), "13 4 10 before-cancel 1");
    c.Edit();
    c.Post();
    EXPECT_EQ(Take(), "13 4 before-post 16 7");
}

// A disabled subject drops messages rather than holding them back. After it is enabled again, only
// First's own "18 9" appears, and nothing from the calls made while it was disabled.
TEST_F(ClientMessagesTest, NothingWhileTheSubjectIsDisabled) {
    TBasicClient& c = Query->Client();
    c.EventSubject().SetEnabled(false);
    Query->Open();
    c.Next();
    c.Edit();
    c.Cancel();
    EXPECT_EQ(Take(), "");
    c.EventSubject().SetEnabled(true);
    c.First();
    EXPECT_EQ(Take(), "18 9");
}

TEST_F(ClientMessagesTest, CreateFieldDefsSendsExactlyOneFieldsMessage) {
    TBasicClient& c = Query->Client();
    // Exactly one message, 21, for the whole field set, and the subject is enabled afterwards.
    c.CreateFieldDefs(true);
    EXPECT_EQ(Take(), "21");
    // Four fields, one per column that GuestDef adds: Id, Name, Rooms and Code.
    EXPECT_EQ(c.FieldCount(), 4);
    EXPECT_TRUE(c.EventSubject().Enabled());
    // An earlier disable is kept.
    c.DestroyFields();
    c.EventSubject().SetEnabled(false);
    // With the subject already disabled, CreateFieldDefs leaves it disabled and nothing is heard.
    c.CreateFieldDefs(false);
    EXPECT_FALSE(c.EventSubject().Enabled());
    EXPECT_EQ(Take(), "");
}

TEST_F(ClientMessagesTest, ScrollIsAnnouncedAfterTheDetailFollowedTheMaster) {
    // The master's relation "Stays" links its Id to the detail's Id.
    Query->TableDef()->Add(u"Stays", ftUnknown, 0, false, false, false, 0, 0, u"Id", u"Id",
                           u"Guest", u"");
    Detail = GuestQuery(State);
    Detail->Open();
    ASSERT_EQ(Detail->Relation(u"Stays"), nullptr) << "the table is not in the hotel schema";
    ASSERT_EQ(Query->Relation(u"Stays", Detail.get()), Detail.get());
    // Assigning a new observer destroys the fixture's one, so only this callback logs. It records
    // message 9 only, together with the master's Id and the detail's row count and Id at that
    // moment. "1x1" and then "1x2" show that the detail has already moved to the master's row when
    // the message arrives.
    Observer = Query->Client().EventSubject().CreateAttached([this](TakObserver&, int msg, void*) {
        if (msg == 9)
            Heard("9:master " + std::to_string(Query->AsInteger(u"Id")) + " detail " +
                  std::to_string(Detail->Client().RecordCount()) + "x" +
                  std::to_string(Detail->AsInteger(u"Id")));
    });
    Query->Open();
    EXPECT_EQ(Take(), "9:master 1 detail 1x1");
    Query->Client().Next();
    EXPECT_EQ(Take(), "9:master 2 detail 1x2");
}

} // namespace
} // namespace tesvora
