/*
 * Exercises TClientDataSet as an in-memory table whose edits are kept in a change log that can be
 * listed, undone, reverted, merged or settled one change at a time. Small helpers turn the dataset
 * into comparable text. MakeGuests loads three fixed rows, Rows prints the visible rows with the
 * cursor marked, and Log prints the pending changes. RunOp interprets a short operation language,
 * so one table-driven test can replay many sequences. The other tests cover settling an apply,
 * column masks, large logs, filters, Locate, indexes and unique keys, nested detail datasets bound
 * to a master field, and Refresh.
 */
#include "dataset/ClientDataSet.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <tuple>

#include "ErrorText.h"

namespace tesvora {
namespace {

// Three guests: Id, Name, Hotel.
void MakeGuests(TClientDataSet& cds) {
    // The column order Id, Name, Hotel is also the value index order used by OldValues, NewValues,
    // Changed and the masks below.
    cds.FieldDefs().Add(u"Id", ftInteger);
    cds.FieldDefs().Add(u"Name", ftString, 20);
    cds.FieldDefs().Add(u"Hotel", ftInteger);
    // The row source is called on Open, and each call of add is one row. The third guest's Hotel
    // is Null so that Null matching and Null sort positions can be checked.
    cds.SetRowSource([](TFieldDefs&, const std::function<void(std::vector<Variant>)>& add) {
        add({Variant(int32_t{1}), Variant(u"Ann"), Variant(int32_t{12})});
        add({Variant(int32_t{2}), Variant(u"bob"), Variant(int32_t{7})});
        add({Variant(int32_t{3}), Variant(u"Cid"), Variant::Null()});
    });
    cds.Open();
}

std::string Text(const Variant& v) {
    // Null and empty values print as "~", so they stay distinct from a real text.
    return v.IsNullOrEmpty() ? "~" : ToUtf8(v.AsString());
}

// The visible rows in order as "Id:Name:Hotel|..." with the current one
// marked by '*', the cursor left where it was.
std::string Rows(TClientDataSet& cds) {
    std::string out;
    // Taken before the walk so the cursor can be put back; each row's bookmark is compared with it
    // to place the '*'.
    const TBookmark here = cds.GetBookmark();
    cds.DisableControls();
    for (cds.First(); !cds.Eof(); cds.Next()) {
        if (!out.empty())
            out += "|";
        if (cds.GetBookmark() == here)
            out += "*";
        for (int i = 0; i < cds.FieldCount(); ++i)
            out += (i ? ":" : "") + Text(cds.Fields(i).Value());
    }
    cds.EnableControls();
    // Only a non-zero bookmark is restored; a zero one leaves the cursor where the walk ended.
    if (here != 0)
        cds.GotoBookmark(here);
    return out;
}

// The pending changes as "ins(4:Dan:~) mod(2:bob:7>2:Bo:7) del(3:Cid:~)".
std::string Log(const TClientDataSet& cds) {
    auto row = [](const std::vector<Variant>& values) {
        std::string out;
        for (size_t i = 0; i < values.size(); ++i)
            out += (i ? ":" : "") + Text(values[i]);
        return out;
    };
    std::string out;
    for (const TPendingChange& change : cds.PendingChanges()) {
        if (!out.empty())
            out += " ";
        // Inserts show only new values, deletes only old ones, and modifies both; editing bob's
        // Name to Bo prints "mod(2:bob:7>2:Bo:7)".
        switch (change.Kind) {
        case ukInsert:
            out += "ins(" + row(change.NewValues) + ")";
            break;
        case ukModify:
            out += "mod(" + row(change.OldValues) + ">" + row(change.NewValues) + ")";
            break;
        case ukDelete:
            out += "del(" + row(change.OldValues) + ")";
            break;
        }
    }
    // "-" stands for an empty log, so an empty expectation is still visible in the case tables.
    return out.empty() ? "-" : out;
}

// Sets "Field=value,Field=value" on the record being edited; "~" is Null.
void SetValues(TClientDataSet& cds, const std::string& assignments) {
    std::stringstream list(assignments);
    std::string item;
    // Items are split on commas with no escaping, so values used by the cases never contain a
    // comma.
    while (std::getline(list, item, ',')) {
        const size_t eq = item.find('=');
        TField& field = cds.FieldByName(FromUtf8(item.substr(0, eq)));
        const std::string value = item.substr(eq + 1);
        if (value == "~")
            field.Clear();
        else
            field.SetAsString(FromUtf8(value));
    }
}

// Runs one operation of a sequence, e.g. "go 2", "edit Name=Bo", "insert
// Id=4,Name=Dan", "delete", "undo", "revert", "cancel", "mark", "back",
// "filter Hotel=12", "unfilter", "locate Name=bob", "index Name".
void RunOp(TClientDataSet& cds, const std::string& op, TBookmark& mark) {
    // The verb is the text before the first space and the argument is the rest, possibly empty:
    // "insert Id=4,Name=Dan" gives "insert" and "Id=4,Name=Dan".
    const size_t space = op.find(' ');
    const std::string verb = op.substr(0, space);
    const std::string arg = space == std::string::npos ? "" : op.substr(space + 1);
    if (verb == "go")
        cds.SetRecNo(std::stoi(arg));
    else if (verb == "edit" || verb == "insert" || verb == "append" || verb == "typed") {
        // "typed" sets values in edit state without posting, so a following cancel or revert meets
        // a record still being edited.
        if (verb == "edit" || verb == "typed")
            cds.Edit();
        else if (verb == "insert")
            cds.Insert();
        else
            cds.Append();
        SetValues(cds, arg);
        if (verb != "typed")
            cds.Post();
    } else if (verb == "cancel")
        cds.Cancel();
    else if (verb == "delete")
        cds.Delete();
    else if (verb == "undo")
        cds.UndoLastChange(true);
    else if (verb == "revert")
        cds.RevertRecord();
    else if (verb == "revertid") {
        // The pending change of the row with this Id, deleted rows included.
        const int32_t wanted = std::stoi(arg);
        // Every pending change whose Id column matches is reverted. A delete is matched through
        // its old values, because it carries no new ones.
        for (const TPendingChange& change : cds.PendingChanges()) {
            const auto& values = change.Kind == ukDelete ? change.OldValues : change.NewValues;
            if (values[0].AsInteger() == wanted)
                cds.RevertChange(change.Id);
        }
    } else if (verb == "cancelupdates")
        cds.CancelUpdates();
    else if (verb == "merge")
        cds.MergeChangeLog();
    else if (verb == "mark")
        mark = cds.GetBookmark();
    else if (verb == "back")
        cds.GotoBookmark(mark);
    else if (verb == "filter") {
        // The filter text is set first, so a text SetFilter refuses raises before Filtered is
        // switched on.
        cds.SetFilter(FromUtf8(arg));
        cds.SetFiltered(true);
    } else if (verb == "unfilter")
        cds.SetFiltered(false);
    else if (verb == "locate") {
        const size_t eq = arg.find('=');
        // An assertion failing inside this void helper only returns from RunOp. The failure is
        // recorded and the case loop goes on with the next operation.
        ASSERT_TRUE(
            cds.Locate(FromUtf8(arg.substr(0, eq)), {Variant(FromUtf8(arg.substr(eq + 1)))}))
            << op;
    } else if (verb == "index")
        cds.SetIndexFieldNames(FromUtf8(arg));
    else
        FAIL() << "unknown operation " << op;
}

// One replayed sequence: the operations, then the expected Rows text, the expected Log text and
// the expected change count.
struct TSequenceCase {
    const char* Label;
    std::vector<std::string> Ops;
    const char* Rows;
    const char* Log;
    int ChangeCount;
};

TEST(ClientDataSet, OperationSequencesLeaveTheExpectedChangeLog) {
    // Undo follows the log, not the cursor. In "undo the only edit clears the change" the cursor
    // is on row 1 when undo runs, yet row 2's edit is taken back and row 2 becomes current. An
    // insert lands before the current row, and an append lands at the end.
    const TSequenceCase cases[] = {
        {"nothing", {}, "*1:Ann:12|2:bob:7|3:Cid:~", "-", 0},
        {"edit keeps the original",
         {"go 2", "edit Name=Bo"},
         "1:Ann:12|*2:Bo:7|3:Cid:~",
         "mod(2:bob:7>2:Bo:7)",
         1},
        {"two edits of a row are one change",
         {"go 2", "edit Name=Bo", "edit Hotel=9"},
         "1:Ann:12|*2:Bo:9|3:Cid:~",
         "mod(2:bob:7>2:Bo:9)",
         1},
        {"an edit without a new value logs nothing",
         {"go 2", "edit Name=bob"},
         "1:Ann:12|*2:bob:7|3:Cid:~",
         "-",
         0},
        {"cancelled edit", {"go 2", "typed Name=X", "cancel"}, "1:Ann:12|*2:bob:7|3:Cid:~", "-", 0},
        {"insert goes before the current row",
         {"go 2", "insert Id=4,Name=Dan"},
         "1:Ann:12|*4:Dan:~|2:bob:7|3:Cid:~",
         "ins(4:Dan:~)",
         1},
        {"append, then edit the new row: still one insert",
         {"append Id=4,Name=Dan", "edit Hotel=12"},
         "1:Ann:12|2:bob:7|3:Cid:~|*4:Dan:12",
         "ins(4:Dan:12)",
         1},
        {"delete keeps the original values",
         {"go 2", "edit Name=Bo", "delete"},
         "1:Ann:12|*3:Cid:~",
         "del(2:bob:7)",
         1},
        {"inserted then deleted leaves nothing",
         {"append Id=4", "delete"},
         "1:Ann:12|2:bob:7|*3:Cid:~",
         "-",
         0},
        {"changes are listed in the order rows were first changed",
         {"go 3", "delete", "go 1", "edit Name=An", "append Id=5"},
         "1:An:12|2:bob:7|*5:~:~",
         "del(3:Cid:~) mod(1:Ann:12>1:An:12) ins(5:~:~)",
         3},
        {"undo an edit goes one step back",
         {"go 2", "edit Name=Bo", "edit Name=Bob", "undo"},
         "1:Ann:12|*2:Bo:7|3:Cid:~",
         "mod(2:bob:7>2:Bo:7)",
         1},
        {"undo the only edit clears the change",
         {"go 2", "edit Name=Bo", "go 1", "undo"},
         "1:Ann:12|*2:bob:7|3:Cid:~",
         "-",
         0},
        {"undo a delete brings the row back in its place",
         {"go 2", "delete", "undo"},
         "1:Ann:12|*2:bob:7|3:Cid:~",
         "-",
         0},
        {"undo the delete of an inserted row makes it an insert again",
         {"go 2", "insert Id=4", "delete", "undo"},
         "1:Ann:12|*4:~:~|2:bob:7|3:Cid:~",
         "ins(4:~:~)",
         1},
        {"undo an insert removes the row",
         {"go 2", "insert Id=4", "undo"},
         "1:Ann:12|*2:bob:7|3:Cid:~",
         "-",
         0},
        {"revert a modified row",
         {"go 1", "edit Name=A", "edit Hotel=1", "go 2", "edit Name=B", "go 1", "revert"},
         "*1:Ann:12|2:B:7|3:Cid:~",
         "mod(2:bob:7>2:B:7)",
         1},
        {"revert an inserted row", {"append Id=4", "revert"}, "1:Ann:12|2:bob:7|*3:Cid:~", "-", 0},
        {"revert while editing a modified row gives it its original values",
         {"go 2", "edit Name=Bo", "typed Hotel=9", "revert"},
         "1:Ann:12|*2:bob:7|3:Cid:~",
         "-",
         0},
        {"revert an edited, then deleted row: the original values come back",
         {"go 2", "edit Name=Bo", "delete", "revertid 2"},
         "1:Ann:12|2:bob:7|*3:Cid:~",
         "-",
         0},
        {"undo keeps the order in which rows were first changed",
         {"go 2", "insert Id=4", "go 1", "edit Name=An", "go 2", "delete", "undo"},
         "1:An:12|*4:~:~|2:bob:7|3:Cid:~",
         "ins(4:~:~) mod(1:Ann:12>1:An:12)",
         2},
        {"cancel updates restores every row",
         {"go 1", "edit Name=A", "go 2", "delete", "append Id=9", "go 1", "insert Id=8",
          "cancelupdates"},
         "*1:Ann:12|2:bob:7|3:Cid:~",
         "-",
         0},
        {"merge accepts the changes as originals",
         {"go 2", "edit Name=Bo", "merge", "edit Name=Bob"},
         "1:Ann:12|*2:Bob:7|3:Cid:~",
         "mod(2:Bo:7>2:Bob:7)",
         1},
        {"an edit under a filter",
         {"filter Hotel=12", "edit Name=A"},
         "*1:A:12",
         "mod(1:Ann:12>1:A:12)",
         1},
        {"a row inserted outside the filter is kept",
         {"filter Hotel=12", "append Id=4,Hotel=7", "unfilter"},
         "*1:Ann:12|2:bob:7|3:Cid:~|4:~:7",
         "ins(4:~:7)",
         1},
        {"undo a delete made under a filter",
         {"filter Hotel IS NULL", "delete", "unfilter", "undo"},
         "1:Ann:12|2:bob:7|*3:Cid:~",
         "-",
         0},
        {"a filter finds the text an edit made longer",
         {"filter Name='bob'", "edit Name=Bobby-Lee", "filter Name='Bobby-Lee'"},
         "*2:Bobby-Lee:7",
         "mod(2:bob:7>2:Bobby-Lee:7)",
         1},
        {"locate, then edit the row found",
         {"locate Name=bob", "edit Hotel=8"},
         "1:Ann:12|*2:bob:8|3:Cid:~",
         "mod(2:bob:7>2:bob:8)",
         1},
        {"bookmark survives an index change and inserts",
         {"go 2", "mark", "index Name", "insert Id=5,Name=Al", "append Id=6,Name=Zed", "back"},
         "5:Al:~|1:Ann:12|3:Cid:~|6:Zed:~|*2:bob:7",
         "ins(5:Al:~) ins(6:Zed:~)",
         2},
        {"bookmark survives inserts and deletes before it",
         {"go 3", "mark", "go 1", "insert Id=0", "go 3", "delete", "go 1", "delete", "back"},
         "1:Ann:12|*3:Cid:~",
         "del(2:bob:7)",
         1},
    };
    // Each case starts from a fresh dataset and a zero mark, so no state passes from one sequence
    // to the next.
    for (const auto& c : cases) {
        TClientDataSet cds;
        MakeGuests(cds);
        TBookmark mark = 0;
        for (const std::string& op : c.Ops)
            RunOp(cds, op, mark);
        // The label in each message tells which sequence failed, since all of them run inside one
        // test.
        EXPECT_EQ(Rows(cds), c.Rows) << c.Label;
        EXPECT_EQ(Log(cds), c.Log) << c.Label;
        EXPECT_EQ(cds.ChangeCount(), c.ChangeCount) << c.Label;
    }
}

TEST(ClientDataSet, ApplyInterfaceSettlesOrKeepsEachChange) {
    TClientDataSet cds;
    MakeGuests(cds);
    cds.Append();
    cds.FieldByName(u"Id").SetAsInteger(-1); // a temporary key until the server gives one
    cds.FieldByName(u"Name").SetAsString(u"Dan");
    cds.Post();
    // Row 1 is edited and row 2 deleted after the append, giving one change of each kind in the
    // order insert, modify, delete.
    cds.SetRecNo(1);
    cds.Edit();
    cds.FieldByName(u"Name").SetAsString(u"Anna");
    cds.Post();
    cds.SetRecNo(2);
    cds.Delete();

    std::vector<TPendingChange> changes = cds.PendingChanges();
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].Kind, ukInsert);
    EXPECT_TRUE(changes[0].Changed(1));
    EXPECT_FALSE(changes[0].Changed(2)); // Null stays unwritten
    EXPECT_EQ(changes[1].Kind, ukModify);
    // The modify wrote only Name, so Id (column 0) is unchanged and column 1 is marked.
    EXPECT_FALSE(changes[1].Changed(0));
    EXPECT_TRUE(changes[1].Changed(1));
    EXPECT_EQ(changes[2].Kind, ukDelete);

