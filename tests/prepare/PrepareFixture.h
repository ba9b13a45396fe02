// A host for the preparation tests: a private working folder (the daily log
// goes to its Logs folder), captured message boxes, fixed regional settings,
// export objects below 4 GiB, and hotel settings from a table of fixed
// values (the catalogue default for every setting the table leaves out).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EmbeddedEngine.h"
#include "db/DbTestSupport.h"
#include "export/ExportFixture.h"
#include "prepare/FixedSettings.h"
#include "tools/hoteldb/HotelDatabase.h"

namespace tesvora::testing {

class PrepareTest : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        FScope = std::make_unique<TScopedExportSettings>(FSettingsSource);
    }
    void TearDown() override {
        FScope.reset();
        ExportTest::TearDown();
    }

    void Set(TSetting s, String value) { FSettingsSource.Values[s] = std::move(value); }

    TFixedSettings FSettingsSource;
    std::unique_ptr<TScopedExportSettings> FScope;
};

// A message as the daily log keeps it: the first colon becomes a tab.
inline std::string Logged(std::string message) {
    if (const size_t colon = message.find(':'); colon != std::string::npos)
        message[colon] = '\t';
    return message;
}

// A short string's bytes as UTF-8, for comparisons.
template <size_t N> std::string Str(const TShortString<N>& s) {
    return ToUtf8(Text(s));
}

} // namespace tesvora::testing

namespace tesvora::testing {

// One embedded hotel database for a whole test suite: the schema, `seed`,
// and the user file that the connection states read (TESVORA_HOME).
class THotelDatabase {
public:
    explicit THotelDatabase(const std::string& seed)
        : THotelDatabase(std::vector<hoteldb::TSeedScript>{{{}, seed}}) {}
    explicit THotelDatabase(const std::vector<hoteldb::TSeedScript>& seeds);
    ~THotelDatabase();
    THotelDatabase(const THotelDatabase&) = delete;
    THotelDatabase& operator=(const THotelDatabase&) = delete;
    [[nodiscard]] const fs::path& File() const { return FFile; }

private:
    TTempFolder FFolder;
    fs::path FFile;
    std::unique_ptr<TScopedEnv> FHome;
};

inline THotelDatabase::THotelDatabase(const std::vector<hoteldb::TSeedScript>& seeds) {
    FFile = FFolder.Path() / "hotel.db";
    hoteldb::CreateHotelDatabase(FFile, hoteldb::ReadTextFile(hoteldb::FindSchemaSql()), seeds);
    hoteldb::WriteUserFile(FFolder.Path(), FFile);
    FHome = std::make_unique<TScopedEnv>("TESVORA_HOME", FFolder.Path().string());
    FreshPool();
}

inline THotelDatabase::~THotelDatabase() {
    FinalizePool();
    FHome.reset();
    InitializePool();
}

// Countries of the test hotel: Sweden (1, SEK), Norway (2, NOK), a country
// without a currency code (3).
inline const char* const CountriesSeed =
    "INSERT INTO dbo.Countries (CountryNumber, CountryGroupNumber, CurrencyActiveOnline, "
    "MarkAsDeleted, CountryName, CurrencyCode) VALUES (1, 1, 0, 0, 'Sweden', 'SEK');\n"
    "INSERT INTO dbo.Countries (CountryNumber, CountryGroupNumber, CurrencyActiveOnline, "
    "MarkAsDeleted, CountryName, CurrencyCode) VALUES (2, 1, 0, 0, 'Norway', 'NOK');\n"
    "INSERT INTO dbo.Countries (CountryNumber, CountryGroupNumber, CurrencyActiveOnline, "
    "MarkAsDeleted, CountryName, CurrencyCode) VALUES (3, 1, 0, 0, 'Nowhere', NULL);\n";

} // namespace tesvora::testing
