// Sequences of edits on a query's client and the exact statements their
// apply sends, on the recording driver.
#include <gtest/gtest.h>

#include "db/QueryTestSupport.h"
#include "query/BasicClient.h"
#include "query/ExtQuery.h"

namespace tesvora {
namespace {

using testing::TRecordingHotel;

// Hotel: Id (identity key), A, B.
std::unique_ptr<TTableDef> HotelDef() {
    // Id is the auto-increment key, so an insert leaves it out of its column list and reads it
    // back with SELECT @@Identity.
    auto def = std::make_unique<TTableDef>(u"Hotel");
    def->Add(u"Id", ftAutoInc, 4, false, true, true, 1, 0, u"", u"", u"", u"");
    def->Add(u"A", ftInteger, 4, false, true, false, 0, 0, u"", u"", u"", u"");
    def->Add(u"B", ftString, 20, false, true, false, 0, 0, u"", u"", u"", u"");
    return def;
}

// Three rows with Ids 1 to 3, A values 10, 20 and 30, and B values x, y and z. The cases below
// rely on these values: row 2's original B is "y", and only rows 2 and 3 have A above 15.
TDbResult HotelRows() {
    TDbResult result;
    result.Columns = {{u"Id", TDbDataType::Integer},
                      {u"A", TDbDataType::Integer},
                      {u"B", TDbDataType::String, 20}};
    result.Rows = {{Variant(int32_t{1}), Variant(int32_t{10}), Variant(u"x")},
                   {Variant(int32_t{2}), Variant(int32_t{20}), Variant(u"y")},
                   {Variant(int32_t{3}), Variant(int32_t{30}), Variant(u"z")}};
    return result;
}

// The pending changes as "kind key" parts.
std::string ChangeLogText(const TBasicClient& c) {
    // Renders each pending change as its kind followed by its Id, joined with "; ". A delete has
    // only old values, so its Id comes from OldValues; an insert shows the Id it holds before the
    // apply, -1 in these cases.
    std::string out;
    const int id = c.FieldDefs().IndexOf(u"Id");
    for (const TPendingChange& change : c.PendingChanges()) {
        const auto& values = change.Kind == ukDelete ? change.OldValues : change.NewValues;
        out += std::string(out.empty() ? "" : "; ") +
               (change.Kind == ukInsert   ? "insert "
                : change.Kind == ukModify ? "modify "
                                          : "delete ") +
               ToUtf8(values[static_cast<size_t>(id)].AsString());
    }
    return out;
}

class ClientStatementsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The recording driver answers by a part of the SQL. Each UPDATE and DELETE affects one
        // row, so every apply in the cases succeeds, and each identity query returns 41.
        Hotel.Recording().Answer(u"@@trancount", TDbReply::Value(Variant(int32_t{0})));
        Hotel.Recording().Answer(u"@@Identity", TDbReply::Value(Variant(int32_t{41})));
        Hotel.Recording().Answer(u"SELECT * FROM dbo.Hotel", TDbReply::Result(HotelRows()));
        Hotel.Recording().Answer(u"UPDATE dbo.", TDbReply::RowsAffected(1));
        Hotel.Recording().Answer(u"DELETE FROM", TDbReply::RowsAffected(1));
    }
    void TearDown() override { TXState::Drop(State, false); }

    TRecordingHotel Hotel;
    TXState* State = TXState::Get(u"ClientStatementsTest");
};

// ASSERT inside a void helper returns only from the helper, so a failed Locate is reported but the
// caller goes on editing whatever row is current.
void Go(TBasicClient& c, int id) {
    ASSERT_TRUE(c.Locate(u"Id", {Variant(int32_t{id})})) << id;
}

void SetB(TBasicClient& c, int id, const char16_t* b) {
    Go(c, id);
    c.Edit();
    c.FieldByName(u"B").SetAsString(b);
    c.Post();
}

