/*
 * Checks TNameValueList, an ordered list of name=value lines. Names match ignoring case, values
 * split at the first '=', and SetValue replaces in place or appends. Masked output hides password
 * entries, and equality compares lines in order.
 */
#include <gtest/gtest.h>

#include "db/NameValueList.h"

namespace tesvora {
namespace {

TNameValueList Login() {
    TNameValueList list;
    list.Add(u"HostName", u"[srv\\inst]");
    list.Add(u"Database", u"Hotel");
    list.Add(u"User_Name", u"sa");
    // This value holds an '=' to show that only the first one splits a line.
    list.Add(u"Password", u"s3cr=t");
    return list;
}

TEST(NameValueList, NamesIgnoreCaseValuesSplitAtFirstEquals) {
    const TNameValueList list = Login();
    EXPECT_EQ(list.IndexOfName(u"database"), 1);
    EXPECT_EQ(list.Value(u"PASSWORD"), u"s3cr=t");
    EXPECT_EQ(list.Value(u"Missing"), u"");
    EXPECT_EQ(list.Name(3), u"Password");
    EXPECT_EQ(list.ValueFromIndex(0), u"[srv\\inst]");
}

TEST(NameValueList, SetValueReplacesInPlaceOrAppends) {
    TNameValueList list = Login();
    // The replaced line takes the name spelling passed here, lowercase "database", as Text shows.
    list.SetValue(u"database", u"Other");
    list.SetValue(u"DbAccessProvider", u"Dbx");
    EXPECT_EQ(list.Text(), u"HostName=[srv\\inst]\r\ndatabase=Other\r\nUser_Name=sa\r\n"
                           u"Password=s3cr=t\r\nDbAccessProvider=Dbx\r\n");
    EXPECT_TRUE(list.Remove(u"DBACCESSPROVIDER"));
    // The second Remove finds nothing and returns false, leaving the original four lines.
    EXPECT_FALSE(list.Remove(u"DbAccessProvider"));
    EXPECT_EQ(list.Count(), 4);
}

TEST(NameValueList, MaskedFormsHideEverySecret) {
    TNameValueList list = Login();
    // Odbc.PWD is masked too, so masking covers more than the name Password.
    list.Add(u"Odbc.PWD", u"x");
    EXPECT_EQ(list.MaskedText(), u"HostName=[srv\\inst]\r\nDatabase=Hotel\r\nUser_Name=sa\r\n"
                                 u"Password=***\r\nOdbc.PWD=***\r\n");
    EXPECT_EQ(list.MaskedInline(),
              u"HostName=[srv\\inst]; Database=Hotel; User_Name=sa; Password=***; Odbc.PWD=***");
}

TEST(NameValueList, EqualityIsLineByLineInOrder) {
    TNameValueList a = Login();
    TNameValueList b = Login();
    EXPECT_EQ(a, b);
    // Values compare with case, although names are matched ignoring case.
    b.SetValue(u"Database", u"hotel");
    EXPECT_FALSE(a == b);
    TNameValueList reordered;
    for (int i = a.Count() - 1; i >= 0; --i)
        reordered.AddLine(a.Line(i));
    EXPECT_FALSE(a == reordered);
}

} // namespace
} // namespace tesvora
