// The value-table statements of the settings: hotel values, their links and
// the change log rows, on the embedded hotel database.
#include "settings/HotelSetupValueFX.h"

#include <gtest/gtest.h>

#include "SettingsTestSupport.h"
#include "db/XState.h"
#include "settings/HotelSetupLogFX.h"
#include "settings/HotelSetupValueXTabFX.h"

namespace tesvora::testing {
namespace {

class HotelSetupValueFXTest : public SettingsDatabaseTest {
protected:
    void SetUp() override {
        SettingsDatabaseTest::SetUp();
        Database(SetupRow("Interface.CounsumptionImport.Name", "Global.dll") +
                 HotelValueRows(1, 5, 1, "Hotel5.dll"));
    }
};

TEST_F(HotelSetupValueFXTest, GetValue) {
    const struct {
        const char* Label;
        int32_t Row, Customer;
        bool Found;
        const char16_t* Value;
    } cases[] = {
        {"the row's own value for all hotels", 1, 0, true, u"Global.dll"},
        {"customer -1 too", 1, -1, true, u"Global.dll"},
        {"a hotel's value", 1, 5, true, u"Hotel5.dll"},
        {"a hotel without a value", 1, 6, false, u"untouched"},
        {"no such row", 9, 0, false, u"untouched"},
    };
    for (const auto& c : cases) {
        String value = u"untouched";
        EXPECT_EQ(THotelSetupValueFX::GetValue(nullptr, c.Row, c.Customer, value), c.Found)
            << c.Label;
        EXPECT_EQ(value, c.Value) << c.Label;
    }
}

TEST_F(HotelSetupValueFXTest, AppendLinkEditAndLog) {
    TScopedXState state(u"ValueTest", true);
    const int32_t number = THotelSetupValueFX::AppendValue(state.Get(), u"Six.dll");
    EXPECT_EQ(number, 2);
    THotelSetupValueXTabFX::AppendValue(state.Get(), 1, 6, number);
    int32_t found = 0;
    ASSERT_TRUE(THotelSetupValueFX::GetValueNumber(state.Get(), 1, 6, found));
    EXPECT_EQ(found, number);
    EXPECT_FALSE(THotelSetupValueFX::GetValueNumber(state.Get(), 1, 7, found));
    EXPECT_TRUE(THotelSetupValueFX::EditValue(state.Get(), number, u""));
    EXPECT_FALSE(THotelSetupValueFX::EditValue(state.Get(), 99, u"none"));
    THotelSetupLogFX::Log(state.Get(), 1, 6, 31, u"old text");
    THotelSetupLogFX::Log(state.Get(), -1, 6, 32, u"not logged");
    state.Drop(true);
    EXPECT_EQ(Rows(u"SELECT PK_ValueNumber, KeyValue FROM HotelSetupValue ORDER BY 1"),
              "1|Hotel5.dll\n2|\n");
    EXPECT_EQ(Rows(u"SELECT HotelSetupNumber, CustomerNumber, FK_ValueNumber FROM "
                   u"HotelSetupValueXTab ORDER BY 2"),
              "1|5|1\n1|6|2\n");
    EXPECT_EQ(Rows(u"SELECT HotelSetupNumber, CustomerNumber, LogNumber, OldKeyValue FROM "
                   u"HotelSetupLog"),
              "1|6|31|old text\n");
}

TEST_F(HotelSetupValueFXTest, RolledBackStatementsLeaveNothing) {
    {
        TScopedXState state(u"ValueTest", true);
        const int32_t number = THotelSetupValueFX::AppendValue(state.Get(), u"Gone.dll");
        THotelSetupValueXTabFX::AppendValue(state.Get(), 1, 8, number);
    } // not dropped with commit: rolled back
    EXPECT_EQ(Rows(u"SELECT COUNT(*) FROM HotelSetupValue"), "1\n");
    EXPECT_EQ(Rows(u"SELECT COUNT(*) FROM HotelSetupValueXTab"), "1\n");
}

} // namespace
} // namespace tesvora::testing
