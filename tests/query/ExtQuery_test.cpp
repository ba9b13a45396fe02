/*
 * Tests for the table-driven query TExtQuery: how it builds SELECT, INSERT, UPDATE, DELETE and
 * COUNT text from a table definition and its values, how values reach the server only as
 * parameters, and how it retries or reconnects after failures. Most tests run against a recording
 * hotel that answers with scripted replies and records each statement with its parameters, so they
 * compare exact text. A last group runs the same writes on an embedded database to check their
 * effect. HotelDef supplies the shared definition, Statement and Params render what a query built,
 * and each fixture drops its state on teardown.
 */
#include "query/ExtQuery.h"

#include <gtest/gtest.h>

#include "EmbeddedEngine.h"
#include "ErrorText.h"
#include "db/EmbeddedTestDatabase.h"
#include "db/QueryTestSupport.h"
#include "dictionary/FieldName.h"
#include "query/TableAccess.h"
#include "util/DateTime.h"
#include "util/FormatSettings.h"

namespace tesvora {
namespace {

using testing::ParamText;
using testing::TRecordingHotel;

// A small table: A, B, C in definition order; Id is the key.
std::unique_ptr<TTableDef> HotelDef() {
    auto def = std::make_unique<TTableDef>(u"Hotel");
    // Id is the only key item, and several later expectations depend on that: the update and
    // delete conditions, GetPrimaryKey, and the key kept by DeleteAttributes.
    def->Add(u"Id", ftAutoInc, 4, true, false, true, 0, 0, u"", u"", u"", u"");
    def->Add(u"A", ftInteger, 4, false, true, false, 0, 0, u"", u"", u"", u"");
    def->Add(u"B", ftString, 20, false, true, false, 0, 0, u"", u"", u"", u"");
    def->Add(u"C", ftFMTBcd, 4, false, true, false, 0, 0, u"", u"", u"", u"");
    def->Add(u"D", ftTimeStamp, 8, false, true, false, 0, 0, u"", u"", u"", u"");
    def->Add(u"Pic", ftBlob, 16, false, true, false, 0, 0, u"", u"", u"", u"");
    def->Add(u"Lines", ftUnknown, 0, false, false, false, 0, 0, u"Id", u"HotelId", u"Lines", u"");
    return def;
}

// The statement lines joined with "\n" (each line as it stands).
std::string Statement(const TBaseQuery& q) {
    // The lines are joined with a bare newline, so expectations built from Statement show \n,
    // while Hotel.Statements shows the sent line breaks written out as \r\n.
    std::string out;
    for (const String& line : q.SQL().Lines())
        out += (out.empty() ? "" : "\n") + ToUtf8(line);
    return out;
}

// "Name:type=value" for every parameter of the statement.
std::string Params(TBaseQuery& q) {
    // Parameters appear in the query's own order, so the expectations also check the order in
    // which columns were listed.
    std::string out;
    for (const auto& p : q.Params()) {
        if (!out.empty())
            out += "; ";
        // An unfilled parameter prints <unset>, so a placeholder that was made but never given a
        // value stays visible.
        out += ToUtf8(p->Name()) + ":" + ToUtf8(String(FieldTypeName(p->DataType()))) + "=" +
               (p->Value().IsEmpty() ? "<unset>" : ToUtf8(p->Value().DebugText()));
    }
    return out;
}

class ExtQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Liveness checks and anything else unscripted read as a live server.
        Hotel.Recording().Answer(u"@@trancount", TDbReply::Value(Variant(int32_t{0})));
    }
    // The state taken when the fixture was built is dropped after each test, once the test's own
    // queries are gone.
    void TearDown() override { TXState::Drop(State, false); }

    // Each call builds its own definition, so what one test does to a query's items starts from
    // the same seven items every time.
    std::unique_ptr<TExtQuery> Query() {
        auto q = std::make_unique<TExtQuery>(State);
        auto def = HotelDef();
        q->SetTableDef(def.get());
        return q;
    }

    // Dates as parameter text in one form, whatever the machine's region.
    TScopedFormatSettings FNeutralFormats{TFormatSettings{}};
    TRecordingHotel Hotel;
    TXState* State = TXState::Get(u"ExtQueryTest");
};

// With no values CreateSQL gives only the head: the tag comment, SELECT *, the dbo-qualified table
// and the NOLOCK hint. Building clears SqlChanged, and an unnamed query is called ExtQuery.
TEST_F(ExtQueryTest, ClosedQueryWithoutValuesSelectsTheTable) {
    auto q = Query();
    q->CreateSQL();
    EXPECT_EQ(q->SQL().Text(), u"/*TExtQuery.CreateSQL*/ SELECT * FROM dbo.Hotel WITH (NOLOCK) ");
    EXPECT_FALSE(q->SqlChanged());
    EXPECT_EQ(q->Name(), u"ExtQuery");
}

TEST_F(ExtQueryTest, TableHintTexts) {
    // Without sthReadCommitted, NoLock, ReadPast or no hint all give NOLOCK, and RowLock turns it
    // into UPDLOCK,ROWLOCK. With sthReadCommitted, NoLock or ReadPast puts READPAST first; for
    // example ReadCommitted, NoLock and RowLock give READPAST,READCOMMITTED,UPDLOCK,ROWLOCK.
    const struct {
        TSQLTableHintSet Hints;
        const char16_t* Text;
    } cases[] = {
        {{}, u" WITH (NOLOCK) "},
        {{sthNone}, u" WITH (NOLOCK) "},
        {{sthNoLock}, u" WITH (NOLOCK) "},
        {{sthReadPast}, u" WITH (NOLOCK) "},
        {{sthRowLock}, u" WITH (UPDLOCK,ROWLOCK) "},
        {{sthNoLock, sthRowLock}, u" WITH (UPDLOCK,ROWLOCK) "},
        {{sthReadCommitted}, u" WITH (READCOMMITTED) "},
        {{sthReadCommitted, sthNoLock}, u" WITH (READPAST,READCOMMITTED) "},
        {{sthReadCommitted, sthReadPast}, u" WITH (READPAST,READCOMMITTED) "},
        {{sthReadCommitted, sthRowLock}, u" WITH (READCOMMITTED,UPDLOCK,ROWLOCK) "},
        {{sthReadCommitted, sthNoLock, sthRowLock},
         u" WITH (READPAST,READCOMMITTED,UPDLOCK,ROWLOCK) "},
    };
    auto q = Query();
    for (const auto& c : cases) {
        q->SetTableHintSet(c.Hints);
        // Every call to SetTableHintSet marks the statement changed, even when the hint text comes
        // out the same as before.
        EXPECT_TRUE(q->SqlChanged());
        EXPECT_EQ(q->HintText(), c.Text) << ToUtf8(c.Text);
    }
}

