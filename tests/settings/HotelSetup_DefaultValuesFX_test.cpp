// Publishing the catalogue's defaults to table HotelSetup_DefaultValues.
#include "settings/HotelSetup_DefaultValuesFX.h"

#include <gtest/gtest.h>
#ifdef TESVORA_EMBEDDED_ENGINE
#include <sqlite3.h>
#endif

#include "SettingsTestSupport.h"

namespace tesvora::testing {
namespace {

class HotelSetupDefaultValuesTest : public SettingsDatabaseTest {
protected:
    void SetUp() override {
        SettingsDatabaseTest::SetUp();
        Database();
    }
    // The database's change counter as another connection sees it: it moves
    // only when a commit changed something.
    [[nodiscard]] int DataVersion() const {
#ifndef TESVORA_EMBEDDED_ENGINE
        return 0; // never reached: the fixture skips without the engine
#else
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(FDatabase.string().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &stmt, nullptr);
        sqlite3_step(stmt);
        const int version = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return version;
#endif
    }
};

TEST_F(HotelSetupDefaultValuesTest, IsNamedAfterTheTable) {
    THotelSetup_DefaultValuesFX query;
    EXPECT_EQ(query.Name(), u"HotelSetup_DefaultValues");
}

TEST_F(HotelSetupDefaultValuesTest, PublishesEveryMemberButThePlaceholder) {
    THotelSetup_DefaultValuesFX::StoreDefaultValues();
    EXPECT_EQ(Rows(u"SELECT COUNT(*), MIN(Number), MAX(Number) FROM HotelSetup_DefaultValues"),
              std::to_string(SettingCount - 1) + "|1|" + std::to_string(SettingCount - 1) + "\n");
    // Stored under the member name, not under an explicit search key.
    auto row = [&](TSetting s) {
        return Rows(
            u"SELECT SearchKey, DefaultValue FROM HotelSetup_DefaultValues WHERE Number = " +
            Ascii(std::to_string(static_cast<int>(s))));
    };
    EXPECT_EQ(row(hsCashierDisabled), "CashierDisabled|0\n");
    EXPECT_EQ(row(hsExportPathBookkeepingDay), "ExportPathBookkeepingDay|\\Export\n");
}

TEST_F(HotelSetupDefaultValuesTest, RewritesOnlyWhatDiffers) {
    THotelSetup_DefaultValuesFX::StoreDefaultValues();
    const int before = DataVersion();
    THotelSetup_DefaultValuesFX::StoreDefaultValues();
    EXPECT_EQ(DataVersion(), before) << "an up-to-date table is left alone";

    Execute(u"UPDATE HotelSetup_DefaultValues SET DefaultValue = 'stale' WHERE Number = 2");
    Execute(u"INSERT INTO HotelSetup_DefaultValues (Number, SearchKey) VALUES (99999, 'Old')");
    THotelSetup_DefaultValuesFX::StoreDefaultValues();
    EXPECT_EQ(Rows(u"SELECT COUNT(*) FROM HotelSetup_DefaultValues WHERE DefaultValue = 'stale' "
                   u"OR Number = 99999"),
              "0\n");
    EXPECT_EQ(Rows(u"SELECT COUNT(*) FROM HotelSetup_DefaultValues"),
              std::to_string(SettingCount - 1) + "\n");
}

} // namespace
} // namespace tesvora::testing
