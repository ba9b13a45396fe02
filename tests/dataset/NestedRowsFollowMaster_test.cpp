// The nested rows of a master row follow it back: undo, revert and cancel
// of the master row take the row's nested changes along (and only its), and
// rows read from outside go under the master row they link to.
#include <gtest/gtest.h>

#include <functional>

#include "ErrorText.h"
#include "dataset/ClientDataSet.h"

namespace tesvora {
namespace {

// A master with rows 1 and 2 (names n1, n2) and a detail bound to its
// nested field holding a1, b1 under row 1 and a2 under row 2, all applied.
class NestedFollowTest : public ::testing::Test {
protected:
    // Detail is bound to the Lines field before CreateDataSet, so its rows live under whichever
    // master row is current. Each AddLine right after AddMaster therefore lands under the row just
    // posted, giving a1,b1 under row 1 and only a2 under row 2.
    void SetUp() override {
        Master.FieldDefs().Add(u"Id", ftInteger);
        Master.FieldDefs().Add(u"Name", ftString, 10);
        Master.FieldDefs().Add(u"Lines", ftDataSet);
        Master.CreateDataSet();
        Detail.FieldDefs().Add(u"Text", ftString, 10);
        Detail.SetDataSetField(&Master.FieldByName(u"Lines"));
        Detail.CreateDataSet();
        for (int id = 1; id <= 2; ++id) {
            AddMaster(id);
            for (const char16_t* text : {u"a", u"b"})
                if (id == 1 || *text == u'a')
                    AddLine(text + Ascii(std::to_string(id)));
        }
        // Merging makes the built rows the base with no pending changes. The a2 to y2 edit below
        // then leaves exactly one change, the count that every case checks before and after.
        Master.MergeChangeLog();
        // A change under row 2 that nothing below may touch.
        Master.Last();
        // Last makes row 2 current, so Detail shows only row 2's lines and Locate finds a2.
        SetLine(u"a2", u"y2");
        Master.First();
    }
    void AddMaster(int id) {
        Master.Append();
        Master.FieldByName(u"Id").SetAsInteger(id);
        Master.FieldByName(u"Name").SetAsString(u"n" + Ascii(std::to_string(id)));
        Master.Post();
    }
    void AddLine(const String& text) {
        Detail.Append();
        Detail.Fields(0).SetAsString(text);
        Detail.Post();
    }
    void SetLine(const char16_t* from, const char16_t* to) {
        // A failed ASSERT inside a void helper ends only the helper, and the caller carries on.
        ASSERT_TRUE(Detail.Locate(u"Text", {Variant(String(from))}));
        Detail.Edit();
        Detail.Fields(0).SetAsString(to);
        Detail.Post();
    }
    void DeleteLine(const char16_t* text) {
        ASSERT_TRUE(Detail.Locate(u"Text", {Variant(String(text))}));
        Detail.Delete();
    }
    // Every master row with its name and nested rows: "1:n1=a1,b1 2:n2=y2".
    std::string ByMasterRow() {
        std::string out;
        // Each move of the master re-scopes Detail to that row's nested rows, so the inner loop
        // lists only them. The master is left at Eof.
        for (Master.First(); !Master.Eof(); Master.Next()) {
            out += (out.empty() ? "" : " ") + std::to_string(Master.Fields(0).AsInteger()) + ":" +
                   ToUtf8(Master.Fields(1).AsString()) + "=";
            std::string rows;
            for (Detail.First(); !Detail.Eof(); Detail.Next())
                rows += (rows.empty() ? "" : ",") + ToUtf8(Detail.Fields(0).AsString());
            out += rows;
        }
        return out;
    }

