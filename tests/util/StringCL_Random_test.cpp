/*
 * Checks TString's random text helpers by their output: the digit range of RandomNumbers, the
 * 62-character alphabet of RandomString, that back-to-back calls differ, and the form of
 * GetGlobalUniqueIdentifier. TStringAccess re-exports RandomString so the tests can call it.
 */
#include <gtest/gtest.h>

#include <set>

#include "util/StringCL.h"

namespace tesvora {
namespace {

// RandomString is for the framework's own classes; a derived name reaches it.
struct TStringAccess : TString {
    using TString::RandomString;
};

TEST(StringRandom, RandomNumbersUseDigitsZeroToEight) {
    const String digits = TString::RandomNumbers(20000);
    ASSERT_EQ(digits.size(), 20000u);
    int counts[10] = {};
    for (Char c : digits) {
        ASSERT_TRUE(c >= u'0' && c <= u'9');
        ++counts[c - u'0'];
    }
    // Digit 9 never appears; the bound of 1800 below leaves room for chance variation around the
    // mean.
    EXPECT_EQ(counts[9], 0);
    for (int d = 0; d < 9; ++d) // about 2222 each
        EXPECT_GT(counts[d], 1800) << d;
    EXPECT_EQ(TString::RandomNumbers(0), u"");
    EXPECT_EQ(TString::RandomNumbers(-3), u"");
}

TEST(StringRandom, RandomStringUsesTheSixtyTwoCharacters) {
    const String text = TStringAccess::RandomString(30000);
    ASSERT_EQ(text.size(), 30000u);
    std::set<Char> seen(text.begin(), text.end());
    // With 30000 draws, every one of the 62 characters is expected to occur at least once.
    EXPECT_EQ(seen.size(), 62u);
    for (Char c : seen)
        EXPECT_TRUE((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                    (c >= u'0' && c <= u'9'));
    EXPECT_EQ(TStringAccess::RandomString(0), u"");
    EXPECT_EQ(TStringAccess::RandomString(-1), u"");
}

TEST(StringRandom, CallsInQuickSuccessionDiffer) {
    std::set<String> values;
    for (int i = 0; i < 200; ++i)
        values.insert(TStringAccess::RandomString(12));
    // Calls made immediately one after another must still give 200 distinct results.
    EXPECT_EQ(values.size(), 200u);
}

TEST(StringRandom, GlobalUniqueIdentifier) {
    std::set<String> ids;
    for (int i = 0; i < 200; ++i) {
        const String id = TString::GetGlobalUniqueIdentifier();
        ASSERT_EQ(id.size(), 16u);
        for (Char c : id)
            ASSERT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')) << ToUtf8(id);
        EXPECT_EQ(id[12], u'4') << ToUtf8(id); // version 4 digit of the text form
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 200u);
}

} // namespace
} // namespace tesvora
