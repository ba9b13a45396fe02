/*
 * Pins down TFieldType's numeric ordinals and its name conversions in both directions.
 * FieldTypeName turns a member into its identifier text. FieldTypeFromName turns text back into a
 * member, ignoring case, and gives nullopt for text it does not know. FieldTypeCount fixes how
 * many members the enumeration has, and FieldTypeName is also checked at compile time.
 */
#include <gtest/gtest.h>

#include <string>

#include "dataset/FieldType.h"
#include "util/Types.h"

namespace tesvora {
namespace {

// The ordinals reach messages ("Unknown DataType (n)"), so the order is
// checked at the members the data dictionary uses and at both ends.
TEST(FieldType, OrdinalsAndNames) {
    struct Case {
        TFieldType type;
        int ordinal;
        const char16_t* name;
    } cases[] = {
        {ftUnknown, 0, u"ftUnknown"},
        {ftString, 1, u"ftString"},
        {ftSmallint, 2, u"ftSmallint"},
        {ftInteger, 3, u"ftInteger"},
        {ftBoolean, 5, u"ftBoolean"},
        {ftFloat, 6, u"ftFloat"},
        {ftCurrency, 7, u"ftCurrency"},
        {ftBCD, 8, u"ftBCD"},
        {ftDateTime, 11, u"ftDateTime"},
        {ftAutoInc, 14, u"ftAutoInc"},
        {ftBlob, 15, u"ftBlob"},
        {ftMemo, 16, u"ftMemo"},
        {ftWideString, 24, u"ftWideString"},
        {ftLargeint, 25, u"ftLargeint"},
        {ftDataSet, 29, u"ftDataSet"},
        {ftGuid, 35, u"ftGuid"},
        {ftTimeStamp, 36, u"ftTimeStamp"},
        {ftFMTBcd, 37, u"ftFMTBcd"},
        {ftWideMemo, 39, u"ftWideMemo"},
        {ftByte, 44, u"ftByte"},
        {ftSingle, 51, u"ftSingle"},
    };
    for (const Case& c : cases) {
        // The case's name goes into the failure message, so a moved ordinal shows which member
        // shifted.
        EXPECT_EQ(static_cast<int>(c.type), c.ordinal) << ToUtf8(c.name);
        EXPECT_EQ(FieldTypeName(c.type), c.name);
        EXPECT_EQ(FieldTypeFromName(c.name), c.type);
    }
    // With ftSingle at 51, a count of 52 makes ftSingle the last member, so adding a member
    // changes both checks.
    EXPECT_EQ(FieldTypeCount, 52);
}

TEST(FieldType, NamesCompareWithoutCaseAndUnknownsAreNone) {
    EXPECT_EQ(FieldTypeFromName(u"FTINTEGER"), ftInteger);
    EXPECT_EQ(FieldTypeFromName(u"ftfmtbcd"), ftFMTBcd);
    EXPECT_EQ(FieldTypeFromName(u"ftNumber"), std::nullopt);
    EXPECT_EQ(FieldTypeFromName(u""), std::nullopt);
    // An ordinal past the end, such as 200, gives an empty name instead of failing.
    EXPECT_EQ(FieldTypeName(static_cast<TFieldType>(200)), u"");
    // The static_assert only compiles if FieldTypeName can run at compile time.
    static_assert(FieldTypeName(ftByte) == u"ftByte");
}

} // namespace
} // namespace tesvora