// Each case builds a new query on the same state and opens it, so pending changes never carry from
// one case to the next.
TEST_F(ClientStatementsTest, OperationSequences) {
    const std::string tag = "/*TDataSetProvider.ApplyUpdates*/ ";
    // Every insert is followed by this query, which fetches the key the server gave the row.
    const std::string identity = "Query " + tag + "SELECT @@Identity";
    const struct {
        const char* Label;
        std::function<void(TBasicClient&)> Edits;
        const char* ChangeLog;
        std::vector<std::string> Statements;
    } cases[] = {
        {"edit",
         [](TBasicClient& c) { SetB(c, 2, u"q"); },
         "modify 2",
         {"Execute " + tag + "UPDATE dbo.Hotel SET B=:B WHERE Id=:OLD_Id {B=q, OLD_Id=2}"}},
        {"two edits of one row: one statement",
         [](TBasicClient& c) {
             // The second edit of row 2 merges into its existing modify entry. The single UPDATE
             // sets both columns, A before B, in the order of the table definition.
             SetB(c, 2, u"q");
             Go(c, 2);
             c.Edit();
             c.FieldByName(u"A").SetAsInteger(21);
             c.Post();
         },
         "modify 2",
         {"Execute " + tag +
          "UPDATE dbo.Hotel SET A=:A,B=:B WHERE Id=:OLD_Id {A=21, B=q, OLD_Id=2}"}},
        {"edit back to the original value: nothing to send",
         [](TBasicClient& c) {
             SetB(c, 2, u"q");
             // Editing row 2's B back to "y" keeps a modify entry in the change log, but no column
             // differs from the value that was read, so the apply sends nothing.
             SetB(c, 2, u"y");
         },
         "modify 2",
         {}},
        {"insert",
         [](TBasicClient& c) {
             c.Append();
             c.FieldByName(u"A").SetAsInteger(5);
             c.Post();
         },
         "insert -1",
         {"Execute " + tag + "INSERT INTO dbo.Hotel (A) VALUES (:A) {A=5}", identity}},
        {"insert, then edit it: one insert of the last values",
         [](TBasicClient& c) {
             c.Append();
             c.FieldByName(u"A").SetAsInteger(5);
             c.Post();
             // Edit and Post on the appended row fold into its pending insert, which is sent once
             // with both A=5 and B=n.
             c.Edit();
             c.FieldByName(u"B").SetAsString(u"n");
             c.Post();
         },
         "insert -1",
         {"Execute " + tag + "INSERT INTO dbo.Hotel (A,B) VALUES (:A,:B) {A=5, B=n}", identity}},
        {"insert, then delete it: nothing",
         [](TBasicClient& c) {
             c.Append();
             c.FieldByName(u"A").SetAsInteger(5);
             c.Post();
             // Deleting a row that was inserted and not yet applied removes its entry altogether,
             // so nothing is logged and nothing is sent.
             c.Delete();
         },
         "",
         {}},
        {"delete",
         [](TBasicClient& c) {
             Go(c, 3);
             c.Delete();
         },
         "delete 3",
         {"Execute " + tag + "DELETE FROM dbo.Hotel WHERE Id=:OLD_Id {OLD_Id=3}"}},
        {"edit, then delete: the delete by the original key",
         [](TBasicClient& c) {
             SetB(c, 1, u"q");
             Go(c, 1);
             // The delete replaces the pending modify of row 1, and it finds the row by its
             // original key.
             c.Delete();
         },
         "delete 1",
         {"Execute " + tag + "DELETE FROM dbo.Hotel WHERE Id=:OLD_Id {OLD_Id=1}"}},
        {"cancelled edit",
         [](TBasicClient& c) {
             Go(c, 2);
             c.Edit();
             c.FieldByName(u"B").SetAsString(u"q");
             // Cancel before Post leaves no pending change.
             c.Cancel();
         },
         "",
         {}},
        {"undo of the last change",
         [](TBasicClient& c) {
             SetB(c, 1, u"p");
             SetB(c, 2, u"q");
             // Undoes only row 2's modify and puts its B back to the original "y"; row 1's change
             // stays pending.
             EXPECT_TRUE(c.UndoLastChange(true));
             EXPECT_EQ(c.FieldByName(u"B").AsString(), u"y");
         },
         "modify 1",
         {"Execute " + tag + "UPDATE dbo.Hotel SET B=:B WHERE Id=:OLD_Id {B=p, OLD_Id=1}"}},
        {"undo of a delete",
         [](TBasicClient& c) {
             Go(c, 3);
             c.Delete();
             // Undoing the delete brings row 3 back, so the count is 3 again and no change
             // remains.
             EXPECT_TRUE(c.UndoLastChange(true));
             EXPECT_EQ(c.RecordCount(), 3);
         },
         "",
         {}},
        {"revert of a record",
         [](TBasicClient& c) {
             SetB(c, 1, u"p");
             SetB(c, 2, u"q");
             // Reverts the current record, which is row 2 because it was the last one edited, and
             // leaves row 1's change pending.
             c.RevertRecord();
         },
         "modify 1",
         {"Execute " + tag + "UPDATE dbo.Hotel SET B=:B WHERE Id=:OLD_Id {B=p, OLD_Id=1}"}},
        {"locate without regard to case",
         [](TBasicClient& c) {
             // "Z" finds row 3, whose B is "z", only because loCaseInsensitive is passed.
             ASSERT_TRUE(c.Locate(u"B", {Variant(u"Z")}, loCaseInsensitive));
             c.Edit();
             c.FieldByName(u"A").SetAsInteger(31);
             c.Post();
         },
         "modify 3",
         {"Execute " + tag + "UPDATE dbo.Hotel SET A=:A WHERE Id=:OLD_Id {A=31, OLD_Id=3}"}},
        {"filter: the row an edit moves out of it is still sent",
         [](TBasicClient& c) {
             // The filter shows rows 2 and 3. Setting row 2's A to 5 takes it out of view and
             // leaves one row; First then lands on row 3, and deleting it empties the view. Both
             // changes are still applied.
             c.SetFilter(u"A > 15 AND NOT (B = 'q')");
             c.SetFiltered(true);
             ASSERT_EQ(c.RecordCount(), 2);
             c.First();
             c.Edit();
             c.FieldByName(u"A").SetAsInteger(5);
             c.Post();
             ASSERT_EQ(c.RecordCount(), 1);
             c.First();
             c.Delete();
             ASSERT_TRUE(c.IsEmpty());
         },
         "modify 2; delete 3",
         {"Execute " + tag + "UPDATE dbo.Hotel SET A=:A WHERE Id=:OLD_Id {A=5, OLD_Id=2}",
          "Execute " + tag + "DELETE FROM dbo.Hotel WHERE Id=:OLD_Id {OLD_Id=3}"}},
        {"filter: hidden rows keep their changes",
         [](TBasicClient& c) {
             // Row 1 is edited before the filter hides it, and its change is still sent along with
             // row 3's.
             SetB(c, 1, u"p");
             c.SetFilter(u"Id <> 1");
             c.SetFiltered(true);
             Go(c, 3);
             c.Edit();
             c.FieldByName(u"B").SetAsString(u"r");
             c.Post();
         },
         "modify 1; modify 3",
         {"Execute " + tag + "UPDATE dbo.Hotel SET B=:B WHERE Id=:OLD_Id {B=p, OLD_Id=1}",
          "Execute " + tag + "UPDATE dbo.Hotel SET B=:B WHERE Id=:OLD_Id {B=r, OLD_Id=3}"}},
        {"bookmark across an insert and a delete",
         [](TBasicClient& c) {
             Go(c, 2);
             // The bookmark taken on row 2 still finds that row after a row is inserted before it
             // and row 1 is deleted. The change log lists the changes in the order they were made.
             const TBookmark mark = c.GetBookmark();
             c.First();
             c.Insert();
             c.FieldByName(u"A").SetAsInteger(7);
             c.Post();
             Go(c, 1);
             c.Delete();
             c.GotoBookmark(mark);
             c.Edit();
             c.FieldByName(u"A").SetAsInteger(22);
             c.Post();
         },
         "insert -1; delete 1; modify 2",
         {"Execute " + tag + "INSERT INTO dbo.Hotel (A) VALUES (:A) {A=7}", identity,
          "Execute " + tag + "DELETE FROM dbo.Hotel WHERE Id=:OLD_Id {OLD_Id=1}",
          "Execute " + tag + "UPDATE dbo.Hotel SET A=:A WHERE Id=:OLD_Id {A=22, OLD_Id=2}"}},
    };
    for (const auto& c : cases) {
        TExtQuery q(State);
        auto def = HotelDef();
        q.SetTableDef(def.get());
        TBasicClient& client = q.Client();
        q.Open();
        c.Edits(client);
        EXPECT_EQ(ChangeLogText(client), c.ChangeLog) << c.Label;
        // Drops the calls made while opening the query, so only the apply's calls are examined.
        Hotel.Recording().ClearCalls();
        EXPECT_EQ(client.ApplyUpdates(0), 0) << c.Label;
        std::vector<std::string> sent;
        for (const TDbRecordedCall& call : Hotel.Recording().Calls()) {
            const std::string line = ToUtf8(call.Line());
            // The @@trancount liveness checks are left out. Only Execute and Query calls are kept,
            // and the substr cuts off the leading "1:" part of each recorded line.
            if (line.find("@@trancount") == std::string::npos &&
                (call.Kind == TDbCallKind::Execute || call.Kind == TDbCallKind::Query))
                sent.push_back(line.substr(line.find(' ') + 1));
        }
        EXPECT_EQ(sent, c.Statements) << c.Label;
        EXPECT_FALSE(client.UpdatesPending()) << c.Label;
        // After a plain insert, the last row carries the 41 that the recording driver answered for
        // @@Identity.
        if (c.ChangeLog == std::string("insert -1")) {
            // The row carries the key the server gave it.
            client.Last();
            EXPECT_EQ(client.FieldByName(u"Id").AsInteger(), 41) << c.Label;
        }
    }
}

} // namespace
} // namespace tesvora
