/*
 * Exercises the error table that holds validation failures by data set name, record number and
 * error code, and the module base class that owns one such table. The table tests add rows with
 * ErrorAdd, then call ErrorExist or ErrorsExist and expect the accessors to report the row that
 * look-up found. The module tests use TGuestMX, a small in-memory descendant. Its overrides append
 * words to Log, so the order of apply, reload and event calls can be compared as one string.
 */
#include "query/ValidateDataSet.h"

#include <gtest/gtest.h>

#include "query/BaseMX.h"

namespace tesvora {
namespace {

TEST(ValidateDataSetTest, OpenWithItsFourRequiredFields) {
    TValidateDataSet v;
    EXPECT_TRUE(v.Active());
    ASSERT_EQ(v.FieldCount(), 4);
    std::string fields;
    for (int i = 0; i < v.FieldCount(); ++i)
        fields += ToUtf8(v.Fields(i).FieldName()) + ":" +
                  ToUtf8(String(FieldTypeName(v.Fields(i).DataType()))) + ":" +
                  std::to_string(v.Fields(i).Size()) + (v.Fields(i).Required() ? "!" : "") + " ";
    // Each field renders as name:type:size, with a trailing ! when it is required. The integer
    // fields report size 0.
    EXPECT_EQ(fields, "DataSetName:ftString:64! RecNo:ftInteger:0! ErrorCode:ftInteger:0! "
                      "Fields:ftString:255! ");
}

TEST(ValidateDataSetTest, OneRowPerNameNumberAndCode) {
    TValidateDataSet v;
    v.ErrorAdd(u"Guests", 3, 7, u"Name");
    v.ErrorAdd(u"Guests", 3, 7, u"Other"); // the same error again: kept once
    // Uniqueness covers only the three key columns. The differing fields text of the second call
    // does not make a new row.
    EXPECT_EQ(v.RecordCount(), 1);
    v.ErrorAdd(u"Guests", 3, 8, u"Rooms");
    v.ErrorAdd(u"Guests", 4, 7, u"Name");
    v.ErrorAdd(u"Rooms", 3, 7, u"Name");
    // Changing any one key part gives a new row: code 8, record 4 and data set Rooms each add one,
    // so 1 + 3 = 4.
    EXPECT_EQ(v.RecordCount(), 4);

    EXPECT_TRUE(v.ErrorExist(u"Guests", 3, 8));
    // After a successful ErrorExist, the accessors report that row's fields text and code, not
    // those of the row added last.
    EXPECT_EQ(ToUtf8(v.ErrorFields()), "Rooms");
    EXPECT_EQ(v.ErrorCode(), 8);
    EXPECT_FALSE(v.ErrorExist(u"guests", 3, 8)) << "names compare exactly";
    EXPECT_FALSE(v.ErrorExist(u"Guests", 3, 9));
    EXPECT_TRUE(v.ErrorsExist(u"Guests", 4));
    EXPECT_EQ(v.RecordNo(), 4);
    EXPECT_EQ(ToUtf8(v.DataSetName()), "Guests");
    // ErrorsExist matches on name and record alone. Record 5 has no row with any code.
    EXPECT_FALSE(v.ErrorsExist(u"Guests", 5));
}

TEST(ValidateDataSetTest, DeleteAllOfOneRecord) {
    TValidateDataSet v;
    v.ErrorAdd(u"Guests", 3, 7, u"Name");
    v.ErrorAdd(u"Guests", 3, 8, u"Rooms");
    v.ErrorAdd(u"Guests", 4, 7, u"Name");
    v.ErrorAdd(u"G'uests", 3, 7, u"Name");
    // Only the two Guests rows of record 3 are removed. The record 4 row and the G'uests row
    // remain, and the return value is the number removed.
    EXPECT_EQ(v.ErrorDeleteAll(u"Guests", 3), 2);
    EXPECT_EQ(v.RecordCount(), 2);
    EXPECT_FALSE(v.ErrorsExist(u"Guests", 3));
    EXPECT_TRUE(v.ErrorsExist(u"Guests", 4));
    EXPECT_EQ(v.ErrorDeleteAll(u"G'uests", 3), 1) << "a quote in the name is just a character";
    // Deleting the same record again finds nothing and returns 0 rather than raising.
    EXPECT_EQ(v.ErrorDeleteAll(u"Guests", 3), 0);
    EXPECT_EQ(v.RecordCount(), 1);
}

// A module with one in-memory master table.
class TGuestMX : public TBaseMX {
public:
    using TBaseMX::TBaseMX;
    // Hands the base the one master table, so Modified and MasterDataset work on Master.
    TClientDataSet* GetMasterDataset() override { return &Master; }
    // Logs the call and returns ApplyResult, which lets a test choose whether an apply succeeds.
    bool ApplyData() override {
        Log += "apply ";
        return ApplyResult;
    }
    void DiscardData() override { Log += "discard "; }
    TClientDataSet Master;
    bool ApplyResult = true;
    std::string Log;

protected:
    // The reload hook that ReloadData calls. Its log entry shows where it falls between the
    // refresh events.
    bool DoReloadData() override {
        Log += "reload ";
        return true;
    }
};

TEST(BaseMXTest, StartingValues) {
    TGuestMX m;
    EXPECT_EQ(m.ApplyMode(), amInsert);
    EXPECT_EQ(m.State(), nullptr);
    EXPECT_FALSE(m.HandleInvalidData());
    EXPECT_EQ(m.GenericException(), nullptr);
    EXPECT_EQ(m.DetailDataset(), nullptr);
    EXPECT_TRUE(m.ValidateData());
    TValidateDataSet& v = m.ValidateDataSet();
    EXPECT_EQ(&m.ValidateDataSet(), &v) << "made once";
    EXPECT_EQ(v.Owner(), &m);
}

TEST(BaseMXTest, ModifiedWhenTheMasterHoldsChanges) {
    TGuestMX m;
    EXPECT_FALSE(m.Modified()) << "closed";
    m.Master.FieldDefs().Add(u"Id", ftInteger);
    m.Master.CreateDataSet();
    EXPECT_FALSE(m.Modified());
    m.Master.Append();
    m.Master.FieldByName(u"Id").SetAsInteger(1);
    EXPECT_TRUE(m.Modified()) << "the pending insert is posted first";
    // Modified posts the pending append first, so afterwards the master is in browse state with
    // the row in its change log.
    EXPECT_EQ(m.Master.State(), dsBrowse);
    m.Master.MergeChangeLog();
    // Merging the change log leaves nothing pending, so the master no longer counts as modified.
    EXPECT_FALSE(m.Modified());
}

TEST(BaseMXTest, ApplyModeChangesOnlyAfterASuccessfulApply) {
    TGuestMX m;
    m.SetApplyMode(amInsert);
    EXPECT_EQ(m.Log, "") << "the same mode: nothing to apply";
    m.ApplyResult = false;
    m.SetApplyMode(amDelete);
    // A failed apply leaves the previous mode in place.
    EXPECT_EQ(m.ApplyMode(), amInsert);
    m.ApplyResult = true;
    m.SetApplyMode(amDelete);
    EXPECT_EQ(m.ApplyMode(), amDelete);
    // Two applies are logged, the failed one and the successful one. The first call set the mode
    // already held and made none.
    EXPECT_EQ(m.Log, "apply apply ");
}

// The base takes no action, whatever the caller's result held; a
// descendant's answer is reached through the base.
TEST(BaseMXTest, ModuleActionOfTheBaseAnswersFalse) {
    struct TActingMX : TGuestMX {
        void DoModuleAction(int AAction, TDataSet* ADataSet, const Variant& AValue1, const Variant&,
                            bool& AResult) override {
            AResult = AAction == 3 && ADataSet == &Master && AValue1.AsInteger() == 5;
        }
    };
    TGuestMX plain;
    TActingMX acting;
    const struct {
        const char* Label;
        TBaseMX& Module;
        int Action;
        bool Result;
    } cases[] = {
        {"base", plain, 3, false},
        {"descendant, its action", acting, 3, true},
        {"descendant, another action", acting, 4, false},
    };
    for (const auto& c : cases) {
        // The flag starts as the opposite of the expected value, so a call that leaves it
        // untouched fails the check.
        bool result = !c.Result;
        // MasterDataset, reached through the base, yields the descendant's Master, which the
        // acting override compares against.
        TDataSet* data = c.Module.MasterDataset();
        c.Module.DoModuleAction(c.Action, data, Variant(int32_t{5}), Variant(), result);
        EXPECT_EQ(result, c.Result) << c.Label;
    }
}

TEST(BaseMXTest, ReloadDataBetweenItsEvents) {
    TGuestMX m;
    m.SetBeforeRefreshData([&](TBaseMX& sender) {
        EXPECT_EQ(&sender, &m);
        m.Log += "before ";
    });
    m.SetAfterRefreshData([&](TBaseMX&) { m.Log += "after "; });
    EXPECT_TRUE(m.ReloadData());
    // ReloadData runs the before event, the reload hook and then the after event, and here returns
    // true.
    EXPECT_EQ(m.Log, "before reload after ");
}

} // namespace
} // namespace tesvora
