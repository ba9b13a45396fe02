/*
 * Checks named parameters end to end: finding markers in SQL text, giving values and types to
 * parameters, sending them as statement parameters and mapping field types to client column types.
 * Names turns one parse into a single comma-joined string, so one compare checks both which names
 * were found and their order.
 */
#include "db/Params.h"

#include <gtest/gtest.h>

#include "util/DateTime.h"
#include "util/FormatSettings.h"

namespace tesvora {
namespace {

// Joins the names ParseSQL returns, in their order, with commas; SQL without markers gives an
// empty string.
std::string Names(StringView sql) {
    std::string out;
    for (const String& name : TParams::ParseSQL(sql))
        out += (out.empty() ? "" : ",") + ToUtf8(name);
    return out;
}

// Markers inside quotes, brackets, block comments and line comments are skipped, and the "::" of a
// cast is no marker. Names are compared without case, and the first spelling is the one kept.
TEST(Params, MarkersAreFoundOutsideTextAndComments) {
    const struct {
        const char16_t* Sql;
        const char* Names;
    } cases[] = {
        {u"SELECT * FROM T WHERE A = :a AND B = :B", "a,B"},
        {u"WHERE IsNull(x, :f) = :F", "f"}, // one parameter per name, any case
        {u"WHERE A = ':text' AND B = \":quoted\" AND C = [:name]", ""},
        {u"/* :comment */ SELECT :x -- :line\n", "x"},
        {u"SELECT CAST(a AS int)::text, :y", "y"},
        {u"WHERE A IN (:A_IN1,:A_IN2)", "A_IN1,A_IN2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Names(c.Sql), c.Names) << ToUtf8(c.Sql);
}

TEST(Params, TypedSettersFixTheTypeAndTravelAsStatementParameters) {
    // Fixed format settings for the test's scope, so the values DebugText prints do not depend on
    // the machine's settings.
    TScopedFormatSettings fs(TFormatSettings{u'.', u',', u'-', u':', u"yyyy/mm/dd"});
    TParams params;
    // One parameter is made for each marker, in the order the markers appear. The lookup of "S"
    // finds "s", so ParamByName ignores case.
    params.UpdateFromSQL(u"SELECT :s, :i, :c, :d, :n, :b");
    params.ParamByName(u"S").SetAsString(u"O'Brien");
    params.ParamByName(u"i").SetAsSmallInt(7);
    params.ParamByName(u"c").SetAsFMTBCD(Currency::Parse("1.5"));
    params.ParamByName(u"d").SetAsSQLTimeStamp(EncodeDate(2024, 1, 2));
    // The type is set and then the value is cleared, so n is sent as a Null that still carries
    // ftInteger.
    params.ParamByName(u"n").SetDataType(ftInteger);
    params.ParamByName(u"n").Clear();
    // SetValue takes its type from the variant, giving ftBoolean. The typed setters fix the type
    // they name: SetAsSmallInt gives ftSmallint.
    params.ParamByName(u"b").SetValue(Variant(true));
    EXPECT_EQ(params.ParamByName(u"i").DataType(), ftSmallint);
    EXPECT_EQ(params.ParamByName(u"b").DataType(), ftBoolean);
    // Statement parameters keep the marker order. An FMTBCD value travels as Decimal and an SQL
    // timestamp as DateTime.
    const TDbStatementParams sent = params.ToStatementParams();
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[0].Value, Variant(u"O'Brien"));
    EXPECT_EQ(sent[1].Type, TDbDataType::Smallint);
    EXPECT_EQ(sent[2].Type, TDbDataType::Decimal);
    EXPECT_EQ(sent[3].Type, TDbDataType::DateTime);
    EXPECT_TRUE(sent[4].Value.IsNull());
    EXPECT_EQ(sent[4].Type, TDbDataType::Integer); // a typed Null
    // One "name=value" pair per parameter, joined with "; ". A cleared value prints as Null and a
    // boolean as True.
    EXPECT_EQ(params.DebugText(), u"s=O'Brien; i=7; c=1.5; d=2024-01-02; n=Null; b=True");
}

TEST(Params, ValuesSurviveAStatementChangeByName) {
    TParams params;
    params.UpdateFromSQL(u"SELECT :a, :b");
    params.ParamByName(u"a").SetAsInteger(1);
    params.ParamByName(u"b").SetAsInteger(2);
    params.UpdateFromSQL(u"SELECT :B, :c");
    ASSERT_EQ(params.Count(), 2);
    EXPECT_EQ(params[0].AsInteger(), 2);
    EXPECT_FALSE(params[1].Bound());
    EXPECT_EQ(params.FindParam(u"a"), nullptr);
    try {
        (void)params.ToStatementParams();
        FAIL() << "an unset parameter was sent";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), u"No value for parameter 'c'");
    }
    try {
        (void)params.ParamByName(u"zz");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), u"Parameter 'zz' not found");
    }
}

TEST(Params, FieldTypesOfClientColumns) {
    EXPECT_EQ(FieldTypeOf(TDbDataType::Integer), ftInteger);
    EXPECT_EQ(FieldTypeOf(TDbDataType::Currency), ftFMTBcd);
    EXPECT_EQ(FieldTypeOf(TDbDataType::DateTime), ftTimeStamp);
    EXPECT_EQ(FieldTypeOf(TDbDataType::Unknown), ftVariant);
    EXPECT_EQ(DbDataTypeOf(ftAutoInc), TDbDataType::Integer);
    EXPECT_EQ(DbDataTypeOf(ftMemo), TDbDataType::Memo);
}

} // namespace
} // namespace tesvora
