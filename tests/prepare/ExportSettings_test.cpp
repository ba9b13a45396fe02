// The settings source of the preparation.
#include "prepare/ExportSettings.h"

#include "PrepareFixture.h"
#include "prepare/BookKeepingExport.h"
#include "prepare/FinancialExport.h"

namespace tesvora::testing {
namespace {

TEST(ExportSettingsTest, ScopesNestAndRestore) {
    TExportSettings& original = ExportSettings();
    TFixedSettings outer, inner;
    {
        TScopedExportSettings a(outer);
        EXPECT_EQ(&ExportSettings(), &outer);
        {
            TScopedExportSettings b(inner);
            EXPECT_EQ(&ExportSettings(), &inner);
        }
        EXPECT_EQ(&ExportSettings(), &outer);
    }
    EXPECT_EQ(&ExportSettings(), &original);
}

// Without a scope the objects come from the hotel setup stored in the
// database: the demo hotel's rows, catalogue defaults for the rest.
class HotelSetupSourceTest : public ExportTest {
protected:
    static void SetUpTestSuite() {
        const char* source = std::getenv("TESVORA_SOURCE_DIR");
        const fs::path demo = fs::path(source != nullptr ? source : ".") / "data/demo/hotel";
        if (kEmbeddedEngineBuilt)
            FDatabase = new THotelDatabase(hoteldb::ReadSeedFolder(demo));
    }
    void SetUp() override {
        ExportTest::SetUp();
        TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE();
    }
    static void TearDownTestSuite() {
        delete FDatabase;
        FDatabase = nullptr;
    }
    static THotelDatabase* FDatabase;
};

THotelDatabase* HotelSetupSourceTest::FDatabase = nullptr;

TEST_F(HotelSetupSourceTest, ObjectsFromTheStoredSettings) {
    auto& xp = FHeap.New<TBookKeepingExport>(BookKeepingExportClass);
    ASSERT_TRUE(InitValues(xp, nullptr, false, EncodeDate(2014, 11, 5)));
    EXPECT_EQ(xp.FHotID, 1);
    EXPECT_EQ(Str(xp.FHotelName), "Hotel Tesvora Demo");
    EXPECT_EQ(xp.FEconomySystem, TEconomySystem::esNavision);
    EXPECT_EQ(xp.FDecSep, u'.');
    EXPECT_EQ(xp.FSumPerDepartment, 1);
    EXPECT_EQ(xp.FSumPerHotel, 0);
    EXPECT_EQ(GetVat(xp, 2), 12);
    EXPECT_EQ(GetVatCode(xp, 2), u"S12");
    EXPECT_EQ(Str(xp.FSysCurrencyCode), "SEK");
    // The stored folder "out" is taken below the current folder.
    EXPECT_EQ(Str(xp.FXFilePath), "out");
    EXPECT_TRUE(fs::is_directory(FRoot / "out"));
    EXPECT_TRUE(FBoxes.empty());
}

} // namespace
} // namespace tesvora::testing
