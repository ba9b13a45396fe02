/*
 * Checks TString's search and comparison helpers: counting characters and substrings, whole-entry
 * and contained-word lookups, and CompareStr, whose options can also rewrite the string it
 * compares.
 */
#include <gtest/gtest.h>

#include "util/StringCL.h"

namespace tesvora {
namespace {

TEST(StringSearch, Counting) {
    EXPECT_EQ(TString::CharacterCount(u'a', u"banana"), 3);
    EXPECT_EQ(TString::CharacterCount(u'x', u""), 0);
    // CountPos counts occurrences that do not overlap, so "aa" in "aaaa" is 2. LastPos returns the
    // 1-based start of the last occurrence, overlaps included, which is 3 there. An empty
    // substring gives 0 for both.
    struct Case {
        const char16_t* Sub;
        const char16_t* S;
        int Count;
        int Last;
    } cases[] = {
        {u"ab", u"abab ab", 3, 6}, {u"aa", u"aaaa", 2, 3}, {u"aa", u"aaa", 1, 2},
        {u"x", u"abc", 0, 0},      {u"", u"abc", 0, 0},    {u"a", u"", 0, 0},
        {u"abc", u"ab", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TString::CountPos(c.Sub, c.S), c.Count) << ToUtf8(c.Sub) << " in " << ToUtf8(c.S);
        EXPECT_EQ(TString::LastPos(c.Sub, c.S), c.Last) << ToUtf8(c.Sub) << " in " << ToUtf8(c.S);
    }
}

// IndexOf needs an entry equal to the whole text and ignores case only for a to z; an empty list
// never matches.
TEST(StringSearch, IndexOfAndTextInString) {
    EXPECT_TRUE(TString::IndexOf(u"abc", {u"x", u"ABC"}));
    EXPECT_FALSE(TString::IndexOf(u"abc", {u"x", u"ABCD"}));
    EXPECT_FALSE(TString::IndexOf(u"\u00E6", {u"\u00C6"})); // a to z only
    EXPECT_FALSE(TString::IndexOf(u"", {}));
    EXPECT_TRUE(TString::IndexOf(u"", {u""}));

    // Every word must occur somewhere in the text, case ignored for a to z; an empty list is
    // satisfied.
    EXPECT_TRUE(TString::TextInString({u"anna", u"BERG"}, u"Anna Berg"));
    EXPECT_FALSE(TString::TextInString({u"anna", u"x"}, u"Anna Berg"));
    EXPECT_TRUE(TString::TextInString({}, u"Anna"));
    EXPECT_TRUE(TString::TextInString({u""}, u"Anna"));
    EXPECT_FALSE(TString::TextInString({u"\u00E6"}, u"\u00C6"));
}

// Reduces a comparison result to -1, 0 or 1.
int Sign(int v) {
    return (v > 0) - (v < 0);
}

// Letters compare before case, so "B" sorts after "a", while lower case comes first for equal
// letters. With coCaseInsensitive, a match copies Other into str. coByChar counts the characters
// of str missing from Other, "x" and "y" giving 2, and an empty str is negative. Adding
// coRemoveInvalidChars deletes those characters and takes Other's case, so "aBx" becomes "AB";
// without coByChar the removal has no effect.
TEST(StringSearch, CompareStr) {
    using O = TCompareOption;
    struct Case {
        const char* Label;
        const char16_t* Str;
        const char16_t* Other;
        TCompareOptionSet Options;
        int Result; // sign only, unless ByChar counts
        bool Exact;
        const char16_t* StrAfter;
    } cases[] = {
        {"equal", u"anna", u"anna", {}, 0, true, u"anna"},
        {"caseDiffers", u"anna", u"ANNA", {}, -1, false, u"anna"},
        {"caseIgnored", u"anna", u"ANNA", {O::coCaseInsensitive}, 0, true, u"ANNA"},
        {"caseIgnoredLocale",
         u"\u00E6ble",
         u"\u00C6BLE",
         {O::coCaseInsensitive},
         0,
         true,
         u"\u00C6BLE"},
        {"letterOrderBeforeCase", u"B", u"a", {}, 1, false, u"B"},
        {"prefixFirst", u"ann", u"anna", {}, -1, false, u"ann"},
        {"byCharCounts", u"abxcy", u"abcd", {O::coByChar}, 2, true, u"abxcy"},
        {"byCharRemoves",
         u"abxcy",
         u"abcd",
         {O::coByChar, O::coRemoveInvalidChars},
         2,
         true,
         u"abc"},
        {"byCharAllPresent", u"ba", u"abc", {O::coByChar}, 0, true, u"ba"},
        {"byCharEmpty", u"", u"abc", {O::coByChar}, -1, false, u""},
        {"byCharCaseless",
         u"aBx",
         u"ABC",
         {O::coByChar, O::coCaseInsensitive, O::coRemoveInvalidChars},
         1,
         true,
         u"AB"},
        {"removeWithoutByChar", u"abx", u"abc", {O::coRemoveInvalidChars}, 1, false, u"abx"},
    };
    for (const auto& c : cases) {
        String str = c.Str;
        const int got = TString::CompareStr(str, c.Other, c.Options);
        EXPECT_EQ(c.Exact ? got : Sign(got), c.Result) << c.Label;
        EXPECT_EQ(ToUtf8(str), ToUtf8(c.StrAfter)) << c.Label;
    }
}

} // namespace
} // namespace tesvora