TEST_F(ExtQueryTest, NullModesWithAndWithoutValues) {
    // A is set to 5 or left unset, then given a null mode, and B='x' always follows. Trace: niwOR
    // with a value gives IsNull(A, :A) = :A, which also matches rows where A is NULL, and without
    // a value it gives A IS NULL. niwNone and niwNOR drop A when there is no value, and niwAND
    // drops it when there is one.
    const struct {
        const char* Label;
        TNullInWhere Mode;
        bool Value;
        const char* Lines; // after the head; A is first, B second with value 'x'
    } cases[] = {
        {"none, value", niwNone, true, "WHERE dbo.Hotel.A=:A\nAND dbo.Hotel.B=:B"},
        {"none, null", niwNone, false, "WHERE dbo.Hotel.B=:B"},
        {"or, value", niwOR, true, "WHERE IsNull(dbo.Hotel.A, :A) = :A\nAND dbo.Hotel.B=:B"},
        {"or, null", niwOR, false, "WHERE dbo.Hotel.A IS NULL\nAND dbo.Hotel.B=:B"},
        {"nor, value", niwNOR, true, "WHERE IsNull(dbo.Hotel.A, :A) <> :A\nAND dbo.Hotel.B=:B"},
        {"nor, null", niwNOR, false, "WHERE dbo.Hotel.B=:B"},
        {"nand, value", niwNAND, true, "WHERE dbo.Hotel.A=:A\nAND dbo.Hotel.B=:B"},
        {"nand, null", niwNAND, false, "WHERE  NOT dbo.Hotel.A IS NULL\nAND dbo.Hotel.B=:B"},
        {"and, value", niwAND, true, "WHERE dbo.Hotel.B=:B"},
        {"and, null", niwAND, false, "WHERE  dbo.Hotel.A IS NULL\nAND dbo.Hotel.B=:B"},
    };
    for (const auto& c : cases) {
        auto q = Query();
        if (c.Value)
            q->SetAsInteger(u"A", 5);
        q->SetAsNULL(u"A", c.Mode);
        q->SetAsString(u"B", u"x");
        q->CreateSQL();
        std::string text = Statement(*q);
        // Only the lines after the head are compared; the first newline ends the head.
        EXPECT_EQ(text.substr(text.find('\n') + 1), c.Lines) << c.Label;
    }
}

TEST_F(ExtQueryTest, NullModesAsLaterConditions) {
    const struct {
        TNullInWhere Mode;
        const char* Line;
    } cases[] = {
        {niwOR, " OR dbo.Hotel.B IS NULL"},
        {niwNAND, " AND NOT dbo.Hotel.B IS NULL"},
        {niwAND, " AND dbo.Hotel.B IS NULL"},
    };
    // A comes first with value 1, so B's null mode is built as a later line. That line starts with
    // OR, AND NOT or AND instead of opening the clause.
    for (const auto& c : cases) {
        auto q = Query();
        q->SetAsInteger(u"A", 1);
        q->SetAsNULL(u"B", c.Mode);
        q->CreateSQL();
        ASSERT_EQ(q->SQL().Count(), 3);
        EXPECT_EQ(ToUtf8(q->SQL()[1]), "WHERE dbo.Hotel.A=:A");
        EXPECT_EQ(ToUtf8(q->SQL()[2]), c.Line);
    }
}

TEST_F(ExtQueryTest, OperatorsAndTheirParameters) {
    // Operator sets combine: GreaterThan with Equals gives >=, and LessThan with Equals gives <=.
    // In every case the value still travels as parameter A rather than in the text.
    const struct {
        TOperatorInWhereSet Op;
        const char* Line;
    } cases[] = {
        {{oiwEquals}, "WHERE dbo.Hotel.A=:A"},
        {{oiwNotEquals}, "WHERE dbo.Hotel.A <> :A"},
        {{oiwLIKE}, "WHERE dbo.Hotel.A LIKE :A"},
        {{oiwGreaterThan}, "WHERE dbo.Hotel.A>:A"},
        {{oiwGreaterThan, oiwEquals}, "WHERE dbo.Hotel.A>=:A"},
        {{oiwLessThan}, "WHERE dbo.Hotel.A<:A"},
        {{oiwLessThan, oiwEquals}, "WHERE dbo.Hotel.A<=:A"},
    };
    for (const auto& c : cases) {
        auto q = Query();
        q->SetAsInteger(u"A", 3);
        q->SetOperator(u"A", c.Op);
        q->CreateSQL();
        EXPECT_EQ(ToUtf8(q->SQL()[1]), c.Line);
        EXPECT_EQ(Params(*q), "A:ftInteger=3");
    }
}

TEST_F(ExtQueryTest, InListsTravelAsParameters) {
    auto q = Query();
    // A comma list becomes one parameter per element, named after the field with _IN1, _IN2 and so
    // on, each typed like the column. Spaces around elements are dropped, so "1, 2,3" gives 1, 2
    // and 3.
    q->SetAsCSV(u"A", u"1, 2,3");
    q->SetAsString(u"B", u"x");
    q->CreateSQL();
    EXPECT_EQ(Statement(*q), "/*TExtQuery.CreateSQL*/ SELECT * FROM dbo.Hotel WITH (NOLOCK) \n"
                             "WHERE dbo.Hotel.A IN (:A_IN1,:A_IN2,:A_IN3)\n"
                             "AND dbo.Hotel.B=:B");
    EXPECT_EQ(Params(*q), "A_IN1:ftInteger=1; A_IN2:ftInteger=2; A_IN3:ftInteger=3; "
                          "B:ftString=x");

    // SQL-like text is only split at its comma into two string parameters. The statement text
    // gains two placeholders and nothing else.
    auto injected = Query();
    injected->SetAsCSV(u"B", u"a,'b') OR 1=1 --");
    injected->SetOperator(u"B", {oiwNotIN});
    injected->CreateSQL();
    EXPECT_EQ(ToUtf8(injected->SQL()[1]), "WHERE dbo.Hotel.B NOT IN (:B_IN1,:B_IN2)");
    EXPECT_EQ(Params(*injected), "B_IN1:ftString=a; B_IN2:ftString='b') OR 1=1 --");

    auto listed = Query();
    // A value list on A is written into the text as in (1,2) rather than as parameters.
    // SetSqlChanged marks the statement for rebuilding after the definition changed.
    listed->TableDef()->Add(u"A", TValueList{{u"one", 1}, {u"two", 2}});
    listed->SetSqlChanged(true);
    listed->CreateSQL();
    EXPECT_EQ(ToUtf8(listed->SQL()[1]), "WHERE dbo.Hotel.A in (1,2)");
}

