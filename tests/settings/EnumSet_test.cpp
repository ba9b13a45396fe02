/*
 * Checks the bit-set template used for the setting options and the tab pages. It covers
 * membership, chained Include and Exclude, a storage width fitted to the members, and the range
 * checks that reject values outside the enumeration.
 */
#include "util/EnumSet.h"

#include <gtest/gtest.h>

#include "settings/HotelSetupTL.h"
#include "util/Exceptions.h"

namespace tesvora {
namespace {

TEST(EnumSetTest, IncludesExcludesAndCounts) {
    TTabPageNameSet pages{tpnArrangement, tpnNotShown};
    EXPECT_TRUE(pages.Contains(tpnArrangement));
    EXPECT_TRUE(pages.Contains(tpnNotShown));
    EXPECT_FALSE(pages.Contains(tpnBill));
    EXPECT_EQ(pages.Size(), 2u);
    pages.Include(tpnBill).Exclude(tpnArrangement);
    EXPECT_EQ(pages, (TTabPageNameSet{tpnBill, tpnNotShown}));
    pages.Exclude(tpnBill).Exclude(tpnNotShown);
    EXPECT_TRUE(pages.Empty());
}

TEST(EnumSetTest, MaskIsTheSmallestThatHoldsTheMembers) {
    static_assert(sizeof(TSettingOptionSet) == 1);
    static_assert(sizeof(TTabPageNameSet) == 8);
    constexpr TSettingOptionSet options{shoBreakOnFirstDiffDefault};
    static_assert(options.Contains(shoBreakOnFirstDiffDefault));
    EXPECT_EQ(options.Bits(), 1u);
    // tpnNotShown is value 48, so its bit is 1 << 48 and the page set needs eight bytes.
    EXPECT_EQ(TTabPageNameSet{tpnNotShown}.Bits(), std::uint64_t{1} << 48);
}

TEST(EnumSetTest, MemberOutsideTheEnumerationIsRejected) {
    TSettingOptionSet options;
    // Value 1 lies outside the option enumeration, so Include throws and the set stays empty.
    EXPECT_THROW(options.Include(static_cast<TSettingOption>(1)), ERangeError);
    EXPECT_THROW((void)TTabPageNameSet{}.Contains(static_cast<TTabPageName>(49)), ERangeError);
    EXPECT_TRUE(options.Empty());
}

} // namespace
} // namespace tesvora
