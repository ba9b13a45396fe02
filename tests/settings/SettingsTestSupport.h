// A hotel for the settings tests: an embedded database in a private folder
// (the schema plus the caller's seed), the user file that the connection
// states read, a fresh pool, an empty settings cache, a fixed clock and
// regional settings, and a logged-in user. Statements run behind the
// framework's back through a connection of their own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EmbeddedEngine.h"
#include "db/DbTestSupport.h"
#include "platform/Clock.h"
#include "settings/HotelSetupContext.h"
#include "settings/HotelSetupFX.h"
#include "settings/HotelSetupKL.h"
#include "settings/HotelSetupMX.h"
#include "tools/hoteldb/HotelDatabase.h"
#include "util/FormatSettings.h"

namespace tesvora::testing {

namespace fs = std::filesystem;

inline TFormatSettings SettingsTestLocale() {
    TFormatSettings s;
    s.DecimalSeparator = u'.';
    s.DateSeparator = u'-';
    s.TimeSeparator = u':';
    s.ShortDateFormat = u"dd/mm/yyyy";
    s.LongTimeFormat = u"hh:nn:ss";
    return s;
}

// Forgets every cached value and the system date.
inline void EmptySettingsCache() {
    for (TSettingRecord& record : Setting) {
        record.Loaded = -1;
        record.Cached.clear();
    }
    THotelSetupFX::ReloadSystemDate();
}

class SettingsDatabaseTest : public ::testing::Test {
protected:
    // User 7 is logged in; the clock stands at 5 November 2014, 14:03:27.
    void SetUp() override {
        platform::SetClockOverride([] { return platform::LocalTime{2014, 11, 5, 14, 3, 27, 0}; });
        FLocale = std::make_unique<TScopedFormatSettings>(SettingsTestLocale());
        FUser = std::make_unique<TScopedLoggedInUser>(7);
        SuppressSetupLog = false;
    }

    void TearDown() override {
        THotelSetupFX::FreeSetupLock();
        FreshPool();
        EmptySettingsCache();
        FHome.reset();
        FUser.reset();
        FLocale.reset();
        platform::SetClockOverride({});
        SuppressSetupLog = false;
    }

    // The database with the schema and `seed`, and the framework pointed at it.
    // Called last in a fixture's SetUp: without the engine the test skips.
    void Database(const std::string& seed = {}) {
        TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE();
        FDatabase = FFolder.Path() / "hotel.db";
        hoteldb::CreateHotelDatabase(FDatabase, hoteldb::ReadTextFile(hoteldb::FindSchemaSql()),
                                     seed);
        hoteldb::WriteUserFile(FFolder.Path() / "home", FDatabase);
        FHome.reset();
        FHome = std::make_unique<TScopedEnv>("TESVORA_HOME", (FFolder.Path() / "home").string());
        FreshPool();
        EmptySettingsCache();
    }

    [[nodiscard]] std::unique_ptr<TDbClientConnection> Connect() const {
        return OpenDbClient(
            {{u"Driver", u"sqlite"}, {u"Database", platform::FrameworkPath(FDatabase)}});
    }
    // Runs a statement behind the framework's back.
    void Execute(StringView sql) const { (void)Connect()->Execute(sql); }
    // The rows of a query, one line per row, values joined by "|" (NULL as
    // "<null>").
    [[nodiscard]] std::string Rows(StringView sql) const {
        std::string out;
        for (const TDbRow& row : Connect()->Query(sql).Rows) {
            std::string line;
            for (const Variant& value : row) {
                if (!line.empty() || &value != &row.front())
                    line += "|";
                line += value.IsNullOrEmpty() ? "<null>" : ToUtf8(value.AsString());
            }
            out += line + "\n";
        }
        return out;
    }

    TTempFolder FFolder;
    fs::path FDatabase;
    std::unique_ptr<TScopedEnv> FHome;
    std::unique_ptr<TScopedFormatSettings> FLocale;
    std::unique_ptr<TScopedLoggedInUser> FUser;
};

// A HotelSetup row as a seed statement.
inline std::string SetupRow(const std::string& key, const std::string& value,
                            const std::string& label = "") {
    return "INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup) "
           "VALUES ('" +
           key + "', '" + value + "', '" + label + "', '', 2);\n";
}

// A hotel value (value row and link) for setting row `row` as seed statements.
inline std::string HotelValueRows(int row, int customer, int valueNumber,
                                  const std::string& value) {
    return "INSERT INTO dbo.HotelSetupValue (PK_ValueNumber, KeyValue) VALUES (" +
           std::to_string(valueNumber) + ", '" + value + "');\n" +
           "INSERT INTO dbo.HotelSetupValueXTab (HotelSetupNumber, CustomerNumber, "
           "FK_ValueNumber) VALUES (" +
           std::to_string(row) + ", " + std::to_string(customer) + ", " +
           std::to_string(valueNumber) + ");\n";
}

} // namespace tesvora::testing
