/*
 * Tests small string helpers: taking a program's base name from its path, number and substring
 * conversions, and text replacements.
 */
#include "util/TextHelpers.h"

#include <gtest/gtest.h>

namespace tesvora {
namespace {

// ExeBaseName ignores dots in folder names and keeps the file name up to its first dot. A file
// name with no extension gives empty text.
TEST(TextHelpers, ExeBaseName) {
    struct Case {
        const char16_t* Path;
        const char16_t* Expected;
    } cases[] = {{u"C:\\Hotel\\FrontOffice.exe", u"FrontOffice"},
                 {u"C:\\Hotel\\Front.Office.exe", u"Front"},
                 {u"C:\\Ho.tel\\Night.Audit.exe", u"Night"},
                 {u"C:\\Hotel\\frontoffice", u""},
                 {u"Plain.exe", u"Plain"}};
    for (const auto& c : cases)
        EXPECT_EQ(ExeBaseName(c.Path), c.Expected) << ToUtf8(c.Path);
}

// Only zero gives empty text here. CopyRange takes 1-based inclusive positions clipped to the
// text: 2..99 gives bcdef and 0..2 gives ab, while a reversed or past-the-end range gives empty
// text.
TEST(TextHelpers, NumbersAndParts) {
    EXPECT_EQ(IntToStrOrEmpty(0), u"");
    EXPECT_EQ(IntToStrOrEmpty(17), u"17");
    EXPECT_EQ(IntToStrOrEmpty(-5), u"-5");
    struct RangeCase {
        int64_t First, Last;
        const char16_t* Expected;
    } ranges[] = {{1, 3, u"abc"}, {2, 99, u"bcdef"}, {4, 3, u""}, {0, 2, u"ab"}, {7, 9, u""}};
    for (const auto& c : ranges)
        EXPECT_EQ(CopyRange(u"abcdef", c.First, c.Last), c.Expected) << c.First << ".." << c.Last;
    EXPECT_EQ(RightChars(u"abcdef", 2), u"ef");
    EXPECT_EQ(RightChars(u"ab", 5), u"ab");
    EXPECT_EQ(RightChars(u"ab", 0), u"");
}

TEST(TextHelpers, Replacements) {
    // The search text comes first, then the replacement, then the subject. Inserted text is not
    // searched again, so each a in banana becomes aa exactly once. An empty search text leaves the
    // subject as it was.
    EXPECT_EQ(ReplaceAll(u"a", u"aa", u"banana"), u"baanaanaa");
    EXPECT_EQ(ReplaceAll(u"", u"x", u"abc"), u"abc");
    EXPECT_EQ(DoubleToSingleQuotes(u"say \"hi\""), u"say 'hi'");
    EXPECT_EQ(BreakAfterFullStops(u"One. Two."), u"One. \r Two. \r");
}

} // namespace
} // namespace tesvora
