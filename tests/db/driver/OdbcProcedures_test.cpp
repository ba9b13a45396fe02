// Stored-procedure calls of the ODBC driver: the call escape it sends, and
// real calls with input, output, input-output and return values on the
// PostgreSQL server that scripts/odbc-setup.sh starts.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "db/driver/DbClient.h"
#include "db/driver/OdbcSupport.h"
#include "db/driver/OdbcTestEnv.h"

namespace tesvora {
namespace {

using testing::OdbcTestSetting;

// Builds an input parameter with the declared type left Unknown and size 0, so the Variant alone
// carries the value and its type.
TDbProcParam In(const char16_t* name, Variant value) {
    return {name, TDbParamDirection::Input, TDbDataType::Unknown, 0, std::move(value)};
}
// Builds an output parameter with an empty Variant for ExecProc to fill. The size only matters for
// strings, as the label output below with 30 shows.
TDbProcParam Out(const char16_t* name, TDbDataType type, int32_t size = 0) {
    return {name, TDbParamDirection::Output, type, size, Variant()};
}

TEST(OdbcProcCallText, EscapeWithAndWithoutReturnValue) {
    // A return-value parameter adds the "? =" prefix to the escape but no marker inside the
    // parentheses. The last case expects it first in the list.
    const TDbProcParam ret{u"Result", TDbParamDirection::ReturnValue, TDbDataType::Integer, 0,
                           Variant()};
    // Every input or output parameter becomes one "?" marker, and an empty list drops the
    // parentheses altogether.
    const struct {
        const char* Label;
        TDbProcParams Params;
        const char16_t* Expected;
    } cases[] = {
        {"no parameters", {}, u"{call dbo.Tidy}"},
        {"return value only", {ret}, u"{? = call dbo.Tidy}"},
        {"inputs and outputs",
         {In(u"a", Variant(1)), Out(u"b", TDbDataType::Integer)},
         u"{call dbo.Tidy(?, ?)}"},
        {"return value first", {ret, In(u"a", Variant(1))}, u"{? = call dbo.Tidy(?)}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(odbc::ProcCallText(u"dbo.Tidy", c.Params), c.Expected) << c.Label;
}

class OdbcPostgresProcedures : public ::testing::Test {
protected:
    void SetUp() override {
        TDbParams params = testing::PostgresTestParams();
        // PostgresTestParams comes back empty when the driver name or port setting is missing, so
        // the test is skipped rather than failed; FDb then stays null.
        if (params.Empty())
            GTEST_SKIP() << "PostgreSQL test server not prepared: run scripts/odbc-setup.sh";
        // Test processes share the database: a schema of this process.
        FSchema = u"tesvora_p" + FromUtf8(std::to_string(::getpid()));
        // The unqualified function names created and called below rely on this search_path naming
        // the per-process schema.
        params.Set(u"Odbc.ConnSettings", u"SET search_path TO " + FSchema);
        FDb = OpenDbClient(params);
        // IF NOT EXISTS and CREATE OR REPLACE let a schema left behind under the same pid be
        // reused instead of failing.
        FDb->Execute(u"CREATE SCHEMA IF NOT EXISTS " + FSchema);
        // The four functions cover OUT arguments, an INOUT argument, a plain return value and a
        // raised exception.
        FDb->Execute(u"CREATE OR REPLACE FUNCTION room_price(nights integer, rate numeric, "
                     u"OUT total numeric, OUT label varchar) AS $$ BEGIN "
                     u"total := nights * rate; label := nights || ' nights'; END $$ "
                     u"LANGUAGE plpgsql");
        FDb->Execute(u"CREATE OR REPLACE FUNCTION next_number(INOUT counter integer) AS $$ "
                     u"BEGIN counter := counter + 1; END $$ LANGUAGE plpgsql");
        FDb->Execute(u"CREATE OR REPLACE FUNCTION guest_count(hotel integer) RETURNS integer "
                     u"AS $$ BEGIN RETURN hotel * 10; END $$ LANGUAGE plpgsql");
        FDb->Execute(u"CREATE OR REPLACE FUNCTION refuse(why varchar) RETURNS integer AS $$ "
                     u"BEGIN RAISE EXCEPTION 'refused: %', why; END $$ LANGUAGE plpgsql");
    }
    void TearDown() override {
        // After a skip FDb is null, and a broken connection cannot run the drop; CASCADE takes the
        // functions with the schema.
        if (FDb && FDb->Connected() && !FDb->IsBroken())
            FDb->Execute(u"DROP SCHEMA " + FSchema + u" CASCADE");
    }

    String FSchema;
    std::unique_ptr<TDbClientConnection> FDb;
};

TEST_F(OdbcPostgresProcedures, InputsAndOutputs) {
    TDbProcParams params{
        In(u"nights", Variant(int32_t{3})), In(u"rate", Variant(Currency::FromRaw(995000))),
        Out(u"total", TDbDataType::Currency), Out(u"label", TDbDataType::String, 30)};
    FDb->ExecProc(u"room_price", params);
    // The output asked for as Currency comes back typed Currency; raw 2985000 is 3 nights times
    // the raw rate 995000.
    EXPECT_EQ(params[2].Value.Type(), TVarType::Currency);
    EXPECT_EQ(params[2].Value.AsCurrency().Raw(), 2985000);
    // The server builds nights || ' nights', so 3 gives "3 nights", inside the 30 characters
    // given.
    EXPECT_EQ(params[3].Value.AsString(), u"3 nights");
    EXPECT_EQ(params[0].Value.AsInteger(), 3); // inputs stay as they were
}

TEST_F(OdbcPostgresProcedures, InputOutputValue) {
    TDbProcParams params{{u"counter", TDbParamDirection::InputOutput, TDbDataType::Integer, 0,
                          Variant(int32_t{41})}};
    FDb->ExecProc(u"next_number", params);
    EXPECT_EQ(params[0].Value.AsInteger(), 42);
}

TEST_F(OdbcPostgresProcedures, ReturnValue) {
    // The return value sits first, matching the "? =" escape; guest_count multiplies by 10, so 7
    // gives 70.
    TDbProcParams params{
        {u"Result", TDbParamDirection::ReturnValue, TDbDataType::Integer, 0, Variant()},
        In(u"hotel", Variant(int32_t{7}))};
    FDb->ExecProc(u"guest_count", params);
    EXPECT_EQ(params[0].Value.AsInteger(), 70);
}

TEST_F(OdbcPostgresProcedures, ErrorOfTheProcedureCarriesItsText) {
    TDbProcParams params{
        {u"Result", TDbParamDirection::ReturnValue, TDbDataType::Integer, 0, Variant()},
        In(u"why", Variant(String(u"closed")))};
    try {
        FDb->ExecProc(u"refuse", params);
        FAIL() << "no error";
    } catch (const EDbClientError& e) {
        // The RAISE text, with its % replaced by 'closed', must reach the message, and the failure
        // counts as a statement error, not a broken connection.
        EXPECT_EQ(e.Kind(), TDbErrorKind::Statement);
        EXPECT_NE(e.Message().find(u"refused: closed"), String::npos) << ToUtf8(e.Message());
        EXPECT_FALSE(FDb->IsBroken());
    }
    // The connection goes on.
    TDbProcParams again{
        {u"Result", TDbParamDirection::ReturnValue, TDbDataType::Integer, 0, Variant()},
        In(u"hotel", Variant(int32_t{1}))};
    FDb->ExecProc(u"guest_count", again);
    EXPECT_EQ(again[0].Value.AsInteger(), 10);
}

TEST_F(OdbcPostgresProcedures, NameThatIsNoNameIsRefusedBeforeSending) {
    TDbProcParams params;
    // A name holding a separator, a second statement and a comment marker, and an empty name, must
    // each make ExecProc throw EDbClientError.
    EXPECT_THROW(FDb->ExecProc(u"guest_count(1); DROP TABLE x; --", params), EDbClientError);
    EXPECT_THROW(FDb->ExecProc(u"", params), EDbClientError);
}

} // namespace
} // namespace tesvora