    // ValueIndex maps a field to its position in OldValues and NewValues; Id comes first.
    const int id = cds.ValueIndex(cds.FieldByName(u"Id"));
    EXPECT_EQ(id, 0);
    // A value index outside the columns is the dataset's error; nothing is
    // written or settled.
    for (const int outside : {-1, 3}) {
        std::string error = "<no error>";
        try {
            // The first pair is valid, yet the whole call is refused: the insert keeps its key -1,
            // as the Log check below shows.
            cds.MarkApplied(changes[0].Id, {{id, Variant(int32_t{40})}, {outside, Variant()}});
        } catch (const EDatabaseError& e) {
            error = ToUtf8(e.Message());
        } catch (const std::exception& e) {
            error = std::string("not a dataset error: ") + e.what();
        }
        EXPECT_EQ(error, "No column at value index " + std::to_string(outside));
    }
    EXPECT_EQ(Log(cds), "ins(-1:Dan:~) mod(1:Ann:12>1:Anna:12) del(2:bob:7)");
    // Applying with values writes the server's key 40 into the inserted row without logging a
    // change.
    cds.MarkApplied(changes[0].Id, {{id, Variant(int32_t{40})}});
    // A failed change stays pending with the error text attached, and it keeps its place in the
    // log.
    cds.MarkFailed(changes[1].Id, u"conflict");
    cds.MarkApplied(changes[2].Id);
    EXPECT_EQ(Log(cds), "mod(1:Ann:12>1:Anna:12)");
    EXPECT_EQ(cds.PendingChanges()[0].Error, u"conflict");
    EXPECT_EQ(Rows(cds), "1:Anna:12|*3:Cid:~|40:Dan:~"); // the server's key, nothing logged
    EXPECT_EQ(cds.ChangeCount(), 1);
    // Settling an already settled change is an error naming that change's id.
    EXPECT_EQ(ErrorOf([&] { cds.MarkApplied(changes[2].Id); }),
              "No pending change for record " + std::to_string(changes[2].Id));
    // An applied deletion can no longer be undone; the failed edit can.
    EXPECT_TRUE(cds.UndoLastChange());
    // Only the failed edit can still be undone. The applied insert and delete are out of reach, so
    // the second undo answers false.
    EXPECT_FALSE(cds.UndoLastChange());
    // The undo gave Ann back her name and made her row current, while Dan keeps the key 40.
    EXPECT_EQ(Rows(cds), "*1:Ann:12|3:Cid:~|40:Dan:~");
}