TEST_F(ExtQueryTest, QuotedInListElementsKeepTheirCommasAndQuotes) {
    // A quoted element keeps its commas, and a doubled quote inside it becomes one: 'O''Brien'
    // gives O'Brien. A quote inside an unquoted element stays as text, and an element with no
    // closing quote keeps its opening quote and ends at the next comma.
    const struct {
        const char16_t* List;
        const char* Params;
    } cases[] = {
        {u"'a,b',c", "B_IN1:ftString=a,b; B_IN2:ftString=c"},
        {u" 'O''Brien' , 'x'", "B_IN1:ftString=O'Brien; B_IN2:ftString=x"},
        {u"'',d", "B_IN1:ftString=; B_IN2:ftString=d"},
        {u"O'Brien,e", "B_IN1:ftString=O'Brien; B_IN2:ftString=e"},
        {u"'''',',,'", "B_IN1:ftString='; B_IN2:ftString=,,"},
        {u"'open,f", "B_IN1:ftString='open; B_IN2:ftString=f"}, // no closing quote
    };
    for (const auto& c : cases) {
        auto q = Query();
        q->SetAsCSV(u"B", c.List);
        q->CreateSQL();
        EXPECT_EQ(ToUtf8(q->SQL()[1]), "WHERE dbo.Hotel.B IN (:B_IN1,:B_IN2)") << ToUtf8(c.List);
        EXPECT_EQ(Params(*q), c.Params) << ToUtf8(c.List);
    }
}

TEST_F(ExtQueryTest, ValuesWithQuotesOrSqlNeverChangeTheText) {
    const char16_t* values[] = {u"O'Brien", u"x'; DROP TABLE Hotel; --", u":A", u"/* */", u"?"};
    // Each value, whether it has quotes, a statement, a placeholder name, a comment or a question
    // mark, leaves the text at WHERE B=:B and arrives unchanged in parameter B.
    for (const char16_t* value : values) {
        auto q = Query();
        q->SetAsString(u"B", value);
        q->CreateSQL();
        EXPECT_EQ(Statement(*q), "/*TExtQuery.CreateSQL*/ SELECT * FROM dbo.Hotel WITH (NOLOCK) \n"
                                 "WHERE dbo.Hotel.B=:B");
        EXPECT_EQ(q->Params().ParamByName(u"B").AsString(), value);
    }
}

TEST_F(ExtQueryTest, PrefixesOrderByHavingAndOptionFast) {
    auto q = Query();
    // FieldNamePrefix replaces the dbo.Hotel qualifier for A, giving h.A.
    q->TableDef()->Item(u"A").FieldNamePrefix = u"h";
    auto other = HotelDef();
    q->TableDef()->Add(other->At(2), u"Copied"); // not the table's own: unqualified
    q->SetAsInteger(u"A", 1);
    q->SetAsString(u"Copied", u"c");
    // ORDER BY follows the absolute SortNumber, and a negative one adds DESC. Id 1, B -2 and
    // Copied 2 give Id, B DESC, Copied.
    q->TableDef()->Item(u"B").SortNumber = -2;
    q->TableDef()->Item(u"Id").SortNumber = 1;
    q->TableDef()->Item(u"Copied").SortNumber = 2;
    // FAST 10 adds the OPTION line. Setting 0 later leaves it out.
    q->SetOptionFast(10);
    q->CreateSQL();
    EXPECT_EQ(Statement(*q), "/*TExtQuery.CreateSQL*/ SELECT * FROM dbo.Hotel WITH (NOLOCK) \n"
                             "WHERE h.A=:A\n"
                             "AND Copied=:Copied\n"
                             "ORDER BY dbo.Hotel.Id,dbo.Hotel.B DESC,Copied\n"
                             "OPTION (FAST 10)");
    // A caller's ORDER BY replaces the one built from SortNumbers, and the HAVING line follows it.
    q->SetOrderBySQL(u"ORDER BY 1");
    q->SetHavingSQL(u"HAVING COUNT(*) > 1");
    q->SetOptionFast(0);
    q->CreateSQL();
    EXPECT_EQ(Statement(*q), "/*TExtQuery.CreateSQL*/ SELECT * FROM dbo.Hotel WITH (NOLOCK) \n"
                             "WHERE h.A=:A\n"
                             "AND Copied=:Copied\n"
                             "ORDER BY 1\n"
                             "HAVING COUNT(*) > 1");
}

TEST_F(ExtQueryTest, SelectModeNoneGivesAnEmptyResultShape) {
    auto q = Query();
    q->SetAsInteger(u"A", 1);
    q->TableDef()->Item(u"B").SortNumber = 1;
    q->WhereSQL().Add(u"AND 1=1");
    // smNone replaces the whole condition, including the caller's line and the ORDER BY from B,
    // with WHERE 1=2. The result then has its columns but no rows.
    q->SetSelectMode({smNone});
    q->CreateSQL();
    EXPECT_EQ(Statement(*q), "/*TExtQuery.CreateSQL*/ SELECT * FROM dbo.Hotel WITH (NOLOCK) \n"
                             "WHERE 1=2");
}

TEST_F(ExtQueryTest, CallerWhereLinesOpenTheClauseWhenNothingPrecedes) {
    // When nothing is built before the caller's first line, a leading AND is turned into WHERE
    // whatever its case and with its leading spaces kept. A line that starts with WHERE stays as
    // written, and a line with neither gets WHERE in front.
    const struct {
        const char16_t* Line;
        const char* Expected;
    } cases[] = {
        {u"AND Id = :p", "WHERE Id = :p"},   {u"  and Id = :p", "  WHERE Id = :p"},
        {u"where Id = :p", "where Id = :p"}, {u"Brand = :p AND x = 1", "Brand = :p WHERE x = 1"},
        {u"Id = :p", "WHERE Id = :p"},
    };
    for (const auto& c : cases) {
        auto q = Query();
        q->WhereSQL().Add(c.Line);
        q->WhereSQL().Add(u"AND B = :q");
        q->CreateSQL();
        EXPECT_EQ(ToUtf8(q->SQL()[1]), c.Expected);
        EXPECT_EQ(ToUtf8(q->SQL()[2]), "AND B = :q");
        EXPECT_EQ(ToUtf8(q->WhereSQL()[0]), ToUtf8(c.Line)); // the caller's line stays
    }
    // When a condition built from A's value comes first, the caller's AND line is sent as written
    // after it.
    auto q = Query();
    q->SetAsInteger(u"A", 1);
    q->WhereSQL().Add(u"AND Id = :p");
    q->CreateSQL();
    EXPECT_EQ(ToUtf8(q->SQL()[2]), "AND Id = :p");
}

