// Resolving and writing setting values on the embedded hotel database: every
// read path, every write case with its change log, and the failures.
#include "settings/HotelSetupMX.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "SettingsTestSupport.h"
#include "query/BasicClient.h"
#include "settings/HotelSetupTX.h"
#include "util/Exceptions.h"

namespace tesvora::testing {
namespace {

// Rows 1-4 of HotelSetup; hotel 5 has its own consumption-import name, hotel
// 6 and 9 hold the default, hotel 5 an empty Dibs switch.
const std::string kSeed =
    SetupRow("HotelID", "12") + SetupRow("HotelName", "") +
    SetupRow("Interface.CounsumptionImport.Name", "Global.dll", "Import") +
    SetupRow("Interface.CreditCard.DibsTicket.enabled", "1") +
    HotelValueRows(3, 5, 1, "Hotel5.dll") + HotelValueRows(3, 6, 2, "CI_FlexControl.dll") +
    HotelValueRows(3, 9, 3, "CI_FlexControl.dll") + HotelValueRows(4, 5, 4, "");

// The setting kept in HotelSetup row 3, the one row the seed gives per-hotel values for hotels 5,
// 6 and 9; every per-hotel read and write below uses it.
constexpr TSetting kImport = hsInterface_CounsumptionImport_Name;

// Each test starts from a database seeded with kSeed, so every setting's slot starts empty, with
// Loaded -1 and nothing cached, as the first read test checks.
class HotelSetupMXTest : public SettingsDatabaseTest {
protected:
    void SetUp() override {
        SettingsDatabaseTest::SetUp();
        // Loaded after the base set-up, so each test sees rows 1-4 of HotelSetup and the four
        // hotel values of the seed.
        Database(kSeed);
    }