// The log tells an apply which columns may have changed since the row was
// read: every column any edit touched (also when a later edit set it back),
// none that no edit touched. After a merge the next edits start afresh,
// with the applied values as their originals.
TEST(ClientDataSet, PendingEditsNameTheColumnsTheyMayHaveChanged) {
    TClientDataSet cds;
    MakeGuests(cds);
    auto edit = [&cds](int recNo, const char16_t* field, const Variant& value) {
        cds.SetRecNo(recNo);
        cds.Edit();
        cds.FieldByName(field).SetValue(value);
        cds.Post();
    };
    // Changed is a bit mask by value index (bit 0 Id, bit 1 Name, bit 2 Hotel); "& 7" keeps the
    // bits of the three columns.
    auto masks = [&cds] {
        std::string out;
        cds.ForEachPendingChange([&out](const TClientDataSet::TPendingChangeView& view) {
            out += (out.empty() ? "" : " ") + std::to_string(view.Changed & 7);
        });
        return out;
    };
    edit(1, u"Name", Variant(u"Anna"));
    edit(1, u"Hotel", Variant(int32_t{13}));
    edit(2, u"Hotel", Variant(int32_t{8}));
    edit(2, u"Hotel", Variant(int32_t{7})); // back to what was read
    edit(3, u"Name", Variant(u"Cid"));      // no change: nothing logged
    // Row 1 touched Name and Hotel, so 2 + 4 = 6. Row 2 touched only Hotel, so 4, even though the
    // value went back to 7. Row 3 logged nothing.
    EXPECT_EQ(masks(), "6 4");
    EXPECT_EQ(Log(cds), "mod(1:Ann:12>1:Anna:13) mod(2:bob:7>2:bob:7)");

    // The merge accepts the current values as originals and empties the log, so the masks start
    // afresh.
    cds.MergeChangeLog();
    edit(2, u"Name", Variant(u"Bob"));
    edit(1, u"Id", Variant(int32_t{10}));
    // Row 2 now changed only Name (2) and row 1 only Id (1), listed in the order the rows were
    // first changed after the merge.
    EXPECT_EQ(masks(), "2 1");
    EXPECT_EQ(Log(cds), "mod(2:bob:7>2:Bob:7) mod(1:Anna:13>10:Anna:13)");
    // The two undos take back both edits made after the merge, ending on row 2; the merged values
    // Anna and 13 stay.
    EXPECT_TRUE(cds.UndoLastChange());
    EXPECT_TRUE(cds.UndoLastChange());
    EXPECT_EQ(Rows(cds), "1:Anna:13|*2:bob:7|3:Cid:~");
    EXPECT_EQ(cds.ChangeCount(), 0);
}

