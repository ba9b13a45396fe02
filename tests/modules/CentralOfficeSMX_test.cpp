// The central-office switches: each read from its hotel setting, the central
// booking type as a member, and the local hotel of a multi-property
// installation from the shared hotel list.
#include "modules/CentralOfficeSMX.h"

#include <gtest/gtest.h>

#include <string>

#include "EmbeddedEngine.h"
#include "modules/HotelSMX.h"
#include "settings/SettingsTestSupport.h"
#include "util/Exceptions.h"

namespace tesvora::testing {
namespace {

class CentralOfficeSMXTest : public SettingsDatabaseTest {
protected:
    void SetUp() override {
        TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE();
        SettingsDatabaseTest::SetUp();
    }
    void TearDown() override {
        THotelListSMX::Reload();
        SettingsDatabaseTest::TearDown();
    }
    // A fresh database with `seed` for each case.
    void Fresh(const std::string& seed) {
        FreshPool();
        std::filesystem::remove(FFolder.Path() / "hotel.db");
        Database(seed);
        THotelListSMX::Reload(); // the shared list of the new database
    }
};

std::string Customer(int customer, int type, const std::string& hotelNumber,
                     const std::string& local) {
    return "INSERT INTO dbo.Customer (CustomerNumber, CustomerTypeNumber, HotelNumber, "
           "LocalHotel, OnlineBookingAllowed, PaymentAtCheckin, PDFConversion, "
           "ProvisionPostOnGuest) VALUES (" +
           std::to_string(customer) + ", " + std::to_string(type) + ", " + hotelNumber + ", " +
           local + ", 0, 0, 0, 0);\n";
}

// A customer of the hotel type.
std::string Hotel(int customer, const std::string& hotelNumber, const std::string& local) {
    return Customer(customer, 7, hotelNumber, local);
}

TEST_F(CentralOfficeSMXTest, SwitchesReadTheirSettings) {
    const struct {
        const char* Key;
        bool (*Read)(int32_t);
    } cases[] = {
        {"BookkeepingPerHotel", &TCentralOfficeSMX::BookkeepingPerHotel},
        {"CentralBookingRefreshPlansOnActivate",
         &TCentralOfficeSMX::CentralBookingRefreshPlansOnActivate},
        {"CentralOfficeSeperateResSeries", &TCentralOfficeSMX::CentralOfficeSeperateResSeries},
        {"ExportOnDomino", &TCentralOfficeSMX::ExportOnDomino},
    };
    for (const auto& c : cases) {
        Fresh(SetupRow(c.Key, "1"));
        EXPECT_TRUE(c.Read(0)) << c.Key;
        EXPECT_TRUE(c.Read(-1)) << c.Key;
        Fresh(SetupRow(c.Key, "0"));
        EXPECT_FALSE(c.Read(0)) << c.Key;
        // None of them has values per hotel: the settings access refuses a
        // hotel's customer number.
        try {
            (void)c.Read(5);
            ADD_FAILURE() << "no error for " << c.Key;
        } catch (const ETesvoraException& e) {
            EXPECT_EQ(ToUtf8(e.Message()),
                      "THotelSetupMX.GetSetting: Setting is called per hotel, but is not marked as "
                      "a per hotel setting in HotelSetupKL.Setting.SearchKey: " +
                          std::string(c.Key));
        }
    }
    // Without a stored value: ExportOnDomino has its default "0", the others none.
    Fresh("");
    for (const auto& c : cases)
        EXPECT_FALSE(c.Read(0)) << c.Key;
}

TEST_F(CentralOfficeSMXTest, CentralBookingTypeAsAMember) {
    const struct {
        const char* Stored;
        TCentralOfficeType Expected;
    } cases[] = {
        {nullptr, cotNone}, {"0", cotNone}, {"1", cotChainQuery}, {"4", cotCentralDirect},
        {"7", cotMPMS},     {"8", cotNone}, {"-1", cotNone},      {"abc", cotNone},
    };
    for (const auto& c : cases) {
        Fresh(c.Stored ? SetupRow("CentralBookingType", c.Stored) : "");
        EXPECT_EQ(TCentralOfficeSMX::CentralBookingType(), c.Expected)
            << (c.Stored ? c.Stored : "none");
    }
}

TEST_F(CentralOfficeSMXTest, HotelNumberLocalIsZeroOutsideAMultiPropertyInstallation) {
    const std::string hotels = Hotel(100, "1", "0") + Hotel(200, "2", "1");
    for (int type = 0; type < CentralOfficeTypeCount; ++type) {
        Fresh(hotels + SetupRow("CentralBookingType", std::to_string(type)));
        EXPECT_EQ(TCentralOfficeSMX::HotelNumberLocal(), type == cotMPMS ? 2 : 0) << type;
    }
}

TEST_F(CentralOfficeSMXTest, HotelNumberLocalFromTheHotelList) {
    const std::string mpms = SetupRow("CentralBookingType", "7");
    const struct {
        const char* Label;
        std::string Hotels;
        int32_t Expected;
    } cases[] = {
        {"first local hotel", Hotel(300, "3", "1") + Hotel(200, "2", "0") + Hotel(400, "4", "1"),
         3},
        {"no local hotel", Hotel(100, "1", "0") + Hotel(200, "2", "NULL"), 0},
        {"no hotels", "", 0},
        {"local hotel without number", Hotel(100, "NULL", "1") + Hotel(200, "2", "1"), 0},
        // A negative hotel number is no hotel of this database.
        {"negative hotel number", Hotel(100, "-1", "1") + Hotel(200, "2", "1"), 2},
    };
    for (const auto& c : cases) {
        // A customer of another type is no hotel.
        Fresh(c.Hotels + mpms + Customer(900, 1, "9", "1"));
        EXPECT_EQ(TCentralOfficeSMX::HotelNumberLocal(), c.Expected) << c.Label;
    }
}

} // namespace
} // namespace tesvora::testing
