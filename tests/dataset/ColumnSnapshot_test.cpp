/*
 * Checks that a TColumnSnapshot column can be carried across one row change and still equal a
 * column built anew from the changed rows. Each column is built for a field slot in one layout at
 * a version number, and RowChanged, RowInserted or RowRemoved moves it from an old version to a
 * new one. A change that names the wrong old version leaves the column where it was. Locate on a
 * client dataset must keep finding every row through repeated edits, inserts, appends, deletes and
 * an undo. Cells are compared against the dataset's own stored records, reached through a peek
 * subclass.
 */
#include "dataset/ColumnSnapshot.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dataset/ClientDataSet.h"

namespace tesvora {
namespace {

// Adds no data; it only makes the protected Records accessor public so the tests can reach the
// stored rows.
struct TSnapshotPeek : TClientDataSet {
    using TDataSet::Records;
};

// The tests keep this reference and index it after each change, so it has to follow the rows as
// they are inserted and deleted.
const auto& StoredRows(TClientDataSet& cds) {
    return static_cast<TSnapshotPeek&>(cds).Records();
}

// Guests 1..count: Id, Name "G<id>", Remark Null on every third row.
void FillGuests(TClientDataSet& cds, int count) {
    cds.FieldDefs().Add(u"Id", ftInteger);
    cds.FieldDefs().Add(u"Name", ftString, 20);
    cds.FieldDefs().Add(u"Remark", ftString, 20);
    cds.CreateDataSet();
    // Logging is off during the fill and back on at the end, so UndoLastChange later only has the
    // edits made after loading to undo.
    cds.SetLogChanges(false);
    for (int i = 1; i <= count; ++i) {
        cds.Append();
        cds.Fields(0).SetAsInteger(i);
        cds.Fields(1).SetAsString(u"G" + Ascii(std::to_string(i)));
        // Rows 3, 6 and 9 of nine guests get no Remark, so that column holds Null in both the
        // first and the last storage place.
        if (i % 3 != 0)
            cds.Fields(2).SetAsString(u"r" + Ascii(std::to_string(i)));
        cds.Post();
    }
    cds.SetLogChanges(true);
    cds.First();
}

// What a column says about each row, read the way filters and locate read
// it ("7|G7|null,..."); the cell pointers must be the records' own values.
std::string Rendered(const TColumn& column, const std::vector<std::unique_ptr<TRecord>>& records,
                     int slot) {
    std::string out;
    if (column.Cells.size() != records.size())
        return "rows: " + std::to_string(column.Cells.size());
    for (size_t i = 0; i < records.size(); ++i) {
        // A carried column that still pointed at a moved or replaced value shows up here as a
        // stale cell, even when the text it would print is equal.
        if (column.Cells[i] != &records[i]->Values[static_cast<size_t>(slot)])
            return "stale cell at " + std::to_string(i);
        std::string value;
        // A Cells layout reads every row through its cell. Otherwise Kinds[i] picks the source: 1
        // prints null, 2 reads the cell, and anything else reads the layout's Ints or Texts entry.
        const uint8_t kind = column.Layout == TColumnLayout::Cells ? 2 : column.Kinds[i];
        if (kind == 1)
            value = "null";
        else if (kind == 2)
            value = column.Cells[i]->IsNullOrEmpty() ? "null" : ToUtf8(column.Cells[i]->AsString());
        else if (column.Layout == TColumnLayout::Integers)
            value = std::to_string(column.Ints[i]);
        else
            value = ToUtf8(String(column.Texts[i]));
        out += (i ? "," : "") + value;
    }
    return out;
}

// Picks which carry call a case makes after its change.
enum class TRowChange { Changed, Inserted, Removed };

// Each change carried over must leave the columns as a fresh snapshot of
// the changed rows would be, in every layout.
TEST(ColumnSnapshot, CarriedChangesMatchAFreshSnapshot) {
    TClientDataSet cds;
    FillGuests(cds, 9);
    const auto& records = StoredRows(cds);
    auto edit = [&cds](int recNo, int field, const Variant& value) {
        cds.SetRecNo(recNo);
        cds.Edit();
        cds.Fields(field).SetValue(value);
        cds.Post();
    };
    auto insert = [&cds](int beforeRecNo, int id, const char16_t* name) {
        cds.SetRecNo(beforeRecNo);
        cds.Insert();
        cds.Fields(0).SetAsInteger(id);
        cds.Fields(1).SetAsString(name);
        cds.Post();
    };
    struct TCase {
        const char* What;
        std::function<void()> Change;
        TRowChange Kind;
        size_t Index; // the row's storage place
    };
    // Changes pile up on one dataset, so each Index is counted against the rows the earlier cases
    // left. For example, nine guests plus the middle insert make ten rows, so the append lands at
    // storage place 10.
    const TCase cases[] = {
        {"edit an integer", [&] { edit(2, 0, Variant(int32_t{42})); }, TRowChange::Changed, 1},
        {"shorter text", [&] { edit(4, 1, Variant(u"X")); }, TRowChange::Changed, 3},
        {"longer text", [&] { edit(5, 1, Variant(u"Longer name")); }, TRowChange::Changed, 4},
        {"text to Null", [&] { edit(1, 2, Variant::Null()); }, TRowChange::Changed, 0},
        {"Null to text", [&] { edit(3, 2, Variant(u"now")); }, TRowChange::Changed, 2},
        {"insert in the middle", [&] { insert(6, 60, u"Sixty"); }, TRowChange::Inserted, 5},
        {"append",
         [&] {
             cds.Append();
             cds.Fields(0).SetAsInteger(99);
             cds.Post();
         },
         TRowChange::Inserted, 10},
        {"delete the first",
         [&] {
             cds.First();
             cds.Delete();
         },
         TRowChange::Removed, 0},
        {"delete in the middle",
         [&] {
             cds.SetRecNo(4);
             cds.Delete();
         },
         TRowChange::Removed, 3},
    };
    // Remark uses the Texts layout, like Name, so Null rows are tested in a text column.
    const std::pair<int, TColumnLayout> columns[] = {
        {0, TColumnLayout::Integers}, {1, TColumnLayout::Texts}, {2, TColumnLayout::Texts}};
    for (const TCase& c : cases) {
        // A new snapshot for each case is built at version 1 over the rows before the change, then
        // moved to version 2 by exactly one carry call.
        TColumnSnapshot carried;
        for (const auto& [slot, layout] : columns)
            (void)carried.Column(slot, layout, records, 1);
        c.Change();
        switch (c.Kind) {
        case TRowChange::Changed:
            // The record is read after the change, so the carry gets the row as it now stands; for
            // an insert that is the new record.
            carried.RowChanged(c.Index, *records[c.Index], 1, 2);
            break;
        case TRowChange::Inserted:
            carried.RowInserted(c.Index, *records[c.Index], 1, 2);
            break;
        case TRowChange::Removed:
            carried.RowRemoved(c.Index, 1, 2);
            break;
        }
        TColumnSnapshot fresh;
        for (const auto& [slot, layout] : columns) {
            // This makes sure the column was kept at version 2, so the comparison below tests the
            // carried column and not one the Column call builds anew.
            EXPECT_TRUE(carried.Has(slot, 2)) << c.What;
            EXPECT_EQ(Rendered(carried.Column(slot, layout, records, 2), records, slot),
                      Rendered(fresh.Column(slot, layout, records, 2), records, slot))
                << c.What << ", slot " << slot;
        }
    }
}

TEST(ColumnSnapshot, AChangeFromAnotherVersionIsNotCarried) {
    TClientDataSet cds;
    FillGuests(cds, 3);
    const auto& records = StoredRows(cds);
    TColumnSnapshot snapshot;
    (void)snapshot.Column(0, TColumnLayout::Integers, records, 5);
    // The column is at version 5, so a change starting from 4 does not carry: version 6 stays
    // missing and version 5 stays.
    snapshot.RowChanged(0, *records[0], 4, 6);
    EXPECT_FALSE(snapshot.Has(0, 6));
    EXPECT_TRUE(snapshot.Has(0, 5));
    // Starting from 5 matches, so the removal carries to 6 and leaves two of the three ids.
    snapshot.RowRemoved(0, 5, 6);
    EXPECT_TRUE(snapshot.Has(0, 6));
    EXPECT_EQ(snapshot.Column(0, TColumnLayout::Integers, records, 6).Ints.size(), 2u);
}

// Locate after posts and deletes: the columns carried over must find what
// a scan of the rows finds, for every row, after every step.
TEST(ColumnSnapshot, LocateAfterEachChangeFindsWhatAScanFinds) {
    TClientDataSet cds;
    FillGuests(cds, 40);
    // Ids and names stay unique through every step, so the row Locate lands on must be the scanned
    // row whose other field is checked.
    auto everyRowFound = [&cds](const std::string& step) {
        // The expected place of each id and name, read row by row.
        std::vector<std::pair<Variant, Variant>> rows;
        for (cds.First(); !cds.Eof(); cds.Next())
            rows.emplace_back(cds.Fields(0).Value(), cds.Fields(1).Value());
        for (size_t i = 0; i < rows.size(); ++i) {
            // ASSERT only returns from the lambda, so a failed locate ends that step's checks, not
            // the test.
            ASSERT_TRUE(cds.Locate(u"Id", {rows[i].first})) << step;
            EXPECT_EQ(cds.Fields(1).Value(), rows[i].second) << step;
            ASSERT_TRUE(cds.Locate(u"Name", {rows[i].second})) << step;
            EXPECT_EQ(cds.Fields(0).Value(), rows[i].first) << step;
        }
        EXPECT_FALSE(cds.Locate(u"Id", {Variant(int32_t{-1})})) << step;
        EXPECT_FALSE(cds.Locate(u"Name", {Variant(u"nobody")})) << step;
    };
    everyRowFound("loaded");
    for (int round = 0; round < 3; ++round) {
        const std::string tag = "round " + std::to_string(round) + ": ";
        // Rows 7, 8 and 9 are renamed in turn. The insert at row 12 and the undone delete leave
        // those places unchanged.
        cds.SetRecNo(7 + round);
        cds.Edit();
        cds.Fields(0).SetAsInteger(1000 + round);
        cds.Fields(1).SetAsString(u"Renamed " + Ascii(std::to_string(round)));
        cds.Post();
        everyRowFound(tag + "edit");
        cds.SetRecNo(3);
        cds.Edit();
        cds.Fields(1).SetAsString(u"Z" + Ascii(std::to_string(round)));
        cds.Post();
        everyRowFound(tag + "shorter name");
        cds.SetRecNo(12);
        cds.Insert();
        cds.Fields(0).SetAsInteger(2000 + round);
        cds.Fields(1).SetAsString(u"Inserted " + Ascii(std::to_string(round)));
        cds.Post();
        everyRowFound(tag + "insert");
        cds.Append();
        cds.Fields(0).SetAsInteger(3000 + round);
        cds.Fields(1).SetAsString(u"Appended " + Ascii(std::to_string(round)));
        cds.Post();
        everyRowFound(tag + "append");
        cds.SetRecNo(5);
        cds.Delete();
        everyRowFound(tag + "delete");
        // The undo has to bring back the deleted row, and the next check needs Locate to find it
        // again.
        ASSERT_TRUE(cds.UndoLastChange());
        everyRowFound(tag + "undo");
    }
}

} // namespace
} // namespace tesvora
