/*
 * Tests the case-insensitive text helpers under two folding rules, ASCII and Latin-1: equality,
 * upper-casing, ordering, prefix and substring search, and line splitting. Each table row carries
 * the expected result under both rules. Several checks repeat a row with its arguments swapped to
 * show that the result stays the same, or flips sign when ordering.
 */
#include "util/TextCompare.h"

#include <gtest/gtest.h>

namespace tesvora {
namespace {

// Short names for the two rules keep each table row on one line.
constexpr TCaseFold A = TCaseFold::Ascii, L = TCaseFold::Latin1;

// A row for SameText holds the two texts and the expected answer under each rule.
struct TSameCase {
    StringView a, b;
    bool ascii, latin1;
};

// Each pair under both rules: the rules differ only on Latin-1 letters.
TEST(TextCompare, SameTextUnderEachRule) {
    const TSameCase cases[] = {
        {u"", u"", true, true},
        {u"Name", u"nAME", true, true},
        {u"Name", u"Names", false, false},
        {u"", u"a", false, false},
        {u"a_1", u"A_1", true, true},
        {u"@[`{", u"@[`{", true, true},              // around the letters: no folding
        {u"@", u"`", false, false},                  // 0x40 and 0x60 are not a case pair
        {u"\u00C9tage", u"\u00E9TAGE", false, true}, // É / é
        {u"\u00D8", u"\u00F8", false, true},         // Ø / ø
        {u"\u00D7", u"\u00F7", false, false},        // × and ÷ are signs
        {u"\u00DF", u"\u00FF", false, false},        // ß and ÿ: no pair in Latin-1
        {u"\u0100", u"\u0101", false, false},        // beyond Latin-1: exact
    };
    for (const TSameCase& c : cases) {
        const std::string label = ToUtf8(String(c.a)) + " / " + ToUtf8(String(c.b));
        EXPECT_EQ(SameText(c.a, c.b, A), c.ascii) << label;
        EXPECT_EQ(SameText(c.a, c.b, L), c.latin1) << label;
        // Swapping the arguments must give the same answer, because folding is applied to both
        // sides alike.
        EXPECT_EQ(SameText(c.b, c.a, L), c.latin1) << label << " (swapped)";
    }
    // SameText can run at compile time, so this check breaks the build rather than the run.
    static_assert(SameText(u"abc", u"ABC", TCaseFold::Ascii));
}

TEST(TextCompare, UpperTextFoldsByRule) {
    // Under ASCII only the plain letters rise. Under Latin-1, ø and é become Ø and É, while ÷ is a
    // sign and ÿ has no uppercase form inside Latin-1, so both stay.
    EXPECT_EQ(UpperText(u"k\u00F8ge-\u00E9\u00F7z\u00FF", A), u"K\u00F8GE-\u00E9\u00F7Z\u00FF");
    EXPECT_EQ(UpperText(u"k\u00F8ge-\u00E9\u00F7z\u00FF", L), u"K\u00D8GE-\u00C9\u00F7Z\u00FF");
    EXPECT_EQ(UpperText(u"", L), u"");
}

struct TOrderCase {
    StringView a, b;
    int ascii, latin1;
};

// CompareText upper-cases both sides by the rule and then compares code units. For é against Ê,
// Latin-1 folds é to 0xC9, which is below 0xCA, giving -1. ASCII leaves é at 0xE9, which is above
// 0xCA, giving 1.
TEST(TextCompare, CompareTextOrdersUpperCasedUnits) {
    const TOrderCase cases[] = {
        {u"", u"", 0, 0},
        {u"", u"a", -1, -1},
        {u"abc", u"ABD", -1, -1},
        {u"ab", u"AB", 0, 0},
        {u"ab", u"Abc", -1, -1},
        {u"b", u"A", 1, 1},
        {u"a", u"_", -1, -1},          // 'A' (0x41) sorts before '_' (0x5F)
        {u"\u00E9", u"\u00C9", 1, 0},  // é above É unless folded
        {u"\u00E9", u"\u00CA", 1, -1}, // é / Ê
    };
    // Only the sign of CompareText is fixed, so each result is reduced to -1, 0 or 1 before it is
    // compared.
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const TOrderCase& c : cases) {
        const std::string label = ToUtf8(String(c.a)) + " / " + ToUtf8(String(c.b));
        EXPECT_EQ(sign(CompareText(c.a, c.b, A)), c.ascii) << label;
        EXPECT_EQ(sign(CompareText(c.a, c.b, L)), c.latin1) << label;
        // Swapping the arguments must flip the sign of the result.
        EXPECT_EQ(sign(CompareText(c.b, c.a, L)), -c.latin1) << label << " (swapped)";
    }
}

// An empty prefix matches any text, and empty text contains the empty needle. Æ and æ match only
// under the Latin-1 rule, in both the prefix and the substring search.
TEST(TextCompare, StartsWithAndContains) {
    EXPECT_TRUE(StartsWithText(u"file:memdb", u"FILE:", A));
    EXPECT_FALSE(StartsWithText(u"fil", u"file", A));
    EXPECT_TRUE(StartsWithText(u"x", u"", A));
    EXPECT_FALSE(StartsWithText(u"\u00C6bler", u"\u00E6", A));
    EXPECT_TRUE(StartsWithText(u"\u00C6bler", u"\u00E6", L));

    EXPECT_TRUE(ContainsText(u"DbPassword", u"PASSWORD", A));
    EXPECT_TRUE(ContainsText(u"pwd", u"PWD", A));
    EXPECT_FALSE(ContainsText(u"passwor", u"password", A));
    EXPECT_TRUE(ContainsText(u"", u"", A));
    EXPECT_FALSE(ContainsText(u"", u"a", A));
    EXPECT_FALSE(ContainsText(u"K\u00D8GE", u"\u00F8", A));
    EXPECT_TRUE(ContainsText(u"K\u00D8GE", u"\u00F8", L));
}

struct TLinesCase {
    StringView text;
    std::vector<String> lines;
};

// CR LF counts as one ending, and a lone CR or LF counts as one ending each. A final ending adds
// no empty line after it, so "one\n" gives one line while "a\r\rb\n\n" gives four.
TEST(TextCompare, SplitLinesOnEveryEnding) {
    const TLinesCase cases[] = {
        {u"", {}},
        {u"one", {u"one"}},
        {u"one\ntwo", {u"one", u"two"}},
        {u"one\rtwo", {u"one", u"two"}},
        {u"one\r\ntwo", {u"one", u"two"}},
        {u"one\r\n", {u"one"}},
        {u"one\n", {u"one"}},
        {u"one\n\rtwo", {u"one", u"", u"two"}}, // LF CR is two endings
        {u"\r\n\r\n", {u"", u""}},
        {u"a\r\rb\n\n", {u"a", u"", u"b", u""}},
    };
    for (const TLinesCase& c : cases)
        EXPECT_EQ(SplitLines(c.text), c.lines) << ToUtf8(String(c.text));
}

} // namespace
} // namespace tesvora
