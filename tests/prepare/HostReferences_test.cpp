// Counted texts and state references that the export objects hold.
#include "prepare/HostReferences.h"

#include <gtest/gtest.h>

namespace tesvora::testing {
namespace {

TEST(HostReferencesTest, TextsAreCountedAndShared) {
    EXPECT_EQ(HostText(u""), 0u);
    const HostRef a = HostText(u"MOMS25");
    ASSERT_NE(a, 0u);
    EXPECT_EQ(CountedText(a, 100), u"MOMS25");
    EXPECT_EQ(CountedText(a, 4), u"MOMS");
    EXPECT_EQ(HostText(u"MOMS25"), a);
    EXPECT_NE(HostText(u"MOMS12"), a);
    EXPECT_EQ(CountedText(a, 100), u"MOMS25");
}

TEST(HostReferencesTest, StatesGoThereAndBack) {
    EXPECT_EQ(StateReference(nullptr), 0u);
    EXPECT_EQ(StateOfReference(0), nullptr);
    // Any address, whether it fits 32 bits or not, comes back as it went.
    for (uintptr_t address : {uintptr_t{0x1000}, uintptr_t{0x7ffff000}, uintptr_t{0x80001000},
                              static_cast<uintptr_t>(0x7f0012345678ull)}) {
        auto* state = reinterpret_cast<TXState*>(address);
        const HostRef ref = StateReference(state);
        EXPECT_NE(ref, 0u);
        EXPECT_EQ(StateOfReference(ref), state);
        EXPECT_EQ(StateReference(state), ref);
    }
    EXPECT_EQ(StateOfReference(0x80000000u | 100000u), nullptr);
}

} // namespace
} // namespace tesvora::testing
