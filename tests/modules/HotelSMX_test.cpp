// Hotel facts on the embedded hotel database: a single hotel answers from
// its settings, a multi-property installation from the hotel rows of table
// Customer and the settings stored per hotel customer.
#include "modules/HotelSMX.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "EmbeddedEngine.h"
#include "settings/HotelSetupContext.h"
#include "settings/HotelSetupTX.h"
#include "settings/SettingsTestSupport.h"
#include "util/UnitController.h"

namespace tesvora::testing {
namespace {

// The settings both set-ups share; rows 1 to 13 of HotelSetup, in this
// order, so that the hotel values below can name their rows.
const std::string kSettings = SetupRow("HotelName", "Tesvora Group") +        // 1
                              SetupRow("Address", "Centralvägen 5") +         // 2
                              SetupRow("ZipCode", "100 05") +                 // 3
                              SetupRow("CityName", "Stockholm") +             // 4
                              SetupRow("Telephone", "+46 8 100 00") +         // 5
                              SetupRow("EMail", "group@tesvora.example") +    // 6
                              SetupRow("SENo", "556000-0001") +               // 7
                              SetupRow("JournalNo", "J-ALL") +                // 8
                              SetupRow("CountryCode", "46") +                 // 9
                              SetupRow("NoOfBeds", "80") +                    // 10
                              SetupRow("NoOfConferenceRooms", "3") +          // 11
                              SetupRow("NoOfConferenceSquareMeters", "420") + // 12
                              SetupRow("NoOfConferenceParticipants", "150") + // 13
                              SetupRow("NoOfStars", "4") +                    // 14
                              SetupRow("HotelCurrency", "-1");                // 15

// Values per hotel customer: hotel 1 (customer 101) has numbers, hotel 2
// (customer 102) capacities that are no numbers, hotel 3 (customer 103)
// none of its own, so it reads the rows' values for all hotels.
const std::string kHotelValues =
    HotelValueRows(8, 101, 1, "J-101") + HotelValueRows(8, 102, 2, "") +
    HotelValueRows(10, 101, 3, "120") + HotelValueRows(10, 102, 4, "many") +
    HotelValueRows(11, 101, 5, "2") + HotelValueRows(11, 102, 6, "") +
    HotelValueRows(12, 101, 7, "210") + HotelValueRows(12, 102, 8, "12 m2") +
    HotelValueRows(13, 101, 9, "90") + HotelValueRows(13, 102, 10, "x") +
    HotelValueRows(14, 101, 11, " 5") + HotelValueRows(14, 102, 12, "4.5");

// Builds one Customer INSERT from raw SQL text. Callers pass strings already quoted ('Hotel Nord')
// and NULL unquoted so that a column can be left null. In this file's data, type 7 marks a hotel
// row and type 1 a guest, and the last four flags are always 0.
std::string CustomerRow(int customer, int type, const std::string& hotelNumber,
                        const std::string& name, const std::string& address, const std::string& zip,
                        const std::string& city, const std::string& phone,
                        const std::string& company, const std::string& country,
                        const std::string& local) {
    return "INSERT INTO dbo.Customer (CustomerNumber, CustomerTypeNumber, HotelNumber, LASTNAME, "
           "ADDRESS1, ZipCodeOverwrite, CityOverWrite, PHONENUMBER, COMPANYNUMBER, CountryNumber, "
           "LocalHotel, OnlineBookingAllowed, PaymentAtCheckin, PDFConversion, "
           "ProvisionPostOnGuest) VALUES (" +
           std::to_string(customer) + ", " + std::to_string(type) + ", " + hotelNumber + ", " +
           name + ", " + address + ", " + zip + ", " + city + ", " + phone + ", " + company + ", " +
           country + ", " + local + ", 0, 0, 0, 0);\n";
}

// Inserted out of order: the list is ordered by hotel number. Customer 900
// is a guest with a hotel number, 950 a hotel row of another database
// (negative number); neither is a hotel of the list.
const std::string kCustomers =
    CustomerRow(103, 7, "3", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "47", "NULL") +
    CustomerRow(101, 7, "1", "'Hotel Nord'", "'Nordgatan 1'", "'111 22'", "'Stockholm'",
                "'+46 8 111'", "'556677-8899'", "46", "1") +
    CustomerRow(102, 7, "2", "'Hotel Syd'", "'Sydvej 2'", "'5000'", "'Odense'", "'+45 66 22'",
                "'DK12345678'", "45", "0") +
    CustomerRow(900, 1, "9", "'A guest'", "'Gästgatan 9'", "'999'", "'Nowhere'", "'9'", "'9'", "46",
                "0") +
    CustomerRow(950, 7, "-4", "'Elsewhere'", "''", "''", "''", "''", "''", "46", "0");

// Country 47 has a null code, so a hotel in that country has a country number but an empty country
// code.
const std::string kCountries =
    "INSERT INTO dbo.Countries (CountryNumber, CountryCode, CountryName, CountryGroupNumber, "
    "CurrencyActiveOnline, MarkAsDeleted) VALUES (45, 'DK', 'Danmark', 1, 0, 0), "
    "(46, 'SE', 'Sverige', 1, 0, 0), (47, NULL, 'Norge', 1, 0, 0);\n";

// Hotel 1 has a default address and another kind; hotel 2 only another
// kind; customer 101's second default address comes later and is not used.
const std::string kMail =
    "INSERT INTO dbo.MailAddresses (MailAddressNumber, CustomerNumber, MailAddress, MailType) "
    "VALUES (1, 101, 'invoices@nord.example', 1), (2, 101, 'nord@tesvora.example', 0), "
    "(3, 102, 'invoices@syd.example', 1), (4, 101, 'old@nord.example', 0);\n";

// The setting row that selects the central-booking type. In these tests 7 makes the installation
// multi-property, and every other value tested gives a single hotel.
std::string CentralBookingType(int type) {
    return SetupRow("CentralBookingType", std::to_string(type));
}

class HotelSMXTest : public SettingsDatabaseTest {
protected:
    // The test is skipped when there is no embedded engine. The cached lists are dropped so that a
    // list read by an earlier test is not served.
    void SetUp() override {
        TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE();
        SettingsDatabaseTest::SetUp();
        Forget();
    }
    void TearDown() override {
        Forget();
        SettingsDatabaseTest::TearDown();
    }
    // Both lists are cached statically after their first read, so every change to the database
    // needs a Reload before it is seen.
    static void Forget() {
        THotelListSMX::Reload();
        TCountryListSMX::Reload();
    }
    // A new database with `seed`, in place of the test's earlier one.
    void Hotel(const std::string& seed = {}) {
        // A test may replace its database several times. The pool is renewed before the old file
        // is removed, and the first call finds no earlier file.
        if (!FDatabase.empty()) {
            FreshPool();
            fs::remove(FDatabase);
        }
        // The caches are dropped before the new database is made, so the next read loads from the
        // new database.
        Forget();
        Database(seed);
    }
    // A database with the shared settings, hotels, countries and mail
    // addresses, and the central-booking type `type`.
    void Installation(int type) {
        // kSettings comes first, so its rows keep the numbers that kHotelValues refers to.
        Hotel(kSettings + CentralBookingType(type) + kHotelValues + kCustomers + kCountries +
              kMail);
    }
};

// One fact of one hotel as text.
struct TFactCase {
    const char* Label;
    // Called only inside ExpectFacts, after the test's database is in place.
    std::function<String()> Fact;
    const char16_t* Expected;
};

// The out value starts at -99 so the text shows whether the getter wrote it. 'false -99' means it
// failed and left the value alone; 'true 120' means it answered 120.
std::string Capacity(bool (*get)(int32_t, int32_t&), int32_t hotel) {
    int32_t value = -99;
    const bool answer = get(hotel, value);
    return std::string(answer ? "true " : "false ") + std::to_string(value);
}

// Each fact is compared as UTF-8 text and carries its label, so a failure names its case.
void ExpectFacts(const std::vector<TFactCase>& cases) {
    for (const TFactCase& c : cases)
        EXPECT_EQ(ToUtf8(c.Fact()), ToUtf8(c.Expected)) << c.Label;
}

String Number(int32_t value) {
    return Ascii(std::to_string(value));
}

// The facts whose answer does not depend on the hotel in a single hotel,
// asked for hotel `h`.
std::vector<TFactCase> SingleHotelCases(int32_t h) {
    // h is captured by value. HotelNames and Currency take no hotel and give the same answer for
    // every h. Currency 46 follows from HotelCurrency -1, which defers to CountryCode 46.
    return {
        {"HotelName", [h] { return THotelSMX::HotelName(h, false); }, u"Tesvora Group"},
        {"HotelName relaxed", [h] { return THotelSMX::HotelName(h, true); }, u"Tesvora Group"},
        {"HotelNames", [] { return THotelSMX::HotelNames(u", "); }, u"Tesvora Group"},
        {"Address", [h] { return THotelSMX::Address(h); }, u"Centralvägen 5"},
        {"ZipCode", [h] { return THotelSMX::ZipCode(h); }, u"100 05"},
        {"City", [h] { return THotelSMX::City(h); }, u"Stockholm"},
        {"PhoneNumber", [h] { return THotelSMX::PhoneNumber(h); }, u"+46 8 100 00"},
        {"CVRNumber", [h] { return THotelSMX::CVRNumber(h); }, u"556000-0001"},
        {"JournalNumber", [h] { return THotelSMX::JournalNumber(h); }, u"J-ALL"},
        {"EmailAddress", [h] { return THotelSMX::EmailAddress(h, false); },
         u"group@tesvora.example"},
        {"EmailAddress relaxed", [h] { return THotelSMX::EmailAddress(h, true); },
         u"group@tesvora.example"},
        {"CountryNumber", [h] { return Number(THotelSMX::CountryNumber(h)); }, u"46"},
        {"CountryCode", [h] { return THotelSMX::CountryCode(h); }, u"SE"},
        {"Beds", [h] { return Ascii(Capacity(THotelSMX::GetNumberOfBeds, h)); }, u"true 80"},
        {"Conference rooms",
         [h] { return Ascii(Capacity(THotelSMX::GetNumberOfConferenceRooms, h)); }, u"true 3"},
        {"Conference square metres",
         [h] { return Ascii(Capacity(THotelSMX::GetNumberOfConferenceSquareMeters, h)); },
         u"true 420"},
        {"Conference participants",
         [h] { return Ascii(Capacity(THotelSMX::GetNumberOfConferenceParticipants, h)); },
         u"true 150"},
        {"Stars", [h] { return Ascii(Capacity(THotelSMX::GetNumberOfStars, h)); }, u"true 4"},
        {"NumberOfBeds", [h] { return Number(THotelSMX::NumberOfBeds(h)); }, u"80"},
        {"Currency", [] { return Number(THotelSMX::Currency()); }, u"46"},
    };
}

// Type 7 is left out because it is the multi-property type. With any other type, even hotels 0 and
// 9, which have no hotel row, read the group settings.
TEST_F(HotelSMXTest, SingleHotelAnswersFromTheSettingsWhateverTheHotelNumber) {
    // Every central-booking type but the multi-property one is a single
    // hotel here, hotel rows in table Customer or not.
    for (int type : {0, 4, 6, 8}) {
        Installation(type);
        for (int32_t hotel : {7, 0, 1, 9}) {
            SCOPED_TRACE("central-booking type " + std::to_string(type) + ", hotel " +
                         std::to_string(hotel));
            // SCOPED_TRACE adds the type and the hotel to every failure reported inside
            // ExpectFacts.
            ExpectFacts(SingleHotelCases(hotel));
        }
    }
}

// An empty database: HotelName falls back to 'Hotel Name', other texts to empty and numbers to 0,
// and the bed count still reports success with 0.
TEST_F(HotelSMXTest, SingleHotelWithoutStoredSettingsAnswersTheDefaults) {
    Hotel();
    ExpectFacts({
        {"HotelName", [] { return THotelSMX::HotelName(1, false); }, u"Hotel Name"},
        {"HotelNames", [] { return THotelSMX::HotelNames(u" / "); }, u"Hotel Name"},
        {"Address", [] { return THotelSMX::Address(1); }, u""},
        {"JournalNumber", [] { return THotelSMX::JournalNumber(1); }, u""},
        {"EmailAddress relaxed", [] { return THotelSMX::EmailAddress(1, true); }, u""},
        {"CountryNumber", [] { return Number(THotelSMX::CountryNumber(1)); }, u"0"},
        {"CountryCode", [] { return THotelSMX::CountryCode(1); }, u""},
        {"Beds", [] { return Ascii(Capacity(THotelSMX::GetNumberOfBeds, 1)); }, u"true 0"},
        {"Currency", [] { return Number(THotelSMX::Currency()); }, u"0"},
    });
}

TEST_F(HotelSMXTest, MultiPropertyAnswersFromTheHotelRows) {
    Installation(7);
    // Hotel 2's own empty journal number stays empty and does not fall back to J-ALL, while hotel
    // 3, with no value of its own, gets J-ALL. Relaxed mail falls back to the group EMail setting.
    // A relaxed name joins all names with ' / ', and hotel 3's empty name leaves the trailing
    // separator.
    ExpectFacts({
        // Hotel 1: every column filled.
        {"1 HotelName", [] { return THotelSMX::HotelName(1, false); }, u"Hotel Nord"},
        {"1 HotelName relaxed", [] { return THotelSMX::HotelName(1, true); }, u"Hotel Nord"},
        {"1 Address", [] { return THotelSMX::Address(1); }, u"Nordgatan 1"},
        {"1 ZipCode", [] { return THotelSMX::ZipCode(1); }, u"111 22"},
        {"1 City", [] { return THotelSMX::City(1); }, u"Stockholm"},
        {"1 PhoneNumber", [] { return THotelSMX::PhoneNumber(1); }, u"+46 8 111"},
        {"1 CVRNumber", [] { return THotelSMX::CVRNumber(1); }, u"556677-8899"},
        {"1 JournalNumber", [] { return THotelSMX::JournalNumber(1); }, u"J-101"},
        {"1 EmailAddress", [] { return THotelSMX::EmailAddress(1, false); },
         u"nord@tesvora.example"},
        {"1 EmailAddress relaxed", [] { return THotelSMX::EmailAddress(1, true); },
         u"nord@tesvora.example"},
        {"1 CountryNumber", [] { return Number(THotelSMX::CountryNumber(1)); }, u"46"},
        {"1 CountryCode", [] { return THotelSMX::CountryCode(1); }, u"SE"},
        // Hotel 2: no default mail address, an empty journal number of its own.
        {"2 HotelName", [] { return THotelSMX::HotelName(2, false); }, u"Hotel Syd"},
        {"2 City", [] { return THotelSMX::City(2); }, u"Odense"},
        {"2 CVRNumber", [] { return THotelSMX::CVRNumber(2); }, u"DK12345678"},
        {"2 JournalNumber", [] { return THotelSMX::JournalNumber(2); }, u""},
        {"2 EmailAddress", [] { return THotelSMX::EmailAddress(2, false); }, u""},
        {"2 EmailAddress relaxed", [] { return THotelSMX::EmailAddress(2, true); },
         u"group@tesvora.example"},
        {"2 CountryCode", [] { return THotelSMX::CountryCode(2); }, u"DK"},
        // Hotel 3: null columns, a country without a code, no values of its
        // own (the journal number for all hotels).
        {"3 HotelName", [] { return THotelSMX::HotelName(3, false); }, u""},
        {"3 HotelName relaxed", [] { return THotelSMX::HotelName(3, true); },
         u"Hotel Nord / Hotel Syd / "},
        {"3 Address", [] { return THotelSMX::Address(3); }, u""},
        {"3 PhoneNumber", [] { return THotelSMX::PhoneNumber(3); }, u""},
        {"3 JournalNumber", [] { return THotelSMX::JournalNumber(3); }, u"J-ALL"},
        {"3 CountryNumber", [] { return Number(THotelSMX::CountryNumber(3)); }, u"47"},
        {"3 CountryCode", [] { return THotelSMX::CountryCode(3); }, u""},
        // Hotel 9: no hotel row (customer 900 is a guest).
        {"9 HotelName", [] { return THotelSMX::HotelName(9, false); }, u""},
        {"9 HotelName relaxed", [] { return THotelSMX::HotelName(9, true); },
         u"Hotel Nord / Hotel Syd / "},
        {"9 Address", [] { return THotelSMX::Address(9); }, u""},
        {"9 ZipCode", [] { return THotelSMX::ZipCode(9); }, u""},
        {"9 City", [] { return THotelSMX::City(9); }, u""},
        {"9 PhoneNumber", [] { return THotelSMX::PhoneNumber(9); }, u""},
        {"9 CVRNumber", [] { return THotelSMX::CVRNumber(9); }, u""},
        {"9 JournalNumber", [] { return THotelSMX::JournalNumber(9); }, u""},
        {"9 EmailAddress", [] { return THotelSMX::EmailAddress(9, false); }, u""},
        {"9 EmailAddress relaxed", [] { return THotelSMX::EmailAddress(9, true); },
         u"group@tesvora.example"},
        {"9 CountryNumber", [] { return Number(THotelSMX::CountryNumber(9)); }, u"0"},
        {"9 CountryCode", [] { return THotelSMX::CountryCode(9); }, u""},
        // A row of another database is no hotel here.
        {"-4 HotelName", [] { return THotelSMX::HotelName(-4, false); }, u""},
        // All hotel names, in hotel-number order.
        {"HotelNames", [] { return THotelSMX::HotelNames(u"|"); }, u"Hotel Nord|Hotel Syd|"},
        {"Currency", [] { return Number(THotelSMX::Currency()); }, u"46"},
    });
}

// A getter answers true only when the hotel's own value parses as a whole number: ' 5' does, while
// '4.5', '12 m2', 'many' and '' do not. A hotel without values of its own reads the value for all
// hotels, and a hotel without a row fails.
TEST_F(HotelSMXTest, MultiPropertyCapacitiesAreTheHotelsSettingsWhenTheyAreNumbers) {
    Installation(7);
    using TGet = bool (*)(int32_t, int32_t&);
    const struct {
        const char* Label;
        TGet Get;
        const char* Hotel1; // own numbers
        const char* Hotel2; // own texts that are no numbers
        const char* Hotel3; // no values of its own: the values for all hotels
        const char* Hotel9; // no hotel row
    } cases[] = {
        {"beds", THotelSMX::GetNumberOfBeds, "true 120", "false -99", "true 80", "false -99"},
        {"conference rooms", THotelSMX::GetNumberOfConferenceRooms, "true 2", "false -99", "true 3",
         "false -99"},
        {"square metres", THotelSMX::GetNumberOfConferenceSquareMeters, "true 210", "false -99",
         "true 420", "false -99"},
        {"participants", THotelSMX::GetNumberOfConferenceParticipants, "true 90", "false -99",
         "true 150", "false -99"},
        {"stars", THotelSMX::GetNumberOfStars, "true 5", "false -99", "true 4", "false -99"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Capacity(c.Get, 1), c.Hotel1) << c.Label;
        EXPECT_EQ(Capacity(c.Get, 2), c.Hotel2) << c.Label;
        EXPECT_EQ(Capacity(c.Get, 3), c.Hotel3) << c.Label;
        EXPECT_EQ(Capacity(c.Get, 9), c.Hotel9) << c.Label;
    }
    // NumberOfBeds turns a failed read into 0.
    EXPECT_EQ(THotelSMX::NumberOfBeds(1), 120);
    EXPECT_EQ(THotelSMX::NumberOfBeds(2), 0);
    EXPECT_EQ(THotelSMX::NumberOfBeds(9), 0);
}

// Type 7 with no hotel rows: names and city are empty, relaxed mail still falls back to the group
// setting, and capacities fail because hotel 1 has no row.
TEST_F(HotelSMXTest, MultiPropertyWithoutHotelRows) {
    Hotel(kSettings + CentralBookingType(7));
    ExpectFacts({
        {"HotelNames", [] { return THotelSMX::HotelNames(u" / "); }, u""},
        {"HotelName relaxed", [] { return THotelSMX::HotelName(1, true); }, u""},
        {"City", [] { return THotelSMX::City(1); }, u""},
        {"EmailAddress relaxed", [] { return THotelSMX::EmailAddress(1, true); },
         u"group@tesvora.example"},
        {"CountryCode", [] { return THotelSMX::CountryCode(1); }, u""},
        {"Beds", [] { return Ascii(Capacity(THotelSMX::GetNumberOfBeds, 1)); }, u"false -99"},
    });
}

// HotelCurrency -1, a missing value or a value that is no number defers to the CountryCode
// setting. Any other number, 0 included, is itself the currency. With nothing stored the result is
// 0.
TEST_F(HotelSMXTest, CurrencyIsTheHotelCurrencyOrTheCountry) {
    const struct {
        const char* Label;
        std::string Settings;
        int32_t Expected;
    } cases[] = {
        {"-1 and country 45", SetupRow("HotelCurrency", "-1") + SetupRow("CountryCode", "45"), 45},
        {"own currency", SetupRow("HotelCurrency", "752") + SetupRow("CountryCode", "45"), 752},
        {"currency 0", SetupRow("HotelCurrency", "0") + SetupRow("CountryCode", "45"), 0},
        {"no currency stored", SetupRow("CountryCode", "47"), 47},
        {"currency no number", SetupRow("HotelCurrency", "SEK") + SetupRow("CountryCode", "46"),
         46},
        {"nothing stored", "", 0},
    };
    // Hotel replaces the database for each case, so no setting leaks from one case into the next.
    for (const auto& c : cases) {
        Hotel(c.Settings);
        EXPECT_EQ(THotelSMX::Currency(), c.Expected) << c.Label;
    }
}

// The list holds only hotel-type rows, in hotel-number order whatever the insert order. Guest 900
// and customer 950, whose number is negative, are left out.
TEST_F(HotelSMXTest, SharedHotelListIsReadOnceInHotelNumberOrder) {
    Installation(7);
    std::string listed;
    // A missing hotel number is printed as -1.
    for (const THotelListRow& row : THotelListSMX::Hotels())
        listed += std::to_string(row.HotelNumber.value_or(-1)) + ":" +
                  std::to_string(row.CustomerNumber) + ":" + ToUtf8(row.LastName) + ":" +
                  (row.LocalHotel ? "local" : "-") + ";";
    EXPECT_EQ(listed, "1:101:Hotel Nord:local;2:102:Hotel Syd:-;3:103::-;");
    EXPECT_EQ(THotelListSMX::CustomerNumbers(), (std::vector<int32_t>{101, 102, 103}));

    // A hotel without a number is listed (first: nulls sort before numbers)
    // but located by no number.
    Execute(u"INSERT INTO dbo.Customer (CustomerNumber, CustomerTypeNumber, HotelNumber, "
            u"LASTNAME, OnlineBookingAllowed, PaymentAtCheckin, PDFConversion, "
            u"ProvisionPostOnGuest) VALUES (104, 7, NULL, 'Hotel Nummerlös', 0, 0, 0, 0)");
    // The insert above went straight to the database, and the cached list does not see it.
    EXPECT_EQ(THotelListSMX::Hotels().size(), 3u) << "the list is kept until Reload";
    THotelListSMX::Reload();
    ASSERT_EQ(THotelListSMX::Hotels().size(), 4u);
    // The hotel without a number is listed, but no number, 0 included, locates it.
    EXPECT_EQ(THotelListSMX::Locate(0), nullptr);
    EXPECT_EQ(THotelSMX::HotelNames(u","), u"Hotel Nummerlös,Hotel Nord,Hotel Syd,");
    ASSERT_NE(THotelListSMX::Locate(2), nullptr);
    EXPECT_EQ(THotelListSMX::Locate(2)->CustomerNumber, 102);
}

// The demo hotel (data/demo/hotel) gives the same facts as a single hotel
// and, switched to multi-property, from its hotel row.
TEST_F(HotelSMXTest, DemoHotel) {
    // The seed folder is looked up under TESVORA_SOURCE_DIR, or under the working directory when
    // that variable is unset. Its scripts are joined in the order ReadSeedFolder returns them.
    const char* source = std::getenv("TESVORA_SOURCE_DIR");
    std::string seed;
    for (const hoteldb::TSeedScript& script : hoteldb::ReadSeedFolder(
             fs::path(source != nullptr ? source : ".") / "data" / "demo" / "hotel"))
        seed += script.Text + "\n";
    Hotel(seed);
    // All facts of hotel 1 in one '|'-joined line, so the single-hotel and multi-property answers
    // can be compared as a whole.
    const auto facts = [] {
        return ToUtf8(THotelSMX::HotelName(1, false) + u"|" + THotelSMX::Address(1) + u"|" +
                      THotelSMX::ZipCode(1) + u"|" + THotelSMX::City(1) + u"|" +
                      THotelSMX::PhoneNumber(1) + u"|" + THotelSMX::CVRNumber(1) + u"|" +
                      THotelSMX::EmailAddress(1, false) + u"|" + THotelSMX::JournalNumber(1) +
                      u"|" + THotelSMX::CountryCode(1)) +
               "|" + std::to_string(THotelSMX::NumberOfBeds(1)) + "|" +
               std::to_string(THotelSMX::Currency());
    };
    const std::string expected = "Hotel Tesvora Demo|Storgatan 1|111 22|Stockholm|+46 8 123 456 "
                                 "00|556123-4567|reception@tesvora-demo.example|ST-1001|SE|212|46";
    EXPECT_EQ(facts(), expected);
    // In a single hotel the hotel number is ignored, so hotel 2 gets hotel 1's address.
    EXPECT_EQ(THotelSMX::Address(2), u"Storgatan 1") << "a single hotel has no hotel numbers";
    Execute(u"INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue) VALUES ('CentralBookingType', '7')");
    // The setting was inserted directly, so the settings cache has to be cleared before the switch
    // to type 7 is seen.
    THotelSetupTX::CacheClear();
    // The demo's hotel row gives the same facts as its settings did.
    EXPECT_EQ(facts(), expected);
    EXPECT_EQ(THotelSMX::HotelNames(u" / "), u"Hotel Tesvora Demo");
    EXPECT_EQ(THotelSMX::Address(2), u"") << "the demo group has hotel 1 only";
}

// Settings stored per hotel are walked over the customer numbers that the shared-hotel provider
// yields. With breakOnFirst the walk stops at customer 101's J-101.
TEST_F(HotelSMXTest, SharedHotelListIsWhatTheSettingsWalk) {
    Installation(7);
    const TSettingOptionSet breakOnFirst{shoBreakOnFirstDiffDefault};
    // Installed when the units started: no provider of the test's own.
    EnsureUnitsStarted();
    EXPECT_EQ(SharedHotels(), (std::vector<int32_t>{101, 102, 103}));
    EXPECT_EQ(THotelSetupTX::Setting(hsJournalNo, 0, breakOnFirst), u"J-101");
    // A provider installed on top takes its place for its scope.
    TScopedSharedHotels none(std::vector<int32_t>{});
    // The empty provider above stays in force to the end of the test, so no hotel is walked and
    // the answer is empty.
    EXPECT_EQ(THotelSetupTX::Setting(hsJournalNo, 0, breakOnFirst), u"");
}

// Only MailType 0 counts, and of customer 101's two such addresses the one numbered 2 wins over 4.
// A customer with only another kind, or with no row at all, gets an empty text.
TEST_F(HotelSMXTest, DefaultMailAddressIsTheFirstOfItsKind) {
    Installation(7);
    EXPECT_EQ(TMailAddressSMX::DefaultMailAddress(101), u"nord@tesvora.example");
    EXPECT_EQ(TMailAddressSMX::DefaultMailAddress(102), u"");
    EXPECT_EQ(TMailAddressSMX::DefaultMailAddress(555), u"");
}

// Country codes are cached on first read, so the update to 47 stays hidden until Reload. A null
// code and an unknown country both give empty text.
TEST_F(HotelSMXTest, CountryListIsReadOnce) {
    Installation(7);
    EXPECT_EQ(TCountryListSMX::CountryCode(45), u"DK");
    EXPECT_EQ(TCountryListSMX::CountryCode(47), u"");
    EXPECT_EQ(TCountryListSMX::CountryCode(0), u"");
    Execute(u"UPDATE dbo.Countries SET CountryCode = 'NO' WHERE CountryNumber = 47");
    EXPECT_EQ(TCountryListSMX::CountryCode(47), u"");
    TCountryListSMX::Reload();
    EXPECT_EQ(TCountryListSMX::CountryCode(47), u"NO");
}

} // namespace
} // namespace tesvora::testing