TEST_F(ExtQueryTest, CreateParamsAddsCallerWhereLines) {
    auto q = Query();
    // Each field name pairs with a parameter name. ? gives the line AND -1 <> :p1, a field gives
    // AND Id = :p2, and the lines are joined with CRLF.
    q->CreateParams(u"?;Id", u"p1;p2");
    EXPECT_EQ(q->WhereSQL().Text(), u"AND -1 <> :p1\r\nAND Id = :p2");
    EXPECT_TRUE(q->SqlChanged());
    // Lists of different lengths are refused, with both counts in the message.
    EXPECT_EQ(ErrorOf([&] { q->CreateParams(u"A;B", u"p"); }),
              "TExtQuery.CreateParams: 2 field names but 1 parameter names");
}

TEST_F(ExtQueryTest, InsertListsColumnsInReverseDefinitionOrder) {
    auto q = Query();
    q->Insert();
    EXPECT_EQ(q->ExecSQLMode(), esqlInsert);
    q->SetAsInteger(u"A", 7);
    q->SetAsString(u"B", u"it's");
    q->SetAsCurrency(u"C", Currency::Parse("1.25"));
    q->SetAsSQLTimeStamp(u"D", EncodeDate(2024, 5, 1));
    // Clearing the calls and queueing one affected row makes the recording hold only the insert,
    // answered with 1.
    Hotel.Recording().ClearCalls();
    Hotel.Recording().QueueRowsAffected(1);
    EXPECT_EQ(q->ExecSQL(), 1);
    // Only columns with values are listed, last defined first. Id and Pic have no value, so they
    // are left out.
    EXPECT_EQ(Hotel.Statements(), "/*TExtQuery.ExecSQLBuild.SQLInsertBuild*/ INSERT INTO dbo.Hotel "
                                  "WITH (ROWLOCK) (D,C,B,A) VALUES (:D,:C,:B,:A)");
    EXPECT_EQ(Params(*q), "D:ftTimeStamp=2024-05-01; C:ftFMTBcd=1.25; B:ftString=it's; "
                          "A:ftInteger=7");
    // Running the statement returns the mode to esqlNone.
    EXPECT_EQ(q->ExecSQLMode(), esqlNone);
}

TEST_F(ExtQueryTest, UpdateUsesTheConditionMadeAtEdit) {
    auto q = Query();
    q->SetAsInteger(u"Id", 12);
    // Edit moves the key value set before it into the update's condition and clears it for new
    // values.
    q->Edit();
    EXPECT_EQ(q->ExecSQLMode(), esqlUpdate);
    EXPECT_TRUE(q->IsNull(u"Id")); // cleared for the new values
    q->SetAsInteger(u"A", 1);
    q->SetAsString(u"B", u"b");
    q->SetAsCurrency(u"C", Currency::Parse("3"));
    q->PrepareStatement(); // a rebuild in between keeps the condition
    Hotel.Recording().ClearCalls();
    Hotel.Recording().QueueRowsAffected(1);
    EXPECT_EQ(q->ExecSQL(false, true), 1);
    // SET carries only the three new values. The condition reuses Id 12, taken at Edit, even
    // though PrepareStatement rebuilt the statement in between.
    EXPECT_EQ(Hotel.Statements(), "/*TExtQuery.ExecSQLBuild.SQLUpdateBuild*/ UPDATE dbo.Hotel SET "
                                  "A=:A\\r\\n,C=:C\\r\\n,B=:B\\r\\nWHERE dbo.Hotel.Id=:Id");
    EXPECT_EQ(ParamText(Hotel.Recording().Calls().back().Params), "A=1, C=3, B=b, Id=12");
    EXPECT_EQ(q->SQL().Count(), 0); // reset afterwards
}

// A new key value must not move the condition: the row is found by the
// key it had at Edit.
TEST_F(ExtQueryTest, UpdateOfTheKeyFindsTheRowByItsOldKey) {
    // Setting Id after Edit puts Id into SET. The condition then moves to OLD_Id, which still
    // carries the key from Edit, 12.
    auto q = Query();
    q->SetAsInteger(u"Id", 12);
    q->Edit();
    q->SetAsInteger(u"Id", 13);
    q->SetAsInteger(u"A", 1);
    Hotel.Recording().ClearCalls();
    Hotel.Recording().QueueRowsAffected(1);
    EXPECT_EQ(q->ExecSQL(false, true), 1);
    EXPECT_EQ(Hotel.Statements(), "/*TExtQuery.ExecSQLBuild.SQLUpdateBuild*/ UPDATE dbo.Hotel SET "
                                  "Id=:Id\\r\\n,A=:A\\r\\nWHERE dbo.Hotel.Id=:OLD_Id");
    EXPECT_EQ(ParamText(Hotel.Recording().Calls().back().Params), "Id=13, A=1, OLD_Id=12");
}

TEST_F(ExtQueryTest, DeleteStatement) {
    auto q = Query();
    q->SetAsInteger(u"Id", 12);
    // The SortNumber on A would add an ORDER BY to a select, but it does not appear in the DELETE.
    q->TableDef()->Item(u"A").SortNumber = 1;
    q->Delete();
    Hotel.Recording().ClearCalls();
    Hotel.Recording().QueueRowsAffected(1);
    EXPECT_EQ(q->ExecSQL(), 1);
    EXPECT_EQ(Hotel.Statements(), "/*TExtQuery.ExecSQLBuild*/ DELETE FROM dbo.Hotel WITH "
                                  "(ROWLOCK)\\r\\nWHERE dbo.Hotel.Id=:Id");
}

