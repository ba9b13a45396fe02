/*
 * Tests TBaseQuery against a recording hotel that queues results, values, row counts and errors,
 * and records each statement sent with its parameters and connection. The cases cover how SQL
 * lines are joined and parameters are found, how Open turns result columns into typed read-only
 * fields, and that ExecSQL returns the rows affected. They also check that identity and row count
 * are asked on the query's own connection, how a query behaves without a state, and that a server
 * error is passed through unchanged. The last test covers TSQLStrings editing on its own.
 */
#include "db/BaseQuery.h"

#include <gtest/gtest.h>

#include "ErrorText.h"
#include "db/QueryTestSupport.h"
#include "util/DateTime.h"

namespace tesvora {
namespace {

using testing::ParamText;
using testing::TRecordingHotel;

// Nullable defaults to true, and a column built with false becomes a Required field, as the Open
// test checks.
TDbColumn Column(const char16_t* name, TDbDataType type, int size = 0, bool nullable = true) {
    TDbColumn c;
    c.Name = name;
    c.Type = type;
    c.Size = size;
    c.Nullable = nullable;
    return c;
}

class BaseQueryTest : public ::testing::Test {
protected:
    TRecordingHotel Hotel;
    // Each test gets its own named state, and TearDown drops it.
    TXState* State = TXState::Get(u"BaseQueryTest");
    void TearDown() override { TXState::Drop(State, false); }
};

// Lines are joined with CRLF. Parameters come from colon markers outside quotes, and a marker
// differing only in case, ATDIFF, reuses atDiff, so there are two parameters, and lookup ignores
// case too. Calls are cleared before Open, so the empty Statements shows that the missing value
// for Art stopped it before anything was sent.
TEST_F(BaseQueryTest, StatementLinesAreJoinedAndParametersFollowTheMarkers) {
    TBaseQuery q(State);
    q.SQL().Add(u"SELECT * FROM Accounts WHERE AccountType = :atDiff");
    q.SQL().Add(u" AND Code = ':notAParam' AND Art = :Art AND Other = :ATDIFF");
    EXPECT_EQ(q.CommandText(), u"SELECT * FROM Accounts WHERE AccountType = :atDiff\r\n AND Code = "
                               u"':notAParam' AND Art = :Art AND Other = :ATDIFF");
    ASSERT_EQ(q.Params().Count(), 2);
    EXPECT_EQ(q.Params()[0].Name(), u"atDiff");
    EXPECT_EQ(q.Params()[1].Name(), u"Art");
    q.Params().ParamByName(u"ATDIFF").SetAsInteger(7);
    EXPECT_EQ(ErrorOf([&] { q.Params().ParamByName(u"Missing"); }),
              "Parameter 'Missing' not found");
    Hotel.Recording().ClearCalls();
    EXPECT_EQ(ErrorOf([&] { q.Open(); }), "No value for parameter 'Art'");
    EXPECT_EQ(Hotel.Statements(), ""); // nothing was sent
    EXPECT_FALSE(q.Active());
}

// The second row checks conversions: an int64 is read back as an Integer variant, a double 2.5 as
// currency, an integer 0 as false, and a Null string as empty text. The repeated AccountText
// column gets the field name AccountText_1, Currency maps to ftFMTBcd and DateTime to ftTimeStamp.
// The quoted text goes only into the parameter, and the statement is sent unchanged.
TEST_F(BaseQueryTest, OpenReadsTypedFieldsFromTheResult) {
    TDbResult result;
    result.Columns = {Column(u"AccountNumber", TDbDataType::Integer, 0, false),
                      Column(u"AccountText", TDbDataType::String, 50),
                      Column(u"Amount", TDbDataType::Currency),
                      Column(u"Stamp", TDbDataType::DateTime),
                      Column(u"Active", TDbDataType::Boolean),
                      Column(u"AccountText", TDbDataType::String, 50)};
    result.Rows = {{Variant(int32_t{1000}), Variant(u"Rounding"), Variant(Currency::Parse("0.01")),
                    Variant::FromDateTime(EncodeDate(2024, 3, 1)), Variant(true), Variant(u"x")},
                   {Variant(int64_t{2000}), Variant::Null(), Variant(2.5), Variant::Null(),
                    Variant(int32_t{0}), Variant::Null()}};
    Hotel.Recording().QueueResult(result);
    Hotel.Recording().ClearCalls();

    TBaseQuery q(State);
    q.SQL().Add(u"SELECT *, AccountText FROM Accounts WHERE AccountText = :t");
    q.Params().ParamByName(u"t").SetAsString(u"O'Brien'; DROP TABLE Accounts --");
    q.Open();
    EXPECT_EQ(Hotel.Statements(), "SELECT *, AccountText FROM Accounts WHERE AccountText = :t");
    EXPECT_EQ(ParamText(Hotel.Recording().Calls().back().Params),
              "t=O'Brien'; DROP TABLE Accounts --");

    EXPECT_EQ(q.FieldCount(), 6);
    EXPECT_EQ(q.Fields(0).DataType(), ftInteger);
    EXPECT_TRUE(q.Fields(0).Required());
    EXPECT_EQ(q.Fields(1).DataType(), ftString);
    EXPECT_EQ(q.Fields(1).Size(), 50);
    EXPECT_EQ(q.Fields(2).DataType(), ftFMTBcd);
    EXPECT_EQ(q.Fields(3).DataType(), ftTimeStamp);
    EXPECT_EQ(q.Fields(5).FieldName(), u"AccountText_1");
    EXPECT_EQ(q.FieldByName(u"Amount").AsCurrency(), Currency::Parse("0.01"));
    EXPECT_TRUE(q.FieldByName(u"Active").AsBoolean());
    q.Next();
    EXPECT_EQ(q.FieldByName(u"AccountNumber").Value().Type(), TVarType::Integer);
    EXPECT_EQ(q.FieldByName(u"Amount").AsCurrency(), Currency::Parse("2.5"));
    EXPECT_TRUE(q.FieldByName(u"AccountText").IsNull());
    EXPECT_EQ(q.FieldByName(u"AccountText").AsString(), u"");
    EXPECT_FALSE(q.FieldByName(u"Active").AsBoolean());
    EXPECT_EQ(ErrorOf([&] { q.Edit(); }), "Cannot modify a read-only dataset");
}

TEST_F(BaseQueryTest, ExecSQLAnswersTheRowsAffected) {
    Hotel.Recording().QueueRowsAffected(3);
    TBaseQuery q(State);
    q.SQL().SetText(u"UPDATE Accounts SET Code = :c\r\nWHERE AccountType = :t");
    q.Params().ParamByName(u"c").SetAsString(u"X");
    // A cleared parameter is sent as Null, as the "t=Null" shows.
    q.Params().ParamByName(u"t").Clear();
    Hotel.Recording().ClearCalls();
    EXPECT_EQ(q.ExecSQL(), 3);
    EXPECT_EQ(Hotel.Statements(), "UPDATE Accounts SET Code = :c\\r\\nWHERE AccountType = :t");
    EXPECT_EQ(ParamText(Hotel.Recording().Calls().back().Params), "c=X, t=Null");
}

// Both queries carry a comment naming the calling method. A Null identity makes GetIdentity answer
// false, and every recorded call must use the first call's connection.
TEST_F(BaseQueryTest, IdentityAndRowCountAskOnTheSameState) {
    TBaseQuery q(State);
    Hotel.Recording().ClearCalls();
    Hotel.Recording().QueueValue(Variant(int32_t{42}));
    Variant identity;
    EXPECT_TRUE(q.GetIdentity(identity));
    EXPECT_EQ(identity.AsInteger(), 42);
    Hotel.Recording().QueueValue(Variant::Null());
    EXPECT_FALSE(q.GetIdentity(identity));
    Hotel.Recording().QueueValue(Variant(int32_t{5}));
    int rows = 0;
    EXPECT_TRUE(q.GetRowCount(rows));
    EXPECT_EQ(rows, 5);
    EXPECT_EQ(Hotel.Statements(), "/*TBaseQuery.GetIdentity*/ SELECT @@Identity\n"
                                  "/*TBaseQuery.GetIdentity*/ SELECT @@Identity\n"
                                  "/*TBaseQuery.GetRowCount*/ SELECT @@rowcount");
    for (const auto& call : Hotel.Recording().Calls())
        EXPECT_EQ(call.Connection, Hotel.Recording().Calls().front().Connection);
}

// A query without a state runs on the read-only default and gets no metadata. A named state
// supplies metadata and a different connection, and setting the state to null afterwards keeps the
// named state's connection.
TEST_F(BaseQueryTest, WithoutAStateItRunsOnTheReadOnlyDefault) {
    TBaseQuery plain;
    EXPECT_EQ(plain.GetState(), TXState::GetDefaultState());
    EXPECT_TRUE(plain.OnReadOnlyState());
    EXPECT_FALSE(plain.GetMetadata());
    TBaseQuery named(State);
    EXPECT_FALSE(named.OnReadOnlyState());
    EXPECT_TRUE(named.GetMetadata());
    EXPECT_NE(named.SQLConnection(), plain.SQLConnection());
    named.SetState(nullptr); // keeps the connection
    EXPECT_EQ(named.GetState(), nullptr);
    EXPECT_EQ(named.SQLConnection(), State->GetSQLConnection());
}

// The queued error reaches the caller with its native code 1222 and server text intact, and the
// query stays closed.
TEST_F(BaseQueryTest, FailedOpenPassesTheServersErrorAndStaysClosed) {
    Hotel.Recording().QueueError(
        EDbClientError(TDbErrorKind::Statement, u"Query",
                       {TDbDiagnostic{u"HYT00", 1222, u"Lock request time out period exceeded."}}));
    TBaseQuery q(State);
    q.SQL().Add(u"SELECT 1");
    try {
        q.Open();
        FAIL() << "no error";
    } catch (const EDbClientError& e) {
        EXPECT_EQ(e.NativeCode(), 1222);
        EXPECT_NE(ToUtf8(e.Message()).find("Lock request time out"), std::string::npos);
    }
    EXPECT_FALSE(q.Active());
}

// SetText accepts CRLF, LF and CR breaks, giving a, b, c, d. SetText, Insert, Set and Delete each
// fire OnChange once, hence 4. After the insert there are five lines, Delete(4) removes d, and the
// second Delete(4) is then out of range. Text joins the lines with CRLF and no trailing break.
TEST(TSQLStrings, EditsAndReportsChanges) {
    TSQLStrings lines;
    int changes = 0;
    lines.OnChange = [&] { ++changes; };
    lines.SetText(u"a\r\nb\nc\rd");
    lines.Insert(0, u"first");
    lines.Set(1, u"A");
    lines.Delete(4);
    EXPECT_EQ(lines.Text(), u"first\r\nA\r\nb\r\nc");
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(ErrorOf([&] { lines.Delete(4); }), "List index out of bounds (4)");
    lines.Clear();
    EXPECT_EQ(lines.Text(), u"");
}

} // namespace
} // namespace tesvora
