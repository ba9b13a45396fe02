// The settings façade: kind checks and the typed conversions of reads and
// writes, on the embedded hotel database.
#include "settings/HotelSetupTX.h"

#include <gtest/gtest.h>

#include "SettingsTestSupport.h"
#include "util/DateTime.h"
#include "util/Exceptions.h"

namespace tesvora::testing {
namespace {

class HotelSetupTXTest : public SettingsDatabaseTest {
protected:
    void SetUp() override {
        SettingsDatabaseTest::SetUp();
        Database();
    }
    [[nodiscard]] std::string Stored(const char* key) const {
        return Rows(u"SELECT KeyValue FROM HotelSetup WHERE SEARCHKEY = '" + Ascii(key) + u"'");
    }
};

TEST_F(HotelSetupTXTest, IsNamedAfterItsClass) {
    THotelSetupTX tx;
    EXPECT_EQ(tx.Name(), u"THotelSetupTX");
}

TEST_F(HotelSetupTXTest, WrongKindIsRefusedWithTheOperationsKindWord) {
    const struct {
        const char* Label;
        std::function<void()> Call;
        const char16_t* Expected;
    } cases[] = {
        {"SettingInt on a Boolean", [] { (void)THotelSetupTX::SettingInt(hsExportFlags); },
         u"HotelSetupTX.SettingInteger: SettingKind is not correct for "
         u"HotelSetupKL.Setting.SearchKey: ExportFlags or developer is using wrong Setting "
         u"function!"},
        {"SettingBool on an integer", [] { (void)THotelSetupTX::SettingBool(hsHotelID); },
         u"HotelSetupTX.SettingBoolean: SettingKind is not correct for "
         u"HotelSetupKL.Setting.SearchKey: HotelID or developer is using wrong Setting "
         u"function!"},
        {"SetSettingFloat on a text", [] { THotelSetupTX::SetSettingFloat(hsHotelName, 1.5); },
         u"HotelSetupTX.SettingFloat: SettingKind is not correct for "
         u"HotelSetupKL.Setting.SearchKey: HotelName or developer is using wrong Setting "
         u"function!"},
        {"SetSettingDateTimeYYYYMMDD on a time",
         [] { THotelSetupTX::SetSettingDateTimeYYYYMMDD(hsArr24HoursStarts, 1.0); },
         u"HotelSetupTX.SettingDateTimeYYYMMDD: SettingKind is not correct for "
         u"HotelSetupKL.Setting.SearchKey: Arr24HoursStarts or developer is using wrong Setting "
         u"function!"},
    };
    for (const auto& c : cases) {
        try {
            c.Call();
            ADD_FAILURE() << c.Label << ": no error";
        } catch (const ETesvoraException& e) {
            EXPECT_EQ(e.Message(), c.Expected) << c.Label;
        }
    }
    EXPECT_EQ(Rows(u"SELECT COUNT(*) FROM HotelSetup"), "0\n");
}

TEST_F(HotelSetupTXTest, TypedWritesStoreTheirTexts) {
    const TDateTime moment = EncodeDate(2014, 11, 5) + EncodeTime(7, 5, 9, 0);
    ASSERT_TRUE(THotelSetupTX::SetSettingBool(hsExportFlags, true));
    ASSERT_TRUE(THotelSetupTX::SetSettingInt(hsHotelID, -42));
    ASSERT_TRUE(THotelSetupTX::SetSettingFloat(hsVATValue1, 12.5));
    ASSERT_TRUE(THotelSetupTX::SetSettingTime(hsArr24HoursStarts, moment));
    ASSERT_TRUE(THotelSetupTX::SetSettingDateTime(hsDateOpening, moment));
    ASSERT_TRUE(THotelSetupTX::SetSettingDateTimeYYYYMMDD(hsBudgetLastUpdateDate, moment));
    EXPECT_EQ(Stored("ExportFlags"), "1\n");
    EXPECT_EQ(Stored("HotelID"), "-42\n");
    EXPECT_EQ(Stored("VATValue1"), "12.5\n");
    EXPECT_EQ(Stored("Arr24HoursStarts"), "07:05\n");
    EXPECT_EQ(Stored("DateOpening"), "05-11-2014 07:05:09\n");
    EXPECT_EQ(Stored("BudgetLastUpdateDate"), "20141105\n");
    ASSERT_TRUE(THotelSetupTX::SetSettingBool(hsExportFlags, false));
    EXPECT_EQ(Stored("ExportFlags"), "0\n");
}

TEST_F(HotelSetupTXTest, TypedReadsOfWrittenValues) {
    const TDateTime moment = EncodeDate(2014, 11, 5) + EncodeTime(7, 5, 9, 0);
    THotelSetupTX::SetSettingBool(hsExportFlags, true);
    THotelSetupTX::SetSettingInt(hsHotelID, 31);
    THotelSetupTX::SetSettingFloat(hsVATValue1, 12.5);
    THotelSetupTX::SetSettingTime(hsArr24HoursStarts, moment);
    THotelSetupTX::SetSettingDateTime(hsDateOpening, moment);
    THotelSetupTX::SetSettingDateTimeYYYYMMDD(hsBudgetLastUpdateDate, moment);
    THotelSetupTX::CacheClear(); // read back from the table
    EXPECT_TRUE(THotelSetupTX::SettingBool(hsExportFlags));
    EXPECT_EQ(THotelSetupTX::SettingInt(hsHotelID), 31);
    EXPECT_EQ(THotelSetupTX::SettingFloat(hsVATValue1), 12.5);
    EXPECT_DOUBLE_EQ(THotelSetupTX::SettingTime(hsArr24HoursStarts), EncodeTime(7, 5, 0, 0));
    // Typed entries are read to the minute.
    EXPECT_DOUBLE_EQ(THotelSetupTX::SettingDateTime(hsDateOpening),
                     EncodeDate(2014, 11, 5) + EncodeTime(7, 5, 0, 0));
    EXPECT_DOUBLE_EQ(THotelSetupTX::SettingDateTimeYYYYMMDD(hsBudgetLastUpdateDate),
                     EncodeDate(2014, 11, 5));
    EXPECT_EQ(THotelSetupTX::Setting(hsExportFlags), u"1");
}

TEST_F(HotelSetupTXTest, TextsThatDoNotConvert) {
    Execute(u"INSERT INTO HotelSetup (SEARCHKEY, KeyValue) VALUES ('ExportFlags', 'True')");
    Execute(u"INSERT INTO HotelSetup (SEARCHKEY, KeyValue) VALUES ('HogiaVertificationsSerie', "
            u"'maybe')");
    Execute(u"INSERT INTO HotelSetup (SEARCHKEY, KeyValue) VALUES ('HotelID', 'x1')");
    Execute(u"INSERT INTO HotelSetup (SEARCHKEY, KeyValue) VALUES ('Arr24HoursStarts', '25:00')");
    Execute(u"INSERT INTO HotelSetup (SEARCHKEY, KeyValue) VALUES ('EMail_Port', '')");
    THotelSetupTX::CacheClear();
    EXPECT_TRUE(THotelSetupTX::SettingBool(hsExportFlags));               // the word True
    EXPECT_FALSE(THotelSetupTX::SettingBool(hsHogiaVertificationsSerie)); // default "0"
    EXPECT_EQ(THotelSetupTX::SettingInt(hsHotelID), 0);                   // default "0"
    EXPECT_EQ(THotelSetupTX::SettingInt(hsSMTPPort), 25);                 // empty: the default "25"
    EXPECT_EQ(THotelSetupTX::SettingTime(hsArr24HoursStarts), 0.0);       // no default time
}

TEST_F(HotelSetupTXTest, SystemDateWithoutSystemRowIsTheClock) {
    EXPECT_DOUBLE_EQ(THotelSetupTX::SystemDateGet(),
                     EncodeDate(2014, 11, 5) + EncodeTime(14, 3, 27, 0));
}

TEST_F(HotelSetupTXTest, SystemDateFromTheSystemTable) {
    // The schema data records no columns of SYSTEM; the table is made here.
    Execute(u"CREATE TABLE dbo.System (SYSTEMDATE DATETIME)");
    Execute(u"INSERT INTO System (SYSTEMDATE) VALUES ('2014-11-03 09:30:00')");
    THotelSetupTX::SystemDateReload();
    EXPECT_DOUBLE_EQ(THotelSetupTX::SystemDateGet(), EncodeDate(2014, 11, 3));
    // Kept once read.
    Execute(u"UPDATE System SET SYSTEMDATE = '2014-11-04 00:00:00'");
    EXPECT_DOUBLE_EQ(THotelSetupTX::SystemDateGet(), EncodeDate(2014, 11, 3));
    THotelSetupTX::SystemDateReload();
    EXPECT_DOUBLE_EQ(THotelSetupTX::SystemDateGet(), EncodeDate(2014, 11, 4));
    // The server's time of day on the system date.
    const TDateTime withTime = THotelSetupTX::SystemDateTimeGet();
    EXPECT_GE(withTime, EncodeDate(2014, 11, 4));
    EXPECT_LT(withTime, EncodeDate(2014, 11, 5));
}

} // namespace
} // namespace tesvora::testing