    // Renders a slot as Loaded:Cached; Loaded is the hotel the cached text was read for, 0 for all
    // hotels and -1 for an empty slot, so "6:CI_FlexControl.dll" means hotel 6's value is held.
    [[nodiscard]] std::string Slot(TSetting s) const {
        return std::to_string(Setting[s].Loaded) + ":" + ToUtf8(Setting[s].Cached);
    }
    // The LEFT JOIN keeps a log entry that has no HotelSetupLog row, with empty trailing fields;
    // each line reads number|user|stamp|text|setup row|customer|old value, in log-number order.
    [[nodiscard]] std::string Log() const {
        return Rows(u"SELECT l.LogNumber, l.UserIdNumber, l.DateStamp, l.Text, h.HotelSetupNumber, "
                    u"h.CustomerNumber, h.OldKeyValue FROM LogTesvora l LEFT JOIN HotelSetupLog "
                    u"h ON h.LogNumber = l.LogNumber ORDER BY l.LogNumber");
    }
    // One line per HotelSetup row, number|key|value|label; the refused-write tests compare it
    // before and after to show nothing was written.
    [[nodiscard]] std::string Setup() const {
        return Rows(u"SELECT HotelSetUpNumber, SEARCHKEY, KeyValue, LabelName FROM HotelSetup "
                    u"ORDER BY HotelSetUpNumber");
    }
    // One line per hotel value, setup row|hotel|value number|value, ordered by setup row and then
    // hotel, so a new value lands in hotel order whatever its value number.
    [[nodiscard]] std::string HotelValues() const {
        return Rows(u"SELECT x.HotelSetupNumber, x.CustomerNumber, v.PK_ValueNumber, v.KeyValue "
                    u"FROM HotelSetupValueXTab x JOIN HotelSetupValue v ON v.PK_ValueNumber = "
                    u"x.FK_ValueNumber ORDER BY x.HotelSetupNumber, x.CustomerNumber");
    }
};

// --- reads ------------------------------------------------------------------------

TEST_F(HotelSetupMXTest, GlobalValueIsCachedForZeroAndMinusOne) {
    // No read has happened yet, so the slot is still empty.
    EXPECT_EQ(Slot(hsHotelID), "-1:");
    // A read for -1 fills the slot under 0, as the next check shows: -1 and 0 both mean all hotels
    // and share the slot.
    EXPECT_EQ(THotelSetupMX::GetSetting(hsHotelID, -1), u"12");
    EXPECT_EQ(Slot(hsHotelID), "0:12");
    // The table changes behind the cache, so the following reads show where each answer comes
    // from.
    Execute(u"UPDATE HotelSetup SET KeyValue = '99' WHERE SEARCHKEY = 'HotelID'");
    // Answered from the slot: the database is not asked.
    EXPECT_EQ(THotelSetupMX::GetSetting(hsHotelID, 0), u"12");
    // The in-memory copy is not read again either, until the cache is cleared.
    Setting[hsHotelID].Loaded = -1;
    EXPECT_EQ(THotelSetupMX::GetSetting(hsHotelID, 0), u"12");
    // After CacheClear the slot is empty again and the next read reaches the UPDATE's 99.
    THotelSetupMX::CacheClear();
    EXPECT_EQ(Slot(hsHotelID), "-1:");
    EXPECT_EQ(THotelSetupMX::GetSetting(hsHotelID, 0), u"99");
}

// For all hotels a read takes the stored value if it is not empty, otherwise the setting's
// default, otherwise an empty string.
TEST_F(HotelSetupMXTest, DefaultsForAllHotels) {
    const struct {
        const char* Label;
        TSetting S;
        const char16_t* Expected;
    } cases[] = {
        {"stored value", hsHotelID, u"12"},
        {"empty stored value gives the default", hsHotelName, u"Hotel Name"},
        {"no row gives the default", hsExportPathBookkeepingDay, u"\\Export"},
        {"no row and no default", hsManager, u""},
        {"key found without regard to case", hsInterface_CC_DibsTicket_Enabled, u"1"},
    };
    // The label goes with each failure, so a broken case names itself.
    for (const auto& c : cases)
        EXPECT_EQ(THotelSetupMX::GetSetting(c.S, 0), c.Expected) << c.Label;
}

// For a single hotel the hotel's own value wins even when empty; without one the row's value is
// used, and without a row the default; each read marks the slot with the hotel asked for.
TEST_F(HotelSetupMXTest, HotelValues) {
    const struct {
        const char* Label;
        TSetting S;
        int32_t Hotel;
        const char16_t* Expected;
    } cases[] = {
        {"the hotel's own value", kImport, 5, u"Hotel5.dll"},
        {"no value for the hotel: the row's value", kImport, 7, u"Global.dll"},
        {"an empty hotel value stays empty", hsInterface_CC_DibsTicket_Enabled, 5, u""},
        {"no row: the default", hsCCITransactionTextSetup, 5,
         u"[CardTypeText] [CardNo] [ExpireDate] [ResearchNo] [AuthStatus] [AuthCode] "
         u"[AccountCreditText]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(THotelSetupMX::GetSetting(c.S, c.Hotel), c.Expected) << c.Label;
        // This includes hotel 7, which has no value of its own and was answered from the row.
        EXPECT_EQ(Setting[c.S].Loaded, c.Hotel) << c.Label;
    }
}

// An empty row value is returned as it is to a hotel without its own value, while the all-hotels
// read of the same row falls back to the default.
TEST_F(HotelSetupMXTest, RowWithEmptyValueIsUsedForAHotelWithoutOwnValue) {
    Execute(u"UPDATE HotelSetup SET KeyValue = '' WHERE HotelSetUpNumber = 3");
    EXPECT_EQ(THotelSetupMX::GetSetting(kImport, 7), u"");
    // The same empty row read for all hotels gives the default, CI_FlexControl.dll.
    EXPECT_EQ(THotelSetupMX::GetSetting(kImport, 0), u"CI_FlexControl.dll");
}

// A setting has one slot, so a read for another hotel replaces it and hotel 5 is then read from
// the table again.
TEST_F(HotelSetupMXTest, OneSlotPerSetting) {
    EXPECT_EQ(THotelSetupMX::GetSetting(kImport, 5), u"Hotel5.dll");
    // Value number 1 is hotel 5's value; it changes while the slot still holds hotel 5.
    Execute(u"UPDATE HotelSetupValue SET KeyValue = 'Changed.dll' WHERE PK_ValueNumber = 1");
    EXPECT_EQ(THotelSetupMX::GetSetting(kImport, 5), u"Hotel5.dll"); // the slot
    EXPECT_EQ(THotelSetupMX::GetSetting(kImport, 6), u"CI_FlexControl.dll");
    EXPECT_EQ(Slot(kImport), "6:CI_FlexControl.dll");
    EXPECT_EQ(THotelSetupMX::GetSetting(kImport, 5), u"Changed.dll"); // the table again
}

// A per-hotel read of a setting that is not marked per hotel throws with the search key in the
// message and leaves the slot empty.
TEST_F(HotelSetupMXTest, HotelReadOfASettingWithoutHotelValuesIsRefused) {
    try {
        (void)THotelSetupMX::GetSetting(hsHotelID, 5);
        FAIL() << "no error";
    } catch (const ETesvoraException& e) {
        EXPECT_EQ(e.Message(), u"THotelSetupMX.GetSetting: Setting is called per hotel, but is "
                               u"not marked as a per hotel setting in "
                               u"HotelSetupKL.Setting.SearchKey: HotelID");
    }
    EXPECT_EQ(Slot(hsHotelID), "-1:");
}

// With the option and hotel 0, the read walks the shared hotel list and returns the first hotel
// value that differs from the default; when every hotel holds the default it returns the default,
// and with no hotels an empty string.
TEST_F(HotelSetupMXTest, BreakOnFirstDifferingDefault) {
    // The option set passed as the third argument of each read below.
    const TSettingOptionSet breakOption{shoBreakOnFirstDiffDefault};
    const struct {
        const char* Label;
        std::vector<int32_t> Hotels;
        const char16_t* Expected;
    } cases[] = {
        {"second hotel differs", {6, 5}, u"Hotel5.dll"},
        {"first hotel differs", {5, 6}, u"Hotel5.dll"},
        {"all hold the default", {6, 9}, u"CI_FlexControl.dll"},
        {"a hotel without its own value reads the row", {6, 7}, u"Global.dll"},
        {"no hotels", {}, u""},
    };
    for (const auto& c : cases) {
        // Sets the shared hotel list that the option walks, for this case only.
        TScopedSharedHotels hotels(c.Hotels);
        EXPECT_EQ(THotelSetupMX::GetSetting(kImport, 0, breakOption), c.Expected) << c.Label;
        // None of these walked results is cached: the slot stays empty after each case.
        EXPECT_EQ(Slot(kImport), "-1:") << c.Label << ": nothing cached";
    }
    // A slot filled for all hotels answers such a read too.
    EXPECT_EQ(THotelSetupMX::GetSetting(kImport, 0), u"Global.dll");
    TScopedSharedHotels hotels({6, 5});
    // With the slot filled under 0, a read for -1 with the option gets the cached Global.dll, not
    // the Hotel5.dll that walking {6, 5} gives above.
    EXPECT_EQ(THotelSetupMX::GetSetting(kImport, -1, breakOption), u"Global.dll");
}

// Typed reads parse the resolved text and give the default's value when the text does not parse.
TEST_F(HotelSetupMXTest, TypedReadsFallBackToTheDefault) {
    Execute(u"UPDATE HotelSetup SET KeyValue = 'twelve' WHERE SEARCHKEY = 'HotelID'");
    EXPECT_EQ(THotelSetupMX::GetSettingInt(hsHotelID, 0), 0); // default "0"
    EXPECT_TRUE(THotelSetupMX::GetSettingBool(hsInterface_CC_DibsTicket_Enabled, 0));
    EXPECT_EQ(THotelSetupMX::GetSettingFloat(hsVATValue2, 0), 0.0); // "11,00" is no number here
    // Float parsing follows the current format settings' decimal separator; with a comma in force,
    // the same text reads as 11.0.
    TScopedFormatSettings comma([] {
        TFormatSettings s = SettingsTestLocale();
        s.DecimalSeparator = u',';
        return s;
    }());
    EXPECT_EQ(THotelSetupMX::GetSettingFloat(hsVATValue2, 0), 11.0);
}

// --- writes -----------------------------------------------------------------------

TEST_F(HotelSetupMXTest, GlobalWriteOfAStoredSetting) {
    // The third argument is the hotel, 0 for all; the fourth lands in LabelName, as the row below
    // shows; a successful write returns true.
    ASSERT_TRUE(THotelSetupTX::SetSetting(hsHotelID, u"15", 0, u"Hotel number", u"note"));
    // Only the first line is compared, which is row 1.
    EXPECT_EQ(Setup().substr(0, Setup().find('\n')), "1|HotelID|15|Hotel number");
    // One entry by user 7 with the test clock's stamp, the old and new value in its text, and a
    // HotelSetupLog row for setup row 1 with customer -1 and old value 12.
    EXPECT_EQ(Log(), "1|7|05-11-2014 14:03:27|Hotel-setting \"HotelID\" changed value from "
                     "\"12\" to \"15\"|1|-1|12\n");
    // The write refreshes the slot under 0 with the new value.
    EXPECT_EQ(Slot(hsHotelID), "0:15");
    EXPECT_EQ(THotelSetupMX::GetSetting(hsHotelID, 0), u"15");
    Setting[hsHotelID].Loaded = -1; // the in-memory copy follows the write
    EXPECT_EQ(THotelSetupMX::GetSetting(hsHotelID, 0), u"15");
}

// After midnight, before the night audit, the hotel's day is still the one
// before: the change is stamped with that day and the clock's time.
TEST_F(HotelSetupMXTest, ChangeIsStampedWithTheHotelsSystemDate) {
    Execute(u"CREATE TABLE dbo.System (SYSTEMDATE DATETIME)");
    Execute(u"INSERT INTO System (SYSTEMDATE) VALUES ('2014-11-04 00:00:00')");
    // The date is read again before the write, so the stamp takes its day from the table just
    // filled, while the time of day still comes from the clock.
    THotelSetupTX::SystemDateReload();
    ASSERT_TRUE(THotelSetupTX::SetSetting(hsHotelID, u"15", 0));
    EXPECT_EQ(Rows(u"SELECT DateStamp FROM LogTesvora"), "04-11-2014 14:03:27\n");
}

// A write to a setting with no row inserts one, for hotel 0 and -1 alike; both are logged with
// customer -1 and old value N/A.
TEST_F(HotelSetupMXTest, GlobalWriteOfANewSetting) {
    for (int32_t customer : {0, -1}) {
        SCOPED_TRACE(customer);
        // A different setting per pass, so each pass inserts a new row.
        const TSetting s = customer == 0 ? hsExportFlags : hsExportCPRNumber;
        ASSERT_TRUE(THotelSetupTX::SetSetting(s, u"1", customer));
        EXPECT_EQ(Setting[s].Loaded, customer); // -1: the slot counts as empty
        EXPECT_EQ(THotelSetupMX::GetSetting(s, 0), u"1");
    }
    // The new rows take numbers 5 and 6, after the seed's four.
    EXPECT_EQ(Rows(u"SELECT HotelSetUpNumber, SEARCHKEY, KeyValue FROM HotelSetup WHERE "
                   u"HotelSetUpNumber > 4"),
              "5|ExportFlags|1\n6|ExportCPRNumber|1\n");
    EXPECT_EQ(Rows(u"SELECT h.HotelSetupNumber, h.CustomerNumber, h.OldKeyValue, l.Text FROM "
                   u"HotelSetupLog h JOIN LogTesvora l ON l.LogNumber = h.LogNumber"),
              "5|-1|N/A|Hotel-setting \"ExportFlags\" changed value from \"N/A\" to \"1\"\n"
              "6|-1|N/A|Hotel-setting \"ExportCPRNumber\" changed value from \"N/A\" to \"1\"\n");
}

// The first write for hotel 7 adds a value, number 5 after the seed's four; the second edits it in
// place, so hotel 7 ends with one value, and each write is logged with customer 7.
TEST_F(HotelSetupMXTest, HotelWriteAddsThenEditsTheHotelValue) {
    ASSERT_TRUE(THotelSetupTX::SetSetting(kImport, u"Seven.dll", 7));
    // A hotel write leaves the slot marked with that hotel and the written value.
    EXPECT_EQ(Slot(kImport), "7:Seven.dll");
    ASSERT_TRUE(THotelSetupTX::SetSetting(kImport, u"Seven2.dll", 7));
    EXPECT_EQ(HotelValues(), "3|5|1|Hotel5.dll\n3|6|2|CI_FlexControl.dll\n3|7|5|Seven2.dll\n"
                             "3|9|3|CI_FlexControl.dll\n4|5|4|\n");
    EXPECT_EQ(Log(), "1|7|05-11-2014 14:03:27|Hotel-setting \"Interface.CounsumptionImport.Name\" "
                     "changed value from \"N/A\" to \"Seven.dll\"|3|7|N/A\n"
                     "2|7|05-11-2014 14:03:27|Hotel-setting \"Interface.CounsumptionImport.Name\" "
                     "changed value from \"Seven.dll\" to \"Seven2.dll\"|3|7|Seven.dll\n");
    // The value for all hotels is untouched.
    EXPECT_EQ(THotelSetupMX::GetSetting(kImport, 0), u"Global.dll");
    // With the marker reset, the next read cannot come from the slot, and it still yields the
    // stored Seven2.dll.
    Setting[kImport].Loaded = -1;
    EXPECT_EQ(THotelSetupMX::GetSetting(kImport, 7), u"Seven2.dll");
}

// When the setting has no HotelSetup row, a hotel write inserts the row with the value and adds no
// hotel value, yet the log still records hotel 5.
TEST_F(HotelSetupMXTest, HotelWriteWithoutARowStoresTheValueForAllHotels) {
    ASSERT_TRUE(THotelSetupTX::SetSetting(hsCCILocalSiteNo, u"42", 5));
    EXPECT_EQ(Rows(u"SELECT HotelSetUpNumber, SEARCHKEY, KeyValue FROM HotelSetup WHERE "
                   u"HotelSetUpNumber > 4"),
              "5|Interface.CreditCard.LocalSiteNo|42\n");
    EXPECT_EQ(Rows(u"SELECT COUNT(*) FROM HotelSetupValueXTab WHERE HotelSetupNumber = 5"), "0\n");
    EXPECT_EQ(Rows(u"SELECT HotelSetupNumber, CustomerNumber, OldKeyValue FROM HotelSetupLog"),
              "5|5|N/A\n");
    // The slot is marked for hotel 5 even though the value went into the row.
    EXPECT_EQ(Slot(hsCCILocalSiteNo), "5:42");
    // Hotel 6 has no value of its own, so it reads the row's 42.
    EXPECT_EQ(THotelSetupMX::GetSetting(hsCCILocalSiteNo, 6), u"42");
}

TEST_F(HotelSetupMXTest, SuppressedLogWritesNoLogRows) {
    SuppressSetupLog = true;
    FUser.reset(); // nobody logged in: no log, so no user is needed
    // Without a hotel argument the row itself changes, as the last check shows.
    ASSERT_TRUE(THotelSetupTX::SetSetting(hsHotelID, u"20"));
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(Rows(u"SELECT KeyValue FROM HotelSetup WHERE SEARCHKEY = 'HotelID'"), "20\n");
}

// Without a user the log step throws, and nothing is written: no row, no log, and the read still
// gives ExportFlags' default.
TEST_F(HotelSetupMXTest, WriteWithoutUserIsRefusedAndWritesNothing) {
    FUser.reset();
    const std::string before = Setup();
    try {
        THotelSetupTX::SetSetting(hsExportFlags, u"1");
        FAIL() << "no error";
    } catch (const ETesvoraException& e) {
        EXPECT_EQ(e.Message(), u"THotelSetupMX.Log: No user is logged in!");
    }
    EXPECT_EQ(Setup(), before);
    EXPECT_EQ(Log(), "");
    // The default 0 also shows that the in-memory copy did not keep a row for the refused write.
    EXPECT_EQ(THotelSetupMX::GetSetting(hsExportFlags, 0), u"0");
}

// A per-hotel write of a setting not marked per hotel throws before any value or log row is
// written.
TEST_F(HotelSetupMXTest, HotelWriteOfASettingWithoutHotelValuesIsRefused) {
    const std::string before = HotelValues();
    try {
        THotelSetupTX::SetSetting(hsHotelID, u"3", 5);
        FAIL() << "no error";
    } catch (const ETesvoraException& e) {
        EXPECT_EQ(e.Message(), u"THotelSetupMX.SetSetting: Setting is written per hotel, but is "
                               u"not marked as a per hotel setting in "
                               u"HotelSetupKL.Setting.SearchKey: HotelID");
    }
    EXPECT_EQ(HotelValues(), before);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(THotelSetupMX::GetSetting(hsHotelID, 0), u"12");
}

// A write that fails part-way is undone as a whole, in the database and in the in-memory copy that
// reads use.
TEST_F(HotelSetupMXTest, FailedWriteLeavesNothingBehind) {
    (void)THotelSetupMX::GetSetting(hsHotelID, 0); // cached "12"
    // The change log's second table is gone: the write fails after its
    // first insert.
    Execute(u"DROP TABLE HotelSetupLog");
    // The LogTesvora insert has already run when the write fails; the count below shows it undone
    // too.
    EXPECT_ANY_THROW(THotelSetupTX::SetSetting(hsHotelID, u"77"));
    EXPECT_EQ(Rows(u"SELECT COUNT(*) FROM LogTesvora"), "0\n");
    // The row's value was not changed, and the read after it still gives the old 12.
    EXPECT_EQ(Rows(u"SELECT KeyValue FROM HotelSetup WHERE SEARCHKEY = 'HotelID'"), "12\n");
    EXPECT_EQ(THotelSetupMX::GetSetting(hsHotelID, 0), u"12");
    // A new setting: the row inserted before the failure is gone as well,
    // from the database and from the in-memory copy.
    EXPECT_ANY_THROW(THotelSetupTX::SetSetting(hsExportFlags, u"1"));
    // Still the seed's four rows.
    EXPECT_EQ(Rows(u"SELECT COUNT(*) FROM HotelSetup"), "4\n");
    // The read gives ExportFlags' default, so the copy holds no row for it either.
    EXPECT_EQ(THotelSetupMX::GetSetting(hsExportFlags, 0), u"0");
}

// A password setting's values are shown as asterisks in the log text, for the old value and the
// new one.
TEST_F(HotelSetupMXTest, SecretValuesAreMaskedInTheLog) {
    ASSERT_TRUE(THotelSetupTX::SetSetting(hsMAPIPassword, u"first-secret"));
    ASSERT_TRUE(THotelSetupTX::SetSetting(hsMAPIPassword, u"second-secret"));
    const std::string log = Log();
    // Neither secret occurs anywhere in the log lines, and Log includes the old-value column, so
    // that column is masked as well.
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;
    EXPECT_NE(log.find("changed value from \"N/A\" to \"********\""), std::string::npos) << log;
    // The value itself is stored as given: the program needs it.
    EXPECT_EQ(Rows(u"SELECT KeyValue FROM HotelSetup WHERE SEARCHKEY = 'MAPIPassword'"),
              "second-secret\n");
    EXPECT_EQ(THotelSetupMX::GetSetting(hsMAPIPassword, 0), u"second-secret");
}

// --- setup browser ------------------------------------------------------------------

// kSeed plus row 5 with a text, hotels 5, 6 and 9, user 7, log entries for
// rows 1 and 3, and two catalogue rows, one of them without a stored row.
const std::string kBrowserSeed =
    kSeed +
    "INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup) VALUES "
    "('CityName', 'Lund', 'City', 'Where the hotel is', 3);\n"
    "INSERT INTO dbo.Customer (CustomerNumber, CustomerTypeNumber, OnlineBookingAllowed, "
    "PaymentAtCheckin, PDFConversion, ProvisionPostOnGuest, LastName, HotelNumber) VALUES "
    "(5, 1, 0, 0, 0, 0, 'Hotel Five', 1), (6, 1, 0, 0, 0, 0, 'Hotel Six', 2), "
    "(9, 1, 0, 0, 0, 0, 'Hotel Nine', 3);\n"
    "INSERT INTO dbo.Personel (UserIDNumber, UserIDCode, FirstName, LastName, PASSWD, "
    "PasswordExpireAfter, UserTypeNumber, DateOfPassword) VALUES "
    "(7, 'ANNA', 'Anna', 'Berg', 'x', 0, 1, '2014-01-01 00:00:00.000');\n"
    "INSERT INTO dbo.LogTesvora (LogNumber, DateStamp, Text, UserIdNumber) VALUES "
    "(1, '2014-11-01 10:00:00.000', 'first', 7), (2, '2014-11-02 10:00:00.000', 'second', 7), "
    "(3, '2014-11-03 10:00:00.000', 'third', 7);\n"
    "INSERT INTO dbo.HotelSetupLog (LogNumber, HotelSetupNumber, CustomerNumber, OldKeyValue) "
    "VALUES (1, 1, 0, 'N/A'), (2, 3, 5, 'x'), (3, 3, 0, 'y');\n"
    "INSERT INTO dbo.HotelSetup_DefaultValues (Number, SearchKey, DefaultValue) VALUES "
    "(377, 'INTERFACE.CREDITCARD.DIBSTICKET.ENABLED', '0'), "
    "(380, 'Interface.CreditCard.DibsTicket.Url', 'https://example.invalid');\n";

// SetUp skips HotelSetupMXTest's own and calls the base directly, so the database is seeded once
// with kBrowserSeed, which already contains kSeed.
class HotelSetupBrowserTest : public HotelSetupMXTest {
protected:
    void SetUp() override {
        SettingsDatabaseTest::SetUp();
        Database(kBrowserSeed);
    }
    // The values of `field` in every row of `data` (as filtered), in order.
    static std::string Column(TDataSet& data, StringView field) {
        std::string out;
        for (data.First(); !data.Eof(); data.Next())
            out += (out.empty() ? "" : ",") + ToUtf8(data.FieldByName(field).AsString());
        return out;
    }
    // Every master row as "number|key|value|label|text|group|page", sorted.
    static std::string MasterRows(TDataSet& master) {
        std::vector<std::string> rows;
        for (master.First(); !master.Eof(); master.Next()) {
            std::string row;
            for (StringView field : {u"HotelSetUpNumber", u"SEARCHKEY", u"KeyValue", u"LabelName",
                                     u"TextValue", u"UserGroup", u"PageName"})
                row += (row.empty() ? "" : "|") + ToUtf8(master.FieldByName(field).AsString());
            rows.push_back(row);
        }
        std::sort(rows.begin(), rows.end());
        std::string out;
        for (const std::string& row : rows)
            out += row + "\n";
        return out;
    }
    // The caption of the tab page a key belongs to, which the master shows in PageName.
    static std::string Page(StringView key) {
        return ToUtf8(String(TabPageCaption[THotelSetupFX::GetPageName(key)]));
    }
};

// Each move of the master filters both detail datasets to the master row's number, so every detail
// walk sees only that row's hotel values and log entries.
TEST_F(HotelSetupBrowserTest, DetailsFollowTheMastersRow) {
    THotelSetupMX browser;
    TClientDataSet& master = *browser.GetMasterDataset();
    TClientDataSet& values = *browser.GetDetailDataset();
    TClientDataSet& log = *browser.HotelSetupLogDataSet();
    const struct {
        int Number;
        const char* Values; // hotel names, ordered by hotel number
        const char* Log;
    } expected[] = {{1, "", "first"},
                    {2, "", ""},
                    {3, "Hotel Five,Hotel Six,Hotel Nine", "third,second"},
                    {4, "Hotel Five", ""},
                    {5, "", ""}};
    std::set<int> seen;
    for (master.First(); !master.Eof(); master.Next()) {
        const int number = master.FieldByName(u"HotelSetUpNumber").AsInteger();
        // Taken before the details are walked and restored before Next, so the loop steps on from
        // this row whatever those walks did.
        const TBookmark here = master.GetBookmark();
        SCOPED_TRACE(number);
        const auto* c = std::find_if(std::begin(expected), std::end(expected),
                                     [&](const auto& e) { return e.Number == number; });
        ASSERT_NE(c, std::end(expected));
        seen.insert(number);
        for (TClientDataSet* detail : {&values, &log}) {
            EXPECT_TRUE(detail->Filtered());
            EXPECT_EQ(ToUtf8(detail->Filter()), "HotelSetUpNumber=" + std::to_string(number));
        }
        EXPECT_EQ(Column(values, u"LastName"), c->Values);
        // Row 3 has log entries 2 and 3, listed as third,second because entry 3 carries the later
        // stamp.
        EXPECT_EQ(Column(log, u"Text"), c->Log) << "the newest change first";
        master.GotoBookmark(here);
    }
    // Each of the five stored rows was visited once.
    EXPECT_EQ(seen.size(), std::size(expected));
}

// The log is ordered by stamp, newest first, and entries with the same stamp by log number,
// highest first.
TEST_F(HotelSetupBrowserTest, LogListsTheNewestChangeFirst) {
    // Log numbers do not follow the stamps: 4 was stamped before every other
    // change of row 3; 5 and 6 share the newest stamp.
    Execute(u"INSERT INTO dbo.LogTesvora (LogNumber, DateStamp, Text, UserIdNumber) VALUES "
            u"(4, '2014-10-01 09:00:00.000', 'older', 7), "
            u"(5, '2014-11-04 08:00:00.000', 'same time', 7), "
            u"(6, '2014-11-04 08:00:00.000', 'same time, logged later', 7)");
    Execute(u"INSERT INTO dbo.HotelSetupLog (LogNumber, HotelSetupNumber, CustomerNumber, "
            u"OldKeyValue) VALUES (4, 3, 0, 'z'), (5, 3, 0, 'z'), (6, 1, 0, 'z')");
    THotelSetupMX browser;
    TClientDataSet& master = *browser.GetMasterDataset();
    (void)browser.GetDetailDataset(); // the log follows the master with all three made
    TClientDataSet& log = *browser.HotelSetupLogDataSet();
    // Unfiltered, all seven entries show in that order across both setup rows.
    log.SetFiltered(false);
    EXPECT_EQ(Column(log, u"Text"), "same time, logged later,same time,third,second,first,older");
    std::map<int, std::string> logs;
    for (master.First(); !master.Eof(); master.Next()) {
        const TBookmark here = master.GetBookmark();
        logs[master.FieldByName(u"HotelSetUpNumber").AsInteger()] = Column(log, u"Text");
        master.GotoBookmark(here);
    }
    // Entry 4 has the lowest number but the oldest stamp, so it comes last for row 3.
    EXPECT_EQ(logs[3], "same time,third,second,older");
    EXPECT_EQ(logs[1], "same time, logged later,first");
}

// A search with no match empties the master, and both details get a filter that leaves them empty
// too.
TEST_F(HotelSetupBrowserTest, EmptyMasterShowsNoDetailRows) {
    THotelSetupMX browser;
    TClientDataSet& master = *browser.GetMasterDataset();
    TClientDataSet& values = *browser.GetDetailDataset();
    TClientDataSet& log = *browser.HotelSetupLogDataSet();
    browser.Search(u"no such setting", true, true, true);
    ASSERT_TRUE(master.IsEmpty());
    for (TClientDataSet* detail : {&values, &log}) {
        EXPECT_EQ(detail->Filter(), u"HotelSetUpNumber=-666");
        EXPECT_TRUE(detail->IsEmpty());
    }
}

// While the log dataset has not been made, moving the master leaves the values unfiltered, so all
// four seeded hotel values show.
TEST_F(HotelSetupBrowserTest, NoFilteringUntilAllThreeDatasetsExist) {
    THotelSetupMX browser;
    TClientDataSet& master = *browser.GetMasterDataset();
    TClientDataSet& values = *browser.GetDetailDataset();
    master.First();
    master.Next();
    EXPECT_FALSE(values.Filtered());
    EXPECT_EQ(values.RecordCount(), 4) << "every hotel value";
}

// While the shared client dataset has its controls disabled, moving the master does not refilter
// the details; after EnableControls the next move does.
TEST_F(HotelSetupBrowserTest, NoFilteringWhileTheSharedQueryIsDisabled) {
    THotelSetupMX browser;
    TClientDataSet& master = *browser.GetMasterDataset();
    TClientDataSet& values = *browser.GetDetailDataset();
    (void)browser.HotelSetupLogDataSet();
    ASSERT_TRUE(master.Locate(u"HotelSetUpNumber", {Variant(3)}));
    const String filter = values.Filter();
    ASSERT_EQ(filter, u"HotelSetUpNumber=3");
    TClientDataSet& shared = THotelSetupFX::Shared().Client();
    shared.DisableControls();
    ASSERT_TRUE(master.Locate(u"HotelSetUpNumber", {Variant(4)}));
    EXPECT_EQ(values.Filter(), filter);
    shared.EnableControls();
    ASSERT_TRUE(master.Locate(u"HotelSetUpNumber", {Variant(1)}));
    EXPECT_EQ(values.Filter(), u"HotelSetUpNumber=1");
}

// Search looks in the chosen columns among key, label and text, ignoring case, never in the value;
// catalogue rows match by key and are left out when a stored row has the same key, as number 377
// is for row 4.
TEST_F(HotelSetupBrowserTest, SearchChoosesTheColumnsToLookIn) {
    const std::string dibs = "4|Interface.CreditCard.DibsTicket.enabled|1|||2|" +
                             Page(u"Interface.CreditCard.DibsTicket.enabled") + "\n";
    const std::string city =
        "5|CityName|Lund|City|Where the hotel is|3|" + Page(u"CityName") + "\n";
    const std::string import = "3|Interface.CounsumptionImport.Name|Global.dll|Import||2|" +
                               Page(u"Interface.CounsumptionImport.Name") + "\n";
    // Catalogue rows without a stored row: 9000 + Number, nothing stored, group -1.
    const std::string url = "9380|Interface.CreditCard.DibsTicket.Url||||-1|" +
                            Page(u"Interface.CreditCard.DibsTicket.Url") + "\n";
    const struct {
        const char16_t* Text;
        bool Key, Label, TextValue;
        std::string Rows;
    } cases[] = {
        {u"dibsticket", true, false, false, dibs + url}, // case ignored; stored row not doubled
        {u"dibsticket", false, true, true, ""},
        {u"IMPORT", false, true, false, import}, // the label
        {u"import", true, false, false, import}, // the key
        {u"hotel is", false, false, true, city}, // the text
        {u"hotel is", true, true, false, ""},
        {u"Lund", true, true, true, ""}, // the value itself is not searched
    };
    // A new browser per case, so each result comes from this case's search alone.
    for (const auto& c : cases) {
        THotelSetupMX browser;
        browser.Search(c.Text, c.Key, c.Label, c.TextValue);
        EXPECT_EQ(MasterRows(*browser.GetMasterDataset()), c.Rows)
            << ToUtf8(c.Text) << " " << c.Key << c.Label << c.TextValue;
    }
}

TEST_F(HotelSetupBrowserTest, SearchReplacesThePreviousResult) {
    THotelSetupMX browser;
    // Before any search the master holds the five stored rows only; the catalogue row 9380 appears
    // only through a search.
    EXPECT_EQ(browser.GetMasterDataset()->RecordCount(), 5);
    browser.Search(u"CityName", true, false, false);
    EXPECT_EQ(Column(*browser.GetMasterDataset(), u"SEARCHKEY"), "CityName");
    // The second search's result replaces the first's instead of adding to it.
    browser.Search(u"HotelID", true, false, false);
    EXPECT_EQ(Column(*browser.GetMasterDataset(), u"SEARCHKEY"), "HotelID");
}

} // namespace
} // namespace tesvora::testing
