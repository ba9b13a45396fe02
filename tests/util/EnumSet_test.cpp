/*
 * Tests TEnumSet, a bitset over enum ordinals: + is union, - difference, * intersection. With no
 * capacity given it holds ordinals 0–63 in 8 bytes. A capacity of 32 needs 4. Any ordinal at or
 * above the capacity raises ERangeError.
 */
#include "util/EnumSet.h"

#include <gtest/gtest.h>

namespace tesvora {
namespace {

enum class TColour : uint8_t { Red, Green, Blue, White };
using TColours = TEnumSet<TColour>;

TEST(EnumSet, UnionDifferenceAndIntersection) {
    const TColours rg{TColour::Red, TColour::Green}, gb{TColour::Green, TColour::Blue};
    EXPECT_EQ(rg + gb, (TColours{TColour::Red, TColour::Green, TColour::Blue}));
    EXPECT_EQ(rg - gb, TColours{TColour::Red});
    EXPECT_EQ(rg * gb, TColours{TColour::Green});
    EXPECT_TRUE((rg * TColours{TColour::White}).Empty());
    EXPECT_EQ((rg + gb).Size(), 3u);
    // Red is ordinal 0, so only bit value 1 remains.
    EXPECT_EQ((rg - gb).Bits(), 1u);
}

TEST(EnumSet, WithoutCountHoldsSixtyFourOrdinals) {
    static_assert(sizeof(TColours) == 8);
    static_assert(sizeof(TEnumSet<TColour, 32>) == 4);
    // Ordinal 63 is accepted even though no enumerator has it.
    EXPECT_EQ(TColours{static_cast<TColour>(63)}.Bits(), std::uint64_t{1} << 63);
    EXPECT_THROW((void)TColours{}.Contains(static_cast<TColour>(64)), ERangeError);
    EXPECT_THROW((TEnumSet<TColour, 32>{}.Include(static_cast<TColour>(32))), ERangeError);
}

} // namespace
} // namespace tesvora