// A head set for reading never reaches an edit or delete statement, nor does
// an edit or insert replace the head.
TEST_F(ExtQueryTest, WriteStatementsAfterAHeadCarryOnlyTheirOwnLines) {
    // Three ways to set a head: a Count that ran and was closed, a mapping field, and a caller's
    // SELECT line. Each is followed by a delete, an update and an insert on the same query.
    const struct {
        const char* Label;
        std::function<void(TExtQuery&)> SetHead;
    } heads[] = {
        {"count",
         [&](TExtQuery& q) {
             Hotel.Recording().QueueValue(Variant(int32_t{3}));
             EXPECT_EQ(q.Count(), 3);
             q.Close();
         }},
        {"mapping", [](TExtQuery& q) { q.AddMappingField(u"B"); }},
        {"caller's", [](TExtQuery& q) { q.SelectSQL().Add(u"SELECT Id FROM dbo.Hotel"); }},
    };
    for (const auto& head : heads) {
        SCOPED_TRACE(head.Label);
        auto q = Query();
        head.SetHead(*q);
        q->SetAsInteger(u"Id", 12);
        q->Delete();
        Hotel.Recording().ClearCalls();
        // No rows-affected reply is queued, so ExecSQL reports 0. Only the statement text matters
        // here.
        EXPECT_EQ(q->ExecSQL(), 0);
        EXPECT_EQ(Hotel.Statements(), "/*TExtQuery.ExecSQLBuild*/ DELETE FROM dbo.Hotel WITH "
                                      "(ROWLOCK)\\r\\nWHERE dbo.Hotel.Id=:Id");

        q->SetAsInteger(u"Id", 12);
        q->Edit();
        q->SetAsString(u"B", u"b");
        Hotel.Recording().ClearCalls();
        EXPECT_EQ(q->ExecSQL(), 0);
        EXPECT_EQ(Hotel.Statements(), "/*TExtQuery.ExecSQLBuild.SQLUpdateBuild*/ UPDATE dbo.Hotel "
                                      "SET B=:B\\r\\nWHERE dbo.Hotel.Id=:Id");
        EXPECT_EQ(ParamText(Hotel.Recording().Calls().back().Params), "B=b, Id=12");

        // The head lines are saved so the insert can be shown to leave them as they were.
        const std::vector<String> headLines = q->SelectSQL().Lines();
        // Clearing values drops the Id and B left from the delete and update, so the insert lists
        // A alone.
        q->TableDef()->ClearValues(false);
        q->Insert();
        q->SetAsInteger(u"A", 1);
        Hotel.Recording().ClearCalls();
        EXPECT_EQ(q->ExecSQL(), 0);
        EXPECT_EQ(Hotel.Statements(), "/*TExtQuery.ExecSQLBuild.SQLInsertBuild*/ INSERT INTO "
                                      "dbo.Hotel WITH (ROWLOCK) (A) VALUES (:A)");
        EXPECT_EQ(q->SelectSQL().Lines(), headLines) << "the head stays the caller's";
    }
}

TEST_F(ExtQueryTest, NothingIsWrittenThroughTheReadOnlyDefaultState) {
    // Built without a state, the query uses the default state, which refuses writes. Nothing is
    // sent, and the insert mode survives the refusal.
    TExtQuery q; // the default state
    auto def = HotelDef();
    q.SetTableDef(def.get());
    q.Insert();
    q.SetAsInteger(u"A", 1);
    Hotel.Recording().ClearCalls();
    EXPECT_EQ(ErrorOf([&] { q.ExecSQL(); }), "TExtQuery.ExecSQL: Do not use ReadOnly connection!");
    EXPECT_EQ(Hotel.Statements(), "");
    EXPECT_EQ(q.ExecSQLMode(), esqlInsert); // unchanged
}

TEST_F(ExtQueryTest, ExecSQLWithoutValuesIsRefused) {
    auto q = Query();
    q->Insert();
    Hotel.Recording().ClearCalls();
    // An insert with no values is refused before any statement is sent.
    EXPECT_EQ(ErrorOf([&] { q->ExecSQL(); }), "TExtQuery.ExecSQL: No values to insert into Hotel!");
    EXPECT_EQ(Hotel.Statements(), "");
}

TEST_F(ExtQueryTest, CountSelectsTheNumberOfRows) {
    auto q = Query();
    q->SetAsInteger(u"A", 4);
    q->TableDef()->Item(u"B").SortNumber = 1;
    Hotel.Recording().ClearCalls();
    Hotel.Recording().QueueValue(Variant(int32_t{17}));
    EXPECT_EQ(q->Count(), 17);
    // The count selects from the bare table name with the same condition, and leaves out the ORDER
    // BY from B.
    EXPECT_EQ(Hotel.Statements(), "/*TExtQuery.SelectCount*/ SELECT COUNT(*) FROM Hotel WITH "
                                  "(NOLOCK) \\r\\nWHERE dbo.Hotel.A=:A");
    // A result with no rows counts as 0 rather than failing.
    Hotel.Recording().QueueResult(TDbResult{{TDbColumn{u"", TDbDataType::Integer}}, {}});
    EXPECT_EQ(q->Count(), 0);
}

TEST_F(ExtQueryTest, IdentityOnNamedAndDefaultStates) {
    auto q = Query();
    TExtQuery plain; // on the default state, connected here
    Hotel.Recording().ClearCalls();
    Hotel.Recording().QueueValue(Variant(int32_t{9}));
    Variant id;
    // The named-state query and the default-state query both read @@Identity. They carry different
    // tags, and a reply of 0 makes GetIdentity return false.
    EXPECT_TRUE(q->GetIdentity(id));
    EXPECT_EQ(id.AsInteger(), 9);
    Hotel.Recording().QueueValue(Variant(int32_t{0}));
    EXPECT_FALSE(plain.GetIdentity(id));
    EXPECT_EQ(Hotel.Statements(), "/*TBaseQuery.GetIdentity*/ SELECT @@Identity\n"
                                  "/*TSQLQuery.GetIdentity*/ SELECT @@Identity");
}

TEST_F(ExtQueryTest, ClosedValuesAndTheirMessages) {
    auto q = Query();
    // On a closed query, missing values read as null, 0, empty or false. An unknown name fails
    // differently on set and on read.
    EXPECT_TRUE(q->IsNull(u"A"));
    EXPECT_EQ(q->AsInteger(u"A"), 0);
    EXPECT_EQ(q->AsString(u"B"), u"");
    EXPECT_FALSE(q->AsBoolean(u"A"));
    EXPECT_EQ(ErrorOf([&] { q->SetAsInteger(u"Missing", 5); }),
              "TExtQuery.SetValues: Attribute 'Missing' doesn't exist! (Value = 5)");
    EXPECT_EQ(ErrorOf([&] { (void)q->AsInteger(u"Missing"); }),
              "TTableDef.GetItem: TableDef 'Hotel' does not contain an item named 'Missing'!");
    q->SetAsInteger(u"A", 3);
    EXPECT_EQ(q->AsInteger(u"A"), 3);
    EXPECT_EQ(q->Operator(u"A"), TOperatorInWhereSet{oiwEquals});
    // The operator follows the last setter: a CSV makes IN, and a plain value sets Equals again.
    q->SetAsCSV(u"A", u"1,2");
    EXPECT_EQ(q->Operator(u"A"), TOperatorInWhereSet{oiwIN});
    q->SetAsString(u"A", u"4");
    EXPECT_EQ(q->Operator(u"A"), TOperatorInWhereSet{oiwEquals});
}

TEST_F(ExtQueryTest, AValueOfTheWrongTypeForItsColumnIsNamed) {
    auto q = Query();
    // The type is checked when the statement is built, not when the value is set: an integer in
    // the blob Pic fails only at CreateSQL.
    q->SetAsInteger(u"Pic", 5);
    EXPECT_EQ(
        ErrorOf([&] { q->CreateSQL(); }),
        "TExtQuery.CreateParamSQL: : Variant Field \"Pic\" Value of type \"Integer\" does not "
        "match the original Field DataType \"ftBlob\"");
}