// Enough rows that the log's id table grows, removes from the middle of
// its runs and compacts its list: the order, the values and undo stay right.
TEST(ClientDataSet, ManyChangesKeepOrderValuesAndUndoThroughSettling) {
    constexpr int kRows = 1000;
    TClientDataSet cds;
    cds.FieldDefs().Add(u"Id", ftInteger);
    cds.FieldDefs().Add(u"Amount", ftInteger);
    cds.SetRowSource([](TFieldDefs&, const std::function<void(std::vector<Variant>)>& add) {
        for (int32_t i = 1; i <= kRows; ++i)
            add({Variant(i), Variant(int32_t{0})});
    });
    cds.Open();
    // Backwards, so that the order of first change is not storage order.
    for (cds.Last(); !cds.Bof(); cds.Prior()) {
        cds.Edit();
        // Row i gets Amount i * 10, so row 1000 gets 10000; rows are visited from 1000 down to 1.
        cds.FieldByName(u"Amount").SetAsInteger(cds.FieldByName(u"Id").AsInteger() * 10);
        cds.Post();
    }
    // A second edit of row 1000 keeps its place and its original value.
    cds.First();
    // First is row 1, the row changed last. Its second edit replaces the new value with 7, but the
    // change stays at the end of the log with original 0.
    cds.Edit();
    cds.FieldByName(u"Amount").SetAsInteger(7);
    cds.Post();
    std::vector<TPendingChange> changes = cds.PendingChanges();
    ASSERT_EQ(changes.size(), size_t(kRows));
    for (size_t i = 0; i < changes.size(); ++i) {
        // Change i belongs to row 1000 - i, because the log lists rows in the order they were
        // first changed.
        const int32_t id = kRows - static_cast<int32_t>(i);
        ASSERT_EQ(changes[i].OldValues[0].AsInteger(), id) << i;
        ASSERT_EQ(changes[i].OldValues[1].AsInteger(), 0) << i;
        ASSERT_EQ(changes[i].NewValues[1].AsInteger(), id == 1 ? 7 : id * 10) << i;
    }
    // Two changes of three applied, one failed: the rest stays in order.
    for (size_t i = 0; i < changes.size(); ++i)
        if (i % 3 != 2)
            cds.MarkApplied(changes[i].Id);
        else if (i % 6 == 5)
            cds.MarkFailed(changes[i].Id, u"conflict");
    // At each position, i % 3 of 0 or 1 is applied and 2 stays pending. A pending change is failed
    // when i % 6 is 5 and left untouched otherwise: changes 2 and 8 stay without error, 5 and 11
    // with "conflict".
    const std::vector<TPendingChange> left = cds.PendingChanges();
    // The positions 2, 5, ..., 998 remain, which is 333 changes, equal to kRows / 3 by integer
    // division.
    ASSERT_EQ(cds.ChangeCount(), kRows / 3);
    ASSERT_EQ(left.size(), size_t(kRows / 3));
    for (size_t k = 0; k < left.size(); ++k) {
        // The k-th remaining change must be the original change 3k + 2, so settling kept the order
        // of what is left.
        const size_t i = 3 * k + 2;
        ASSERT_EQ(left[k].Id, changes[i].Id) << k;
        ASSERT_EQ(left[k].Error, i % 6 == 5 ? u"conflict" : u"") << k;
    }
    // Undo gives the pending rows their original values back; applied rows
    // keep theirs.
    cds.CancelUpdates();
    EXPECT_EQ(cds.ChangeCount(), 0);
    int32_t sum = 0;
    for (cds.First(); !cds.Eof(); cds.Next())
        sum += cds.FieldByName(u"Amount").AsInteger();
    int32_t expected = 0;
    // Applied rows keep their new Amount; pending rows return to 0 after CancelUpdates and add
    // nothing to the sum.
    for (size_t i = 0; i < changes.size(); ++i)
        if (i % 3 != 2)
            expected += changes[i].NewValues[1].AsInteger();
    EXPECT_EQ(sum, expected);
}

// A partly failed apply of every kind of change: the applied ones are gone
// for good (undo no longer reaches them), the failed ones stay pending in
// their order and undo step by step back to the rows as loaded, and a row
// edited again after its change was applied logs afresh.
TEST(ClientDataSet, SettlingPartOfTheChangesLeavesTheOthersUndoable) {
    constexpr int kRows = 400; // enough settled steps to compact the history
    TClientDataSet cds;
    cds.FieldDefs().Add(u"Id", ftInteger);
    cds.FieldDefs().Add(u"Amount", ftInteger);
    cds.SetRowSource([](TFieldDefs&, const std::function<void(std::vector<Variant>)>& add) {
        for (int32_t i = 1; i <= kRows; ++i)
            add({Variant(i), Variant(i)});
    });
    cds.Open();
    // Row i: deleted (i % 4 == 0), edited once (1), edited twice (2) or
    // left alone (3); then inserts, one of them deleted again.
    std::map<int32_t, int32_t> expected; // Id -> Amount after the apply
    for (int32_t i = 1; i <= kRows; ++i) {
        ASSERT_TRUE(cds.Locate(u"Id", {Variant(i)}));
        // The number of edits is i % 4, except that remainder 3 gets none. Row 6 is edited twice,
        // to 600 and then to 601; multiples of 4 get no edit and are then deleted.
        for (int times = 0; times < (i % 4 == 3 ? 0 : i % 4); ++times) {
            cds.Edit();
            cds.FieldByName(u"Amount").SetAsInteger(i * 100 + times);
            cds.Post();
        }
        if (i % 4 == 0)
            cds.Delete();
    }
    // Six inserts with Ids 401 to 406. 403 is deleted right after its post, which cancels its
    // insert, so five inserts stay logged.
    for (int32_t i = kRows + 1; i <= kRows + 6; ++i) {
        cds.Append();
        cds.FieldByName(u"Id").SetAsInteger(i);
        cds.FieldByName(u"Amount").SetAsInteger(i);
        cds.Post();
        if (i == kRows + 3)
            cds.Delete();
    }
    const std::vector<TPendingChange> changes = cds.PendingChanges();
    // 100 deletes, 100 rows edited once and 100 edited twice give 300 changes, since each row logs
    // one modify however often it is edited. The five inserts make 305.
    ASSERT_EQ(changes.size(), size_t(kRows / 4 * 3 + 5));
    // Two changes of three applied; the rest failed.
    std::vector<TChangeId> failed;
    for (size_t k = 0; k < changes.size(); ++k) {
        const TPendingChange& change = changes[k];
        const auto& values = change.Kind == ukDelete ? change.OldValues : change.NewValues;
        const int32_t id = values[0].AsInteger();
        // Applied inserts and modifies keep their new values. Failed modifies and deletes are
        // expected back at their loaded Amount once undone, and a failed insert is expected to
        // vanish, so it gets no entry.
        if (k % 3 != 2) {
            cds.MarkApplied(change.Id);
            if (change.Kind != ukDelete)
                expected[id] = values[1].AsInteger();
        } else {
            cds.MarkFailed(change.Id, u"conflict");
            failed.push_back(change.Id);
            if (change.Kind != ukInsert)
                expected[id] = change.OldValues[1].AsInteger();
        }
    }
    // The untouched rows keep Amount equal to Id.
    for (int32_t i = 1; i <= kRows; ++i)
        if (i % 4 == 3)
            expected[i] = i;
    std::vector<TChangeId> pending;
    for (const TPendingChange& change : cds.PendingChanges())
        pending.push_back(change.Id);
    // Exactly the failed changes stay pending, in log order.
    EXPECT_EQ(pending, failed);
    // An applied row edited again: its values as applied are the originals.
    const int32_t again = changes[0].OldValues[0].AsInteger();
    ASSERT_TRUE(cds.Locate(u"Id", {Variant(again)}));
    cds.Edit();
    cds.FieldByName(u"Amount").SetAsInteger(-1);
    cds.Post();
    // The new edit's original is the applied Amount 100, not the loaded 1.
    EXPECT_EQ(cds.OldValue(cds.FieldByName(u"Amount")), Variant(expected[again]));
    // Undoing until false takes back the new edit and every failed change.
    while (cds.UndoLastChange(false)) {
    }
    EXPECT_EQ(cds.ChangeCount(), 0);
    std::map<int32_t, int32_t> rows;
    for (cds.First(); !cds.Eof(); cds.Next())
        rows[cds.FieldByName(u"Id").AsInteger()] = cds.FieldByName(u"Amount").AsInteger();
    // Comparing whole maps also checks that applied deletes and failed inserts left no row behind.
    EXPECT_EQ(rows, expected);
}