    TClientDataSet Master;
    TClientDataSet Detail;
};

// Each case starts on row 1 and must leave the SetUp state exactly: the same text, and ChangeCount
// still 1. That proves row 2's y2 survived and only row 1's nested changes went. Because every
// case restores that state, the next one starts from it, and the ASSERT on the count stops the
// loop if one does not.
TEST_F(NestedFollowTest, UndoRevertAndCancelOfAMasterRowTakeItsNestedChanges) {
    // Nested changes under row 1: c1 added, a1 edited, b1 deleted.
    auto changeLinesOfRow1 = [this] {
        AddLine(u"c1");
        SetLine(u"a1", u"x1");
        DeleteLine(u"b1");
    };
    const struct {
        const char* What;
        std::function<void()> Act;
        const char* After;
    } cases[] = {
        {"revert of an edited master row",
         [&] {
             Master.Edit();
             Master.FieldByName(u"Name").SetAsString(u"m1");
             Master.Post();
             changeLinesOfRow1();
             // One revert of row 1 undoes both its Name edit and the nested add, edit and delete
             // made under it.
             Master.RevertRecord();
         },
         "1:n1=a1,b1 2:n2=y2"},
        {"revert of a master row with nested changes only",
         [&] {
             changeLinesOfRow1();
             Master.RevertRecord();
         },
         "1:n1=a1,b1 2:n2=y2"},
        {"undo of a master row's insert",
         [&] {
             AddMaster(3);
             AddLine(u"a3");
             AddLine(u"b3");
             // Undoing the insert of master row 3 removes its nested a3 and b3 along with it.
             ASSERT_TRUE(Master.UndoLastChange());
         },
         "1:n1=a1,b1 2:n2=y2"},
        {"undo of a master row's delete",
         [&] {
             // Row 1 is current after First, so this deletes row 1, and the undo must bring it
             // back with a1 and b1.
             Master.Delete();
             ASSERT_TRUE(Master.UndoLastChange());
         },
         "1:n1=a1,b1 2:n2=y2"},
        {"cancel of a master row's edit",
         [&] {
             Master.Edit();
             Master.FieldByName(u"Name").SetAsString(u"m1");
             SetLine(u"a1", u"x1");
             DeleteLine(u"b1");
             Detail.Edit(); // an unposted nested edit goes as well
             Detail.Fields(0).SetAsString(u"z1");
             // Cancelling the unposted master edit drops the nested posts made since Edit and also
             // the unposted Detail edit, which is why Detail must be back in dsBrowse.
             Master.Cancel();
         },
         "1:n1=a1,b1 2:n2=y2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        ASSERT_EQ(Master.ChangeCount(), 1);
        Master.First();
        c.Act();
        EXPECT_EQ(ByMasterRow(), c.After);
        EXPECT_EQ(Master.ChangeCount(), 1) << "only the change under row 2 is pending";
        EXPECT_EQ(Detail.State(), dsBrowse);
    }
    // A master edit that is posted keeps the nested changes made meanwhile.
    Master.First();
    Master.Edit();
    Master.FieldByName(u"Name").SetAsString(u"m1");
    SetLine(u"a1", u"x1");
    // Posting the master edit keeps the nested x1 edit, and the count rises from 1 to 3.
    Master.Post();
    EXPECT_EQ(ByMasterRow(), "1:m1=x1,b1 2:n2=y2");
    EXPECT_EQ(Master.ChangeCount(), 3);
}

// Loaded rows are placed by matching their MasterId to the master's Id. An int64 1 still finds Id
// 1, the rows linking to 9 or to Null appear under no master row, and b and c keep their input
// order under row 2. ChangeCount stays 0 because loading is not logged as inserts.
TEST(NestedRowsLoaded, RowsGoUnderTheMasterRowTheyLinkTo) {
    TClientDataSet master;
    master.FieldDefs().Add(u"Id", ftInteger);
    master.FieldDefs().Add(u"Lines", ftDataSet);
    master.CreateDataSet();
    for (int id : {1, 2, 3}) {
        master.Append();
        master.Fields(0).SetAsInteger(id);
        master.Post();
    }
    master.MergeChangeLog();
    TFieldDefs defs;
    defs.Add(u"MasterId", ftInteger);
    defs.Add(u"Text", ftString, 10);
    auto row = [](const Variant& link, const char16_t* text) {
        return std::vector<Variant>{link, Variant(String(text))};
    };
    master.LoadNestedRows(u"Lines", defs, {u"Id"}, {u"MasterId"},
                          {row(Variant(2), u"b"), row(Variant(int64_t{1}), u"a"),
                           row(Variant(9), u"orphan"), row(Variant::Null(), u"none"),
                           row(Variant(2), u"c")});
    EXPECT_EQ(master.ChangeCount(), 0) << "loaded, not inserted";
    TClientDataSet detail;
    detail.SetDataSetField(&master.FieldByName(u"Lines"));
    detail.Open();
    std::string out;
    for (master.First(); !master.Eof(); master.Next()) {
        out += std::to_string(master.Fields(0).AsInteger()) + "=";
        for (detail.First(); !detail.Eof(); detail.Next())
            out += ToUtf8(detail.FieldByName(u"Text").AsString());
        out += " ";
    }
    EXPECT_EQ(out, "1=a 2=bc 3= ");
    // Loading is refused while a dataset bound to the field is open. After Close, the check that
    // the link names existing fields is reached instead.
    EXPECT_EQ(ErrorOf([&] { master.LoadNestedRows(u"Lines", defs, {u"Id"}, {u"MasterId"}, {}); }),
              "The rows of nested field 'Lines' are shown by an open dataset");
    detail.Close();
    EXPECT_EQ(ErrorOf([&] { master.LoadNestedRows(u"Lines", defs, {u"Id"}, {u"Missing"}, {}); }),
              "The link of nested field 'Lines' names a missing field: Id = Missing");
}

} // namespace
} // namespace tesvora
