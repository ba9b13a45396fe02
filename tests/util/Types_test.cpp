// The text helpers of util/Types.h that the SQL, filter and CSV code share.
#include "util/Types.h"

#include <gtest/gtest.h>

namespace tesvora {
namespace {

TEST(TypesTest, QuotedTextComesBackUnquoted) {
    const struct {
        const char16_t* Text;
        Char Quote;
        const char16_t* Quoted;
    } cases[] = {
        {u"plain", u'\'', u"'plain'"},      {u"", u'\'', u"''"},
        {u"O'Brien", u'\'', u"'O''Brien'"}, {u"''", u'\'', u"''''''"},
        {u"a,b", u'\'', u"'a,b'"},          {u"say \"hi\"", u'"', u"\"say \"\"hi\"\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuotedWith(c.Text, c.Quote), c.Quoted) << ToUtf8(c.Text);
        EXPECT_EQ(Unquoted(c.Quoted, c.Quote), c.Text) << ToUtf8(c.Quoted);
    }
    // A bracketed name: the closing bracket is the one doubled inside.
    EXPECT_EQ(Unquoted(u"[a]]b]", u']'), u"a]b");
}

TEST(TypesTest, NumbersAndJoinedParts) {
    EXPECT_EQ(IntText(0), u"0");
    EXPECT_EQ(IntText(-12), u"-12");
    EXPECT_EQ(IntText(INT64_MIN), u"-9223372036854775808");
    EXPECT_EQ(Join({}, u", "), u"");
    EXPECT_EQ(Join({u"a"}, u", "), u"a");
    EXPECT_EQ(Join({u"a", u"", u"c"}, u", "), u"a, , c");
}

} // namespace
} // namespace tesvora