TEST_F(ExtQueryTest, OpenQueryReadsTheCurrentRowAndRefusesFilterSettings) {
    TDbResult result;
    result.Columns = {TDbColumn{u"Id", TDbDataType::Integer},
                      TDbColumn{u"B", TDbDataType::String, 20}};
    result.Rows = {{Variant(int32_t{1}), Variant(u"first")},
                   {Variant(int32_t{2}), Variant::Null()}};
    auto q = Query();
    q->SetAsString(u"B", u"first");
    // The queued result answers the open, and the query reads values from its current row, Id 1.
    Hotel.Recording().QueueResult(result);
    q->Open();
    EXPECT_TRUE(q->ActiveExt());
    EXPECT_EQ(q->AsString(u"B"), u"first");
    EXPECT_EQ(q->AsInteger(u"Id"), 1);
    EXPECT_EQ(q->Operator(u"B"), TOperatorInWhereSet{oiwEquals});
    EXPECT_EQ(q->AsNULL(u"B"), niwNone);
    // The key Id is used in the condition and as the key, while B is used only in updates.
    EXPECT_EQ(q->FieldByName(u"Id").ProviderFlags(), pfInWhere | pfInKey);
    EXPECT_EQ(q->FieldByName(u"B").ProviderFlags(), pfInUpdate);
    q->Next();
    EXPECT_TRUE(q->IsNull(u"B"));
    // GetMaxInt scans the open rows and finds 2. Closed, it returns -1.
    EXPECT_EQ(q->GetMaxInt(u"Id"), 2);
    String csv = u"x";
    // Returns false here and appends the Ids in parentheses to the text passed in, giving x(1,2).
    EXPECT_FALSE(q->GetDSFieldCSV(u"Id", csv));
    EXPECT_EQ(csv, u"x(1,2)");
    EXPECT_EQ(q->RecNo(), 2);
    // Once open, null modes and operators can no longer be set, and the message names the table
    // and the field.
    EXPECT_EQ(ErrorOf([&] { q->SetAsNULL(u"B", niwOR); }),
              "TExtQuery.SetAsNULL (Hotel table, B field does not exist.");
    EXPECT_EQ(ErrorOf([&] { q->SetOperator(u"B", {oiwLIKE}); }),
              "TExtQuery.SetOperator (Hotel table, B field does not exist.");
    EXPECT_EQ(ErrorOf([&] { (void)q->AsString(u"Missing"); }),
              "ExtQuery: Field 'Missing' not found");
    q->Close();
    EXPECT_FALSE(q->ActiveExt());
    EXPECT_EQ(q->GetMaxInt(u"Id"), -1);
}

TEST_F(ExtQueryTest, LockTimeOutWithRowLockIsRetriedWithoutIt) {
    auto q = Query();
    q->SetAsInteger(u"A", 1);
    Hotel.Recording().ClearCalls();
    Hotel.Recording().QueueError(
        EDbClientError(TDbErrorKind::Statement, u"Query",
                       {TDbDiagnostic{u"HY000", 1222, u"Lock request time out period exceeded."}}));
    // A lock time-out under sthRowLock is retried once without hints, giving a NOLOCK select that
    // opens. Open still returns false, and the hint set is left empty.
    EXPECT_FALSE(q->Open({sthRowLock}));
    EXPECT_TRUE(q->Active());
    EXPECT_EQ(q->TableHintSet(), TSQLTableHintSet{});
    EXPECT_EQ(Hotel.Statements(),
              "/*TExtQuery.CreateSQL*/ SELECT * FROM dbo.Hotel WITH (UPDLOCK,ROWLOCK) \\r\\n"
              "WHERE dbo.Hotel.A=:A\n"
              "/*TExtQuery.CreateSQL*/ SELECT * FROM dbo.Hotel WITH (NOLOCK) \\r\\n"
              "WHERE dbo.Hotel.A=:A");
}

TEST_F(ExtQueryTest, AFailedRetryNamesTheValuesAndTheCode) {
    auto q = Query();
    q->SetAsInteger(u"A", 1);
    EDbClientError lock(TDbErrorKind::Statement, u"Query",
                        {TDbDiagnostic{u"HY000", 1222, u"Lock request time out period exceeded."}});
    Hotel.Recording().QueueError(lock);
    Hotel.Recording().QueueError(EDbClientError(TDbErrorKind::Statement, u"Query",
                                                {TDbDiagnostic{u"42000", 208, u"second failure"}}));
    // When the retry fails too, the message carries the parameter values, the first error's code
    // 1222 and the second error's text, and the query stays closed.
    const std::string message = ErrorOf([&] { q->Open({sthRowLock}); });
    EXPECT_EQ(message, "TExtQuery.SetActive: (After recovery attempt)\rParams: Hotel params: "
                       "A=1;\r\n\rOriginal SQL Error (code=1222): Query: second failure "
                       "[SQLSTATE 42000, native 208]");
    EXPECT_FALSE(q->Active());
}

TEST_F(ExtQueryTest, RetryRulesByErrorText) {
    // Only failures whose text marks a lost connection, such as a general network error or 08S01,
    // are retried with a second select. Deadlock, login, syntax and a lock time-out without row
    // lock fail at once, and their text shows in the error.
    const struct {
        const char16_t* Text;
        bool AliveAfterwards;
        int Statements; // sent for the open: 1 = not retried
        bool Opens;
    } cases[] = {
        {u"Transaction deadlock was detected", true, 1, false},
        {u"Login failed for user 'x'", true, 1, false},
        {u"Syntax error near FROM", true, 1, false},
        {u"Lock request time out period exceeded.", true, 1, false}, // no row lock: not handled
        {u"General network error. Check your network documentation.", true, 2, true},
        {u"[08S01] Connection failure", true, 2, true},
    };
    for (const auto& c : cases) {
        auto q = Query();
        // Reconnect is allowed on the state in every case, so only the error text decides whether
        // a retry happens.
        State->SetReconnectAllowed(true);
        Hotel.Recording().ClearCalls();
        Hotel.Recording().QueueError(EDbClientError(TDbErrorKind::Statement, u"Query",
                                                    {TDbDiagnostic{u"HY000", 0, c.Text}}));
        const std::string error = ErrorOf([&] { q->Open(); });
        // Only statements tagged CreateSQL are counted, so other calls in the recording do not
        // affect the count.
        int selects = 0;
        for (const String& sql : Hotel.Recording().Statements())
            selects += sql.find(u"CreateSQL") != String::npos;
        EXPECT_EQ(selects, c.Statements) << ToUtf8(c.Text);
        EXPECT_EQ(q->Active(), c.Opens) << ToUtf8(c.Text) << ": " << error;
        if (!c.Opens)
            EXPECT_NE(error.find(ToUtf8(c.Text)), std::string::npos) << error;
    }
}

