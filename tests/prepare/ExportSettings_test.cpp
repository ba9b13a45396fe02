// The settings source of the preparation.
#include "prepare/ExportSettings.h"

#include "PrepareFixture.h"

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

} // namespace
} // namespace tesvora::testing