TEST(ClientDataSet, OldValueAndUpdateStatusOfTheCurrentRow) {
    TClientDataSet cds;
    MakeGuests(cds);
    TField& name = cds.FieldByName(u"Name");
    EXPECT_EQ(cds.UpdateStatus(), usUnmodified);
    cds.Edit();
    name.SetAsString(u"Anna");
    cds.Post();
    EXPECT_EQ(cds.UpdateStatus(), usModified);
    // OldValue reads the logged original of the current row.
    EXPECT_EQ(cds.OldValue(name), Variant(u"Ann"));
    cds.Append();
    EXPECT_EQ(cds.UpdateStatus(), usInserted);
    cds.FieldByName(u"Id").SetAsInteger(4);
    cds.Post();
    // An inserted row has no original, so OldValue is Null, and after posting the row is still
    // reported as inserted.
    EXPECT_TRUE(cds.OldValue(name).IsNull());
    EXPECT_EQ(cds.UpdateStatus(), usInserted);
}

TEST(ClientDataSet, WithoutLogChangesEditsAreNotLogged) {
    TClientDataSet cds;
    cds.FieldDefs().Add(u"Id", ftInteger);
    cds.CreateDataSet();
    // With logging off, the appended row is stored as if it had been loaded: no change is counted,
    // and a later delete logs its values as originals.
    cds.SetLogChanges(false);
    cds.Append();
    cds.Fields(0).SetAsInteger(1);
    cds.Post();
    cds.SetLogChanges(true);
    EXPECT_EQ(cds.ChangeCount(), 0);
    cds.Delete();
    EXPECT_EQ(Log(cds), "del(1)");
    // EmptyDataSet removes the rows and the log together.
    cds.EmptyDataSet();
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(cds.RecordCount(), 0);

    // A dataset made by CreateDataSet has no row source, so Refresh is refused.
    EXPECT_EQ(ErrorOf([&] { cds.Refresh(); }),
              "Missing data provider: an in-memory table cannot be refreshed");

    TClientDataSet none;
    EXPECT_EQ(ErrorOf([&] { none.CreateDataSet(); }),
              "Missing field definitions: cannot create the dataset");
}

TEST(ClientDataSet, FilterHidesRowsAndFollowsEdits) {
    TClientDataSet cds;
    MakeGuests(cds);
    cds.SetRecNo(3);
    cds.SetFilter(u"Hotel=12"); // not filtered yet: nothing changes
    EXPECT_EQ(Rows(cds), "1:Ann:12|2:bob:7|*3:Cid:~");
    cds.SetFiltered(true);
    // Row 3 does not pass, so the cursor lands on row 1, the only visible row.
    EXPECT_EQ(Rows(cds), "*1:Ann:12");
    EXPECT_EQ(cds.RecordCount(), 1);
    cds.Append();
    cds.FieldByName(u"Id").SetAsInteger(4);
    cds.FieldByName(u"Hotel").SetAsInteger(7);
    cds.Post(); // stored, but outside the filter
    EXPECT_EQ(Rows(cds), "*1:Ann:12");
    cds.SetFilter(u"Hotel=-666");
    // When no row passes, Eof and Bof are both true.
    EXPECT_TRUE(cds.IsEmpty());
    EXPECT_TRUE(cds.Eof() && cds.Bof());
    // Changing the text while filtering is on applies it at once; the Null Hotel passes only
    // through IS NULL.
    cds.SetFilter(u"Hotel<>12 OR Hotel IS NULL");
    EXPECT_EQ(Rows(cds), "*2:bob:7|3:Cid:~|4:~:7");
    cds.Edit();
    cds.FieldByName(u"Hotel").SetAsInteger(12);
    cds.Post(); // leaves the filter: the next row becomes current
    EXPECT_EQ(Rows(cds), "*3:Cid:~|4:~:7");
    // RecNo counts within the filtered view, so row 3 is now number 1.
    EXPECT_EQ(cds.RecNo(), 1);
    // The error names the text and a 1-based position: in "Hotel==" the second '=' is character 7.
    EXPECT_EQ(ErrorOf([&] { cds.SetFilter(u"Hotel=="); }),
              "Filter: 'Hotel==' at 7: field or value expected");
    EXPECT_EQ(cds.Filter(), u"Hotel<>12 OR Hotel IS NULL"); // the old filter stays
    EXPECT_EQ(Rows(cds), "*3:Cid:~|4:~:7");
    cds.SetFiltered(false);
    EXPECT_EQ(cds.RecordCount(), 4);
    // Refused while filtering is off as well, so switching it on still works.
    EXPECT_EQ(ErrorOf([&] { cds.SetFilter(u"Hotel=="); }),
              "Filter: 'Hotel==' at 7: field or value expected");
    EXPECT_EQ(cds.Filter(), u"Hotel<>12 OR Hotel IS NULL");
    cds.SetFiltered(true);
    EXPECT_EQ(Rows(cds), "*3:Cid:~|4:~:7");
    cds.SetFiltered(false);
    // Both the insert of row 4 and the edit of row 2 were logged, even though row 4 never passed
    // the filter.
    EXPECT_EQ(Log(cds), "ins(4:~:7) mod(2:bob:7>2:bob:12)");
    // A filter set while closed is parsed on open.
    cds.Close();
    // While closed, neither switching the filter on nor the unknown field raises; the error comes
    // from Open, and the dataset stays inactive.
    cds.SetFiltered(true);
    cds.SetFilter(u"Nope=1");
    EXPECT_EQ(ErrorOf([&] { cds.Open(); }), "Filter: 'Nope=1' at 1: field 'Nope' not found");
    EXPECT_FALSE(cds.Active());
    cds.SetFilter(u"Name='bob'");
    cds.Open();
    EXPECT_EQ(Rows(cds), "*2:bob:7");
}

