// The embedded hotel database's seed folder: seed.sql first, then the other
// scripts in name order, all in one transaction.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "EmbeddedEngine.h"
#include "db/DbTestSupport.h"
#include "tools/hoteldb/HotelDatabase.h"

namespace tesvora::testing {
namespace {

namespace fs = std::filesystem;

// Reduces each script to its bare file name, so the order ReadSeedFolder chose can be compared as
// a list of strings.
std::vector<std::string> FileNames(const std::vector<hoteldb::TSeedScript>& scripts) {
    std::vector<std::string> names;
    for (const auto& script : scripts)
        names.push_back(script.File.filename().string());
    return names;
}

// Opens the database file through the sqlite driver and joins the first column of each row with |.
// Two rows holding a and b give a|b.
std::string Texts(const fs::path& database, StringView sql) {
    auto connection =
        OpenDbClient({{u"Driver", u"sqlite"}, {u"Database", platform::FrameworkPath(database)}});
    std::string out;
    for (const TDbRow& row : connection->Query(sql).Rows) {
        if (!out.empty())
            out += "|";
        out += ToUtf8(row.at(0).AsString());
    }
    return out;
}

// Template for one account row. Account fills in the number and the text.
constexpr const char* kAccount =
    "INSERT INTO dbo.Accounts (AccountNumber, AccountText, AccountType) VALUES (%d, '%s', 1);";

std::string Account(int number, const std::string& text) {
    char line[200];
    // The text is inserted as is, so it must contain no single quote.
    std::snprintf(line, sizeof line, kAccount, number, text.c_str());
    return line;
}

TEST(HotelDatabaseSeed, SeedFirstThenOtherScriptsByName) {
    TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE();
    TTempFolder folder;
    // Each later script changes what the one before it wrote, so the end
    // state shows the order they ran in.
    folder.Write("seed/b_postings.sql",
                 "UPDATE dbo.Accounts SET AccountText = 'b' WHERE AccountNumber = 3;");
    folder.Write("seed/seed.sql", Account(1, "seed"));
    folder.Write("seed/a_settings.sql",
                 "UPDATE dbo.Accounts SET AccountText = 'a' WHERE AccountNumber = 1;\n" +
                     Account(3, "a"));
    folder.Write("seed/notes.txt", "not a script");
    // Neither the .txt file nor the script in a subfolder is picked up, as the expected list
    // shows.
    folder.Write("seed/sub/z.sql", Account(4, "nested"));

    const auto scripts = hoteldb::ReadSeedFolder(folder.Path() / "seed");
    EXPECT_EQ(FileNames(scripts),
              (std::vector<std::string>{"seed.sql", "a_settings.sql", "b_postings.sql"}));

    const fs::path database = folder.Path() / "hotel.db";
    hoteldb::CreateHotelDatabase(database, hoteldb::ReadTextFile(hoteldb::FindSchemaSql()),
                                 scripts);
    // seed.sql inserts account 1. a_settings renames it to a and adds account 3 as a, then
    // b_postings renames 3 to b. Any other order leaves seed or a behind, and account 4 from the
    // subfolder never appears.
    EXPECT_EQ(Texts(database, u"SELECT AccountText FROM dbo.Accounts ORDER BY AccountNumber"),
              "a|b");
}

// Only reads the folder, so this test runs without the embedded engine.
TEST(HotelDatabaseSeed, FolderWithoutSeedScriptRunsTheOthers) {
    TTempFolder folder;
    folder.Write("seed/settings.sql", Account(7, "only"));
    // Without a seed.sql the remaining scripts are still returned.
    EXPECT_EQ(FileNames(hoteldb::ReadSeedFolder(folder.Path() / "seed")),
              std::vector<std::string>{"settings.sql"});
}

TEST(HotelDatabaseSeed, MissingFolderIsRefused) {
    TTempFolder folder;
    // A folder that does not exist raises an Exception instead of yielding an empty list.
    EXPECT_THROW((void)hoteldb::ReadSeedFolder(folder.Path() / "nowhere"), Exception);
}

TEST(HotelDatabaseSeed, FailingScriptIsNamedAndNothingIsLeftBehind) {
    TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE();
    TTempFolder folder;
    folder.Write("seed/seed.sql", Account(1, "seed"));
    folder.Write("seed/broken.sql", "INSERT INTO dbo.NoSuchTable (X) VALUES (1);");
    const fs::path database = folder.Path() / "hotel.db";
    try {
        hoteldb::CreateHotelDatabase(database, hoteldb::ReadTextFile(hoteldb::FindSchemaSql()),
                                     hoteldb::ReadSeedFolder(folder.Path() / "seed"));
        FAIL() << "a failing seed script must raise";
    } catch (const Exception& e) {
        // The message names the failing script, so the broken file can be found.
        EXPECT_NE(ToUtf8(e.Message()).find("broken.sql"), std::string::npos) << e.what();
    }
    // No database file is left, so even the insert from seed.sql is not kept.
    EXPECT_FALSE(fs::exists(database));
}

// The demo folder as shipped: its scripts load together, and the settings
// that the export reads are stored.
TEST(HotelDatabaseSeed, DemoFolderLoads) {
    TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE();
    // The demo data lives in the source tree named by TESVORA_SOURCE_DIR. Without that variable
    // the test stops.
    const char* source = std::getenv("TESVORA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    TTempFolder folder;
    const fs::path database = folder.Path() / "hotel.db";
    hoteldb::CreateHotelDatabase(
        database, hoteldb::ReadTextFile(hoteldb::FindSchemaSql()),
        hoteldb::ReadSeedFolder(fs::path(source) / "data" / "demo" / "hotel"));
    // Values come back ordered by SEARCHKEY, not in the order the keys are listed in the IN
    // clause.
    EXPECT_EQ(Texts(database, u"SELECT KeyValue FROM dbo.HotelSetup WHERE SEARCHKEY IN "
                              u"('EconomySystem', 'ExportDecimalSeparator', "
                              u"'ExportPathBookkeepingDay', 'VATValueCode1') ORDER BY SEARCHKEY"),
              "4|2|out|S25");
    EXPECT_EQ(Texts(database, u"SELECT AccountText FROM dbo.Accounts WHERE AccountType = 7 AND "
                              u"MarkAsDeleted = '0'"),
              "Rounding differences");
}

} // namespace
} // namespace tesvora::testing