TEST_F(ExtQueryTest, ReconnectIsNotTriedWhenDisabled) {
    auto q = Query();
    // Disabled on the query, reconnect is skipped even for a broken connection, and the failure
    // text reaches the caller.
    q->SetReconnectEnabled(false);
    Hotel.Recording().QueueError(
        EDbClientError(TDbErrorKind::BrokenConnection, u"Query",
                       {TDbDiagnostic{u"08S01", 0, u"Connection failure"}}));
    EXPECT_NE(ErrorOf([&] { q->Open(); }).find("Connection failure"), std::string::npos);
    EXPECT_FALSE(q->Active());
}

TEST_F(ExtQueryTest, PreparedQuerySetsParametersAtOnce) {
    auto q = Query();
    q->SetAsInteger(u"A", 1);
    // Once prepared, a new value for a column already in the statement goes straight to its
    // parameter and does not mark the SQL changed. A value for B, which is not in it, leaves the
    // two lines as they are.
    q->PrepareStatement();
    EXPECT_TRUE(q->Prepared());
    q->SetAsInteger(u"A", 2);
    EXPECT_FALSE(q->SqlChanged());
    EXPECT_EQ(q->Params().ParamByName(u"A").AsInteger(), 2);
    q->SetAsString(u"B", u"not in the statement");
    EXPECT_EQ(q->SQL().Count(), 2);
}

TEST_F(ExtQueryTest, ResetAndClearing) {
    auto q = Query();
    q->SetAsInteger(u"A", 1);
    q->SelectSQL().Add(u"SELECT A FROM dbo.Hotel");
    q->WhereSQL().Add(u"AND 1=1");
    q->SetOrderBySQL(u"ORDER BY A");
    q->TableDef()->Item(u"B").SortNumber = 3;
    // ClearSQL(false) keeps the SortNumbers and ClearSQL(true) clears them. Reset then clears
    // values, so only the head is built.
    q->ClearSQL(false);
    EXPECT_EQ(q->TableDef()->Item(u"B").SortNumber, 3);
    q->ClearSQL(true);
    EXPECT_EQ(q->TableDef()->Item(u"B").SortNumber, 0);
    q->Reset();
    EXPECT_TRUE(q->IsNull(u"A"));
    q->CreateSQL();
    EXPECT_EQ(Statement(*q), "/*TExtQuery.CreateSQL*/ SELECT * FROM dbo.Hotel WITH (NOLOCK) ");
    // DeleteAttributes keeps the listed items and the key, matching names without regard to case,
    // and removes the rest: of seven items, Id, B and C remain.
    q->DeleteAttributes(u"B; c");
    EXPECT_EQ(q->TableDef()->Count(), 3); // the key Id, B and C
    EXPECT_EQ(q->GetPrimaryKey(0), u"Id");
    EXPECT_EQ(q->GetPrimaryKey(1), u"");
    EXPECT_TRUE(q->FieldExist(u"c"));
    EXPECT_FALSE(q->FieldExist(u"A"));
}

TEST_F(ExtQueryTest, MappingHeads) {
    auto q = Query();
    // AddMappingFieldStr widens the head with a TABLE_MAPPING column of 4095 spaces.
    q->AddMappingFieldStr();
    q->CreateSQL();
    EXPECT_EQ(ToUtf8(q->SQL()[0]), "/*TExtQuery.AddMappingFieldStr*/ SELECT *,SPACE(4095) AS "
                                   "TABLE_MAPPING FROM dbo.Hotel WITH (NOLOCK) ");
    auto m = Query();
    // AddMappingField adds smAuto and a TABLE_MAPPING item with result field B and key Id. Its
    // head selects NULL AS VirtMapping instead.
    m->AddMappingField(u"B");
    EXPECT_TRUE(m->SelectMode().Contains(smAuto));
    EXPECT_EQ(m->TableDef()->Item(u"TABLE_MAPPING").ResultField, u"B");
    EXPECT_EQ(m->TableDef()->Item(u"TABLE_MAPPING").KeyNames, u"Id");
    m->CreateSQL();
    EXPECT_EQ(ToUtf8(m->SQL()[0]), "/*TExtQuery.AddMappingField*/ SELECT *, NULL AS VirtMapping "
                                   "FROM dbo.Hotel WITH (NOLOCK) ");
}

// A table-driven query class of its own, as the access layer derives them.
class TBaseHotelFX : public TExtQuery {
public:
    // The shared definition is set in the constructor, so every instance starts with the same
    // items.
    explicit TBaseHotelFX(TXState* state) : TExtQuery(state) {
        auto def = HotelDef();
        SetTableDef(def.get());
    }
};

class THotelAccess : public TTableAccess {
public:
    using TTableAccess::TTableAccess;
    // Both accessors go through the wrapped query's values, so SetA followed by GetA reads back 7.
    [[nodiscard]] int32_t GetA() const { return ExtQuery().AsInteger(u"A"); }
    void SetA(int32_t value) const { ExtQuery().SetAsInteger(u"A", value); }
};

TEST_F(ExtQueryTest, DerivedClassesTagWithTheirNameAndNameThemselvesUniquely) {
    TComponent owner;
    // Name and tag come from the class name without its leading T. A second instance on the same
    // owner gets the suffix 1.
    TBaseHotelFX& first = CreateExtQuery<TBaseHotelFX>(owner, State);
    TBaseHotelFX& second = CreateExtQuery<TBaseHotelFX>(owner, State);
    EXPECT_EQ(first.Name(), u"BaseHotelFX");
    EXPECT_EQ(second.Name(), u"BaseHotelFX1");
    THotelAccess access(first);
    access.SetA(7);
    EXPECT_EQ(access.GetA(), 7);
    first.CreateSQL();
    EXPECT_EQ(Statement(first),
              "/*TBaseHotelFX.CreateSQL*/ SELECT * FROM dbo.Hotel WITH (NOLOCK) \n"
              "WHERE dbo.Hotel.A=:A");
}

TEST_F(ExtQueryTest, PlainStatementWithoutDefinitionIsSentAsWritten) {
    TExtQuery q(State);
    // Without a definition, the caller's SQL is sent exactly as written, and its named parameter
    // atDiff is filled by name.
    q.SQL().Add(u"SELECT * FROM Accounts ( NOLOCK ) WHERE AccountType = :atDiff");
    q.SQL().Add(u" AND MarkAsDeleted = '0'");
    q.Params().ParamByName(u"atDiff").SetAsInteger(7);
    Hotel.Recording().ClearCalls();
    q.Open();
    EXPECT_EQ(Hotel.Statements(), "SELECT * FROM Accounts ( NOLOCK ) WHERE AccountType = "
                                  ":atDiff\\r\\n AND MarkAsDeleted = '0'");
    EXPECT_EQ(ParamText(Hotel.Recording().Calls().back().Params), "atDiff=7");
}