struct TLocateCase {
    const char* Label;
    const char16_t* Index;
    const char16_t* Fields;
    std::vector<Variant> Values;
    // Flags such as loCaseInsensitive and loPartialKey; 0 means neither.
    TLocateOptions Options;
    int Id; // 0: not found
};

TEST(ClientDataSet, LocateFindsTheFirstMatchWithOrWithoutAnIndex) {
    // The cases pair searches with and without an active index. The index "Hotel;Name" searched by
    // "Name;Hotel" still finds Ann, and the text "12" matches the integer Hotel. An index on
    // another field, or with a different case rule, leads to a scan.
    const TLocateCase cases[] = {
        {"scan, one field", u"", u"Name", {Variant(u"bob")}, 0, 2},
        {"scan, exact case", u"", u"Name", {Variant(u"BOB")}, 0, 0},
        {"scan, any case", u"", u"Name", {Variant(u"BOB")}, loCaseInsensitive, 2},
        {"scan, leading part", u"", u"Name", {Variant(u"Ci")}, loPartialKey, 3},
        {"scan, two fields", u"", u"Name;Hotel", {Variant(u"Ann"), Variant(int32_t{12})}, 0, 1},
        {"scan, Null", u"", u"Hotel", {Variant::Null()}, 0, 3},
        {"index, one field", u"Name", u"Name", {Variant(u"Cid")}, 0, 3},
        {"index, missing", u"Name", u"Name", {Variant(u"Bo")}, 0, 0},
        {"index, leading part", u"Name", u"Name", {Variant(u"bo")}, loPartialKey, 2},
        {"index by two, keys swapped",
         u"Hotel;Name",
         u"Name;Hotel",
         {Variant(u"Ann"), Variant(u"12")},
         0,
         1},
        {"index on another field scans", u"Hotel", u"Name", {Variant(u"Cid")}, 0, 3},
        {"case-sensitive index, any case scans",
         u"Name",
         u"Name",
         {Variant(u"ANN")},
         loCaseInsensitive,
         1},
        {"index, Null key", u"Hotel", u"Hotel", {Variant::Null()}, 0, 3},
        {"value the field cannot hold", u"Hotel", u"Hotel", {Variant(u"x")}, 0, 0},
    };
    for (const auto& c : cases) {
        TClientDataSet cds;
        MakeGuests(cds);
        cds.SetIndexFieldNames(c.Index);
        // The second search of unchanged rows reads the column snapshot.
        for (const char* pass : {"first search", "repeated search"}) {
            // Each search starts from the last row, so a hit on rows 1 or 2 shows that Locate does
            // not begin at the cursor.
            cds.Last();
            const bool found = cds.Locate(c.Fields, c.Values, c.Options);
            EXPECT_EQ(found, c.Id != 0) << c.Label << ", " << pass;
            if (found)
                EXPECT_EQ(cds.FieldByName(u"Id").AsInteger(), c.Id) << c.Label << ", " << pass;
        }
    }
}

TEST(ClientDataSet, LocateOverACaseInsensitiveIndexStillHonoursCase) {
    TClientDataSet cds;
    MakeGuests(cds);
    cds.AddIndex(u"ByName", u"Name", ixCaseInsensitive);
    cds.SetIndexName(u"ByName");
    cds.Append();
    cds.FieldByName(u"Id").SetAsInteger(4);
    cds.FieldByName(u"Name").SetAsString(u"Bob");
    cds.Post();
    // The case-insensitive index puts "bob" and "Bob" side by side, with the new row after the
    // loaded one.
    EXPECT_EQ(Rows(cds), "1:Ann:12|2:bob:7|*4:Bob:~|3:Cid:~");
    // An exact-case search still picks "Bob", not the first key that is equal under the index's
    // case rule.
    EXPECT_TRUE(cds.Locate(u"Name", {Variant(u"Bob")}));
    EXPECT_EQ(cds.FieldByName(u"Id").AsInteger(), 4);
    EXPECT_TRUE(cds.Locate(u"Name", {Variant(u"BOB")}, loCaseInsensitive));
    EXPECT_EQ(cds.FieldByName(u"Id").AsInteger(), 2);
}

TEST(ClientDataSet, IndexesOrderTheRowsAndKeepThemOrdered) {
    TClientDataSet cds;
    MakeGuests(cds);
    cds.SetRecNo(2);
    cds.SetIndexFieldNames(u"Name");
    EXPECT_EQ(Rows(cds), "1:Ann:12|3:Cid:~|*2:bob:7"); // code-unit order; current kept
    // With an index active, RecNo follows index order, so row 2 is third.
    EXPECT_EQ(cds.RecNo(), 3);
    cds.AddIndex(u"NameCI", u"Name", ixCaseInsensitive);
    // The results below show how the further arguments act. "HotelDesc" sorts Hotel descending,
    // with Null last. "NameListedCI" orders Name without regard to case, as "NameCI" does.
    cds.AddIndex(u"HotelDesc", u"Hotel;Id", 0, u"Hotel");
    cds.AddIndex(u"All", u"Hotel;Name", ixDescending);
    cds.AddIndex(u"NameListedCI", u"Name", 0, u"", u"Name");
    // Index names match without regard to case, and choosing a named index clears IndexFieldNames.
    cds.SetIndexName(u"namECI");
    EXPECT_EQ(cds.IndexFieldNames(), u"");
    EXPECT_EQ(Rows(cds), "1:Ann:12|*2:bob:7|3:Cid:~");
    cds.SetIndexName(u"NameListedCI");
    EXPECT_EQ(Rows(cds), "1:Ann:12|*2:bob:7|3:Cid:~");
    cds.SetIndexName(u"HotelDesc");
    EXPECT_EQ(Rows(cds), "1:Ann:12|*2:bob:7|3:Cid:~"); // Null last when descending
    cds.Append();
    cds.FieldByName(u"Id").SetAsInteger(0);
    cds.FieldByName(u"Hotel").SetAsInteger(9);
    cds.Post(); // goes to its place, not to the end
    // In descending order Hotel 9 sorts between 12 and 7.
    EXPECT_EQ(Rows(cds), "1:Ann:12|*0:~:9|2:bob:7|3:Cid:~");
    cds.Edit();
    cds.FieldByName(u"Hotel").SetAsInteger(1);
    cds.Post();
    EXPECT_EQ(Rows(cds), "1:Ann:12|2:bob:7|*0:~:1|3:Cid:~");
    cds.UndoLastChange();
    EXPECT_EQ(Rows(cds), "1:Ann:12|*0:~:9|2:bob:7|3:Cid:~");
    cds.SetIndexName(u"");
    // Without an index rows show in storage order, where the appended row is last.
    EXPECT_EQ(Rows(cds), "1:Ann:12|2:bob:7|3:Cid:~|*0:~:9");
    EXPECT_EQ(ErrorOf([&] { cds.SetIndexName(u"Nope"); }), "Index 'Nope' not found");
    EXPECT_EQ(ErrorOf([&] { cds.SetIndexFieldNames(u"Nope"); }), "Field 'Nope' not found");
    // The refused field name left IndexFieldNames empty.
    EXPECT_EQ(cds.IndexFieldNames(), u"");
    // Duplicate index names are found without regard to case: "namecI" clashes with "NameCI".
    EXPECT_EQ(ErrorOf([&] { cds.AddIndex(u"namecI", u"Id"); }), "Index 'namecI' already exists");
    cds.DeleteIndex(u"All");
    // Four indexes were added; removing "All" leaves three.
    EXPECT_EQ(cds.IndexDefs().size(), 3u);
}