TEST(FieldNames, ParseIndexAndJoin) {
    // Names are split at ;, trimmed, and empty entries are dropped, giving three. Lookups ignore
    // case, and Names joins the entries with ; and no spaces.
    TFieldNames names(u"AccountNumber; Date;;Code");
    EXPECT_EQ(names.Count(), 3);
    EXPECT_EQ(names.IndexOf(u"date"), 1);
    EXPECT_EQ(names.IndexOf(u"Missing"), -1);
    names.Add(u"Extra");
    EXPECT_EQ(names.Names(), u"AccountNumber;Date;Code;Extra");
    EXPECT_EQ(names[3].FieldName(), u"Extra");
    // After Add there are four names, so index 4 is out of bounds.
    EXPECT_EQ(ErrorOf([&] { (void)names[4]; }), "List index out of bounds (4)");
    EXPECT_EQ(TFieldNames().Names(), u"");
}

} // namespace
} // namespace tesvora

namespace tesvora {
namespace {

class ExtSQLQueryTest : public ::testing::Test {
protected:
    void TearDown() override { TXState::Drop(State, false); }

    // How often the connection was opened again after `failure` on `state`.
    int ReconnectsAfter(TXState* state, TDbErrorKind kind, const char16_t* failure) {
        // Counts the Open calls the recording saw after one scripted failure. The failure text
        // must still reach the caller's error.
        state->SetReconnectAllowed(true);
        TExtSQLQuery q(state);
        q.SQL().Add(u"SELECT 1");
        Hotel.Recording().ClearCalls();
        Hotel.Recording().QueueError(
            EDbClientError(kind, u"Query", {TDbDiagnostic{u"HY000", 0, failure}}));
        EXPECT_NE(ErrorOf([&] { q.Open(); }).find(ToUtf8(failure)), std::string::npos);
        int opens = 0;
        for (const auto& call : Hotel.Recording().Calls())
            opens += call.Kind == TDbCallKind::Open;
        return opens;
    }

    testing::TRecordingHotel Hotel;
    TXState* State = TXState::Get(u"ExtSQLQueryTest");
};

TEST_F(ExtSQLQueryTest, ALostConnectionReconnectsTheStateARefusalDoesNot) {
    const auto lost = TDbErrorKind::BrokenConnection;
    const auto refused = TDbErrorKind::Statement;
    // A broken connection reopens the named state once. Statement errors, even lock time-outs,
    // reopen nothing.
    EXPECT_EQ(ReconnectsAfter(State, lost, u"Connection failure"), 1);
    EXPECT_EQ(ReconnectsAfter(State, refused, u"Lock request time out period exceeded."), 0);
    EXPECT_EQ(ReconnectsAfter(State, refused, u"Incorrect syntax near 'FROM'."), 0);
    // On the default state even a lost connection is not reopened.
    EXPECT_EQ(ReconnectsAfter(TXState::GetDefaultState(), lost, u"Connection failure"), 0);
}

} // namespace
} // namespace tesvora

namespace tesvora {
namespace {

#ifdef TESVORA_EMBEDDED_ENGINE
// The table-driven query on the embedded database: what the statements do,
// not only how they read.
class EmbeddedExtQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The default login is set before the pool is renewed, and both are reset in TearDown so
        // the next test starts fresh.
        SetDefaultDbLogin(u"hotel", u"s3cret");
        testing::FreshPool();
        const String userFile = testing::CreateEmbeddedDatabase(
            Folder,
            {u"CREATE TABLE dbo.Hotel (Id INTEGER PRIMARY KEY, A INTEGER, B VARCHAR(20), "
             u"C DECIMAL(19,4), D DATETIME, Pic IMAGE)",
             u"INSERT INTO dbo.Hotel (Id, A, B) VALUES (1, 10, 'one'), (2, 20, 'two'), "
             u"(3, 30, 'three')"},
            DatabaseFile);
        // The state collection is pointed at the new database file before the test's state is
        // taken.
        StateCollection()->Init(TPoolType::ptNormal, userFile, u"");
        State = TXState::Get(u"EmbeddedExtQueryTest");
    }
    void TearDown() override {
        TXState::Drop(State, false);
        ResetDefaultDbLogin();
        testing::FreshPool();
    }

    std::unique_ptr<TExtQuery> Query() const {
        auto q = std::make_unique<TExtQuery>(State);
        auto def = HotelDef();
        q->SetTableDef(def.get());
        return q;
    }

    // "Id:A:B;" for every row, read on a connection of its own.
    String Rows() const {
        // A client of its own on the file sees only rows that were written through.
        auto client = CreateDbClient(u"sqlite");
        client->Open(TDbParams{{String(dbparam::Database), DatabaseFile}});
        String text;
        for (const TDbRow& row : client->Query(u"SELECT Id, A, B FROM Hotel ORDER BY Id").Rows)
            text += row[0].AsString() + u":" + row[1].AsString() + u":" + row[2].AsString() + u";";
        return text;
    }

    testing::TTempFolder Folder;
    String DatabaseFile;
    TXState* State = nullptr;
};

TEST_F(EmbeddedExtQueryTest, DeleteAfterACountRemovesOnlyItsRow) {
    auto q = Query();
    q->SetAsInteger(u"Id", 2);
    // The Count leaves the Id condition in place, and its head does not reach the DELETE, so only
    // row 2 goes.
    EXPECT_EQ(q->Count(), 1);
    q->Close();
    q->Delete();
    EXPECT_EQ(q->ExecSQL(), 1);
    EXPECT_EQ(Rows(), u"1:10:one;3:30:three;");
}

TEST_F(EmbeddedExtQueryTest, UpdateAfterAHeadChangesItsRow) {
    auto q = Query();
    // The mapping head does not reach the UPDATE, so only row 3 changes, and the other rows keep
    // their values.
    q->AddMappingFieldStr();
    q->SetAsInteger(u"Id", 3);
    q->Edit();
    q->SetAsInteger(u"A", 33);
    q->SetAsString(u"B", u"drei");
    EXPECT_EQ(q->ExecSQL(), 1);
    EXPECT_EQ(Rows(), u"1:10:one;2:20:two;3:33:drei;");
}

#else
TEST(EmbeddedExtQueryTest, EmbeddedEngineOnly) {
    TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE();
}
#endif

} // namespace
} // namespace tesvora