TEST(ClientDataSet, UniqueIndexRefusesADuplicateKey) {
    for (const TIndexOptions unique : {TIndexOptions{ixUnique}, TIndexOptions{ixPrimary}}) {
        SCOPED_TRACE(unique == ixPrimary ? "primary" : "unique");
        TClientDataSet cds;
        MakeGuests(cds);
        cds.AddIndex(u"ById", u"Id", unique);
        cds.Append();
        cds.FieldByName(u"Id").SetAsInteger(2);
        EXPECT_EQ(ErrorOf([&] { cds.Post(); }), "Key violation: index 'ById' already has this key");
        EXPECT_EQ(cds.State(), dsInsert); // nothing typed is lost
        cds.FieldByName(u"Id").SetAsInteger(4);
        cds.Post();
        cds.SetIndexName(u"ById"); // the active index is searched instead of scanned
        cds.Edit();
        cds.FieldByName(u"Id").SetAsInteger(1);
        EXPECT_EQ(ErrorOf([&] { cds.Post(); }), "Key violation: index 'ById' already has this key");
        cds.FieldByName(u"Id").SetAsInteger(4); // its own key is no clash
        cds.Post();
        // The refused posts logged nothing. Only the insert of Id 4 counts, and its later edit
        // back to 4 stays part of that insert.
        EXPECT_EQ(cds.ChangeCount(), 1);
        // Adding a unique index checks the rows already there: Cid and the new row 4 both have a
        // Null Hotel, so the index is refused and not kept.
        EXPECT_EQ(ErrorOf([&] { cds.AddIndex(u"ByHotel", u"Hotel", unique); }),
                  "Key violation: the rows already repeat a key of index 'ByHotel'");
        EXPECT_EQ(cds.IndexDefs().size(), 1u);
    }
}

// A descending order is searched the other way round: every row is found
// through it, by its whole key and by its leading field alone (a fourth
// guest shares Ann's hotel, so the second field decides between them).
TEST(ClientDataSet, LocateThroughADescendingIndexFindsEveryRow) {
    const struct {
        const char* Label;
        TIndexOptions Options;
        // The fields sorted descending when Options does not make every field descending.
        const char16_t* DescFields;
    } indexes[] = {
        {"every field descending", ixDescending, u""},
        {"first field descending", 0, u"Hotel"},
        {"second field descending", 0, u"Name"},
    };
    for (const auto& index : indexes) {
        TClientDataSet cds;
        MakeGuests(cds);
        cds.Append();
        // Abe shares hotel 12 with Ann, so within that hotel the Name decides between them.
        SetValues(cds, "Id=4,Name=Abe,Hotel=12");
        cds.Post();
        cds.AddIndex(u"ByHotel", u"Hotel;Name", index.Options, index.DescFields);
        cds.SetIndexName(u"ByHotel");
        for (const auto& [id, name, hotel] :
             {std::tuple{1, u"Ann", Variant(int32_t{12})},
              std::tuple{2, u"bob", Variant(int32_t{7})}, std::tuple{3, u"Cid", Variant::Null()},
              std::tuple{4, u"Abe", Variant(int32_t{12})}}) {
            cds.First();
            EXPECT_TRUE(cds.Locate(u"Hotel;Name", {hotel, Variant(name)}) &&
                        cds.FieldByName(u"Id").AsInteger() == id)
                << index.Label << ", Hotel and Name of " << id;
            cds.First();
            // The Hotel-only search checks just the Hotel of the row found, since for hotel 12
            // both Ann and Abe qualify.
            EXPECT_TRUE(cds.Locate(u"Hotel", {hotel}) &&
                        Text(cds.FieldByName(u"Hotel").Value()) == Text(hotel))
                << index.Label << ", Hotel of " << id;
        }
        // Hotel 8 lies between existing keys yet belongs to no row, so the search must fail in
        // every ordering.
        EXPECT_FALSE(cds.Locate(u"Hotel", {Variant(int32_t{8})})) << index.Label;
    }
}

TEST(ClientDataSet, NestedRowsFollowTheMasterRow) {
    TClientDataSet master;
    master.FieldDefs().Add(u"Id", ftInteger);
    // An ftDataSet field holds nested rows that a detail dataset bound to it shows.
    master.FieldDefs().Add(u"Lines", ftDataSet);
    master.CreateDataSet();
    TClientDataSet detail;
    detail.FieldDefs().Add(u"Text", ftString, 10);
    EXPECT_EQ(ErrorOf([&] { detail.SetDataSetField(&master.FieldByName(u"Id")); }),
              "Field 'Id' is not a nested-dataset field");
    detail.SetDataSetField(&master.FieldByName(u"Lines"));
    detail.CreateDataSet();
    // The master has no row yet, so the detail has nothing to attach a row to.
    EXPECT_EQ(ErrorOf([&] { detail.Append(); }), "Cannot insert a nested row without a master row");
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
    // The detail shows only the rows under the master's current row, here row 2 after its last
    // post.
    EXPECT_EQ(Rows(detail), "a2|*b2");
    master.First();
    EXPECT_EQ(Rows(detail), "*a1|b1");
    master.Delete(); // its rows go with it
    EXPECT_EQ(Rows(detail), "*a2|b2");
    EXPECT_EQ(detail.ChangeCount(), 2); // four inserted, two of them deleted again
    master.Close();
    // Closing the master closes its open detail as well.
    EXPECT_FALSE(detail.Active());
}

// A master with rows 1 and 2 and a detail bound to its nested field, holding
// a1, b1 under row 1 and a2 under row 2, all inserted; row 1 is current.
class NestedRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Master.FieldDefs().Add(u"Id", ftInteger);
        Master.FieldDefs().Add(u"Lines", ftDataSet);
        Master.CreateDataSet();
        Detail.FieldDefs().Add(u"Text", ftString, 10);
        Detail.SetDataSetField(&Master.FieldByName(u"Lines"));
        Detail.CreateDataSet();
        for (int id = 1; id <= 2; ++id) {
            Master.Append();
            Master.FieldByName(u"Id").SetAsInteger(id);
            Master.Post();
            for (const char16_t* text : {u"a", u"b"}) {
                // Row 2 gets only "a2", so the two master rows hold different counts.
                if (id == 2 && *text == u'b')
                    break;
                Detail.Append();
                Detail.Fields(0).SetAsString(text + Ascii(std::to_string(id)));
                Detail.Post();
            }
        }
        Master.First();
    }
    // The detail's rows under each master row: "1=a1,b1 2=a2"; the master
    // ends on row `end`.
    std::string ByMasterRow(int end = 1) {
        std::string out;
        for (Master.First(); !Master.Eof(); Master.Next()) {
            out += (out.empty() ? "" : " ") + std::to_string(Master.Fields(0).AsInteger()) + "=";
            std::string rows;
            for (Detail.First(); !Detail.Eof(); Detail.Next())
                rows += (rows.empty() ? "" : ",") + ToUtf8(Detail.Fields(0).AsString());
            out += rows;
        }
        // Locate returns the master to row `end`, since the walk left it past the last row.
        EXPECT_TRUE(Master.Locate(u"Id", {Variant(end)}));
        return out;
    }

    TClientDataSet Master;
    TClientDataSet Detail;
};

TEST_F(NestedRowsTest, RowsAndChangesStayWithTheMasterWhileTheDetailIsClosed) {
    ASSERT_EQ(ByMasterRow(), "1=a1,b1 2=a2");
    EXPECT_EQ(Detail.ChangeCount(), 3);
    EXPECT_EQ(Master.ChangeCount(), 5) << "two master rows and three nested rows inserted";
    Detail.Close();
    EXPECT_EQ(Master.ChangeCount(), 5) << "the master keeps them";
    // Each entry lists a nested field and the details bound to it, the closed one included.
    ASSERT_EQ(Master.NestedRows().size(), 1u);
    EXPECT_EQ(ToUtf8(Master.NestedRows()[0].FieldName), "Lines");
    EXPECT_EQ(Master.NestedRows()[0].Details, std::vector<TClientDataSet*>{&Detail});
    Master.Next(); // scrolling while the detail is closed
    Detail.Open();
    // Reopening shows the rows of the master's current row 2, and the detail's log is back with
    // them.
    EXPECT_EQ(Rows(Detail), "*a2");
    EXPECT_EQ(Detail.ChangeCount(), 3);
    EXPECT_EQ(Detail.UpdateStatus(), usInserted);
    EXPECT_EQ(ByMasterRow(), "1=a1,b1 2=a2");
    // The log came along: undo steps back the last insert (a2).
    Detail.UndoLastChange();
    EXPECT_EQ(ByMasterRow(), "1=a1,b1 2=");
}

TEST_F(NestedRowsTest, DeletingAMasterRowDeletesItsRowsWhileTheDetailIsClosed) {
    // Merging the master also merges the nested rows' changes.
    Master.MergeChangeLog();
    EXPECT_EQ(Master.ChangeCount(), 0) << "the nested rows' changes were merged as well";
    EXPECT_EQ(Detail.ChangeCount(), 0);
    Detail.Close();
    Master.Delete(); // row 1 and, logged, its two rows
    // One delete of the master row and two of its nested rows.
    EXPECT_EQ(Master.ChangeCount(), 3);
    Detail.Open();
    EXPECT_EQ(ByMasterRow(2), "2=a2");
    // The detail's log holds the two nested deletes.
    EXPECT_EQ(Detail.ChangeCount(), 2);
    Detail.Close();
    Master.CancelUpdates(); // every change, nested ones included
    EXPECT_EQ(Master.ChangeCount(), 0);
    Detail.Open();
    EXPECT_EQ(ByMasterRow(), "1=a1,b1 2=a2");
}

TEST_F(NestedRowsTest, CancelUpdatesOfTheMasterRevertsTheOpenDetail) {
    // The master's cancel removes its inserted rows and every nested row under them; the open
    // detail ends up empty and no nested-field entry remains.
    Master.CancelUpdates();
    EXPECT_EQ(Master.ChangeCount(), 0);
    EXPECT_TRUE(Detail.IsEmpty());
    EXPECT_TRUE(Master.NestedRows().empty());
}

TEST_F(NestedRowsTest, OneOpenDetailPerField) {
    TClientDataSet second;
    second.SetDataSetField(&Master.FieldByName(u"Lines"));
    // A second dataset bound to the same field cannot open while Detail is open, and the refusal
    // leaves Detail's rows and cursor as they were.
    EXPECT_EQ(ErrorOf([&] { second.Open(); }),
              "The rows of nested field 'Lines' are shown by another open dataset");
    EXPECT_FALSE(second.Active());
    EXPECT_EQ(Rows(Detail), "*a1|b1") << "nothing moved";
    Detail.Close();
    second.Open(); // takes the rows and their definitions
    EXPECT_EQ(Rows(second), "*a1|b1");
    EXPECT_EQ(second.ChangeCount(), 3);
    // The rule holds both ways: once the second one is open, Detail is refused.
    EXPECT_EQ(ErrorOf([&] { Detail.Open(); }),
              "The rows of nested field 'Lines' are shown by another open dataset");
}

TEST_F(NestedRowsTest, ADetailThatGoesLeavesItsRowsWithTheMaster) {
    Detail.Close();
    {
        TClientDataSet shortLived;
        shortLived.SetDataSetField(&Master.FieldByName(u"Lines"));
        shortLived.Open();
        shortLived.Append();
        shortLived.Fields(0).SetAsString(u"c1");
        shortLived.Post();
    } // goes while open
    // The insert of c1 by the detail that went stays in the master's log, five plus one.
    EXPECT_EQ(Master.ChangeCount(), 6);
    Detail.Open();
    EXPECT_EQ(ByMasterRow(), "1=a1,b1,c1 2=a2");
}

TEST_F(NestedRowsTest, ClosingOrEmptyingTheMasterDropsTheRows) {
    Detail.Close();
    // Emptying the master drops its nested rows and every change.
    Master.EmptyDataSet();
    EXPECT_EQ(Master.ChangeCount(), 0);
    Master.Append();
    Master.FieldByName(u"Id").SetAsInteger(1);
    Master.Post();
    Detail.Open();
    EXPECT_TRUE(Detail.IsEmpty());
    Detail.Append();
    Detail.Fields(0).SetAsString(u"x");
    Detail.Post();
    // Closing the master closes the detail and drops the unsaved rows, so after reopening only the
    // new master insert is logged.
    Master.Close();
    EXPECT_FALSE(Detail.Active());
    Master.Open();
    Master.Append();
    Master.FieldByName(u"Id").SetAsInteger(1);
    Master.Post();
    Detail.Open();
    EXPECT_TRUE(Detail.IsEmpty());
    EXPECT_EQ(Master.ChangeCount(), 1);
}

TEST(ClientDataSet, RefreshReadsTheRowsAgainOnlyWithoutPendingChanges) {
    TClientDataSet cds;
    MakeGuests(cds);
    cds.SetRecNo(2);
    cds.Edit();
    cds.FieldByName(u"Name").SetAsString(u"Bo");
    cds.Post();
    // Refresh is refused while the log has changes, and the edited values stay.
    EXPECT_EQ(ErrorOf([&] { cds.Refresh(); }), "Must apply updates before refreshing data");
    EXPECT_EQ(Rows(cds), "1:Ann:12|*2:Bo:7|3:Cid:~"); // nothing lost
    cds.CancelUpdates();
    // With the log empty, Refresh reads the row source again and the cursor stays on row 2.
    cds.Refresh();
    EXPECT_EQ(Rows(cds), "1:Ann:12|*2:bob:7|3:Cid:~");
}

} // namespace
} // namespace tesvora
