// Golden translations of every statement shape the framework sends to the
// embedded engine, and the shapes it refuses.
#include "db/driver/sqlite/SqliteTranslator.h"

#include <gtest/gtest.h>

namespace tesvora {
namespace {

// One golden case: the framework's statement and the program that TranslateTSql must render for
// it. Label goes to SCOPED_TRACE, so a mismatch names its case.
struct TGolden {
    const char* Label;
    const char16_t* TSql;
    // Steps are joined by newlines. An empty string means the statement becomes no step at all, as
    // SET NOCOUNT ON does.
    const char16_t* Expected; // TSqliteProgram::Render()
};

// In the rendered forms, "SQL: " prefixes a statement that runs as written, and "IF @@trancount >=
// 1: " runs a step only inside a transaction. BEGIN TRAN, COMMIT TRAN, ROLLBACK TRAN, SAVEPOINT
// and ROLLBACK TO are transaction steps, and CALL stands for a procedure batch, with OUTPUT in
// place of the output variable. Server variables become tesvora_ functions, IsNull becomes ifnull
// and CONVERT becomes CAST. A lock time-out of -1 becomes 2147483647, the largest 32-bit int.
const TGolden Goldens[] = {
    // Connection defaults and lock time-out.
    {"isolation read uncommitted",
     u"/*TPSQLConnection.SetConnectionDefaults*/SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED",
     u"SQL: PRAGMA read_uncommitted = 1"},
    {"isolation read committed", u"SET TRANSACTION ISOLATION LEVEL READ COMMITTED",
     u"SQL: PRAGMA read_uncommitted = 0"},
    {"lock time-out default", u"/*TPSQLConnection.SetConnectionDefaults*/SET LOCK_TIMEOUT 2000",
     u"SQL: PRAGMA busy_timeout = 2000"},
    {"lock time-out set", u"/*TPSQLConnection.SetLockTimeOut*/SET LOCK_TIMEOUT 500",
     u"SQL: PRAGMA busy_timeout = 500"},
    {"lock time-out unlimited", u"SET LOCK_TIMEOUT -1", u"SQL: PRAGMA busy_timeout = 2147483647"},
    {"nocount", u"SET NOCOUNT ON", u""},
    {"session options already in force",
     u"SET ANSI_NULLS ON; SET QUOTED_IDENTIFIER ON; SET "
     u"XACT_ABORT OFF; SET DEADLOCK_PRIORITY LOW",
     u""},
    // Server queries of the connection and the queries.
    {"server date", u"/*TSQLQuery.GetServerDateTime*/ SELECT getdate()",
     u"SQL: SELECT tesvora_getdate()"},
    {"spid", u"/*TSQLQuery.SetSPID*/SELECT @@spid", u"SQL: SELECT tesvora_spid()"},
    {"trancount", u"/*TBaseQuery.TransactionCount*/SELECT @@trancount",
     u"SQL: SELECT tesvora_trancount()"},
    {"identity", u"/*TBaseQuery.GetIdentity*/ SELECT @@Identity",
     u"SQL: SELECT tesvora_identity()"},
    {"rowcount", u"/*TBaseQuery.GetRowCount*/ SELECT @@rowcount",
     u"SQL: SELECT tesvora_rowcount()"},
    {"error status", u"/*TDbProcess.SelectErrorStatus*/SELECT @@ERROR, @@SPID",
     u"SQL: SELECT tesvora_error(), tesvora_spid()"},
    // Transactions and save points.
    {"nested begin",
     u"/*TPDbxNestedTransaction.BeginTran*/IF (SELECT @@trancount) >= 1 Save Transaction Level0",
     u"IF @@trancount >= 1: SAVEPOINT Level0"},
    {"nested roll-back script",
     u"/* TPDbxNestedTransaction.Rollback*/DECLARE @Version VARCHAR(60), @IX INT\r"
     u"SELECT @Version = @@version\rSELECT @IX =CHARINDEX('2000', @Version)\rIF @IX = 0\rBEGIN\r"
     u"  IF (SELECT @@trancount) >= 1 AND XACT_STATE() <> -1 Rollback Transaction Level1\rEND\r"
     u"  ELSE IF (SELECT @@trancount) >= 1 Rollback Transaction Level1",
     u"IF @@trancount >= 1: ROLLBACK TO Level1"},
    {"begin tran", u"BEGIN TRAN", u"BEGIN TRAN"},
    {"begin named transaction", u"begin transaction T1", u"BEGIN TRAN"},
    {"commit", u"COMMIT", u"COMMIT TRAN"},
    {"commit transaction", u"COMMIT TRANSACTION", u"COMMIT TRAN"},
    {"rollback", u"ROLLBACK TRANSACTION", u"ROLLBACK TRAN"},
    {"rollback to save point", u"ROLLBACK TRANSACTION Level2", u"ROLLBACK TO Level2"},
    {"save transaction", u"SAVE TRANSACTION [Step 1]", u"SAVEPOINT Step 1"},
    {"guarded rollback", u"IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION",
     u"IF @@trancount >= 1: ROLLBACK TRAN"},
    // Generated statements of the table-driven query.
    {"select with hint", u"/*TExtQuery.CreateSQL*/ SELECT * FROM dbo.Hotel WITH (NOLOCK) ",
     u"SQL: SELECT * FROM dbo.Hotel"},
    {"hint list",
     u"/*TExtQuery.CreateSQL*/ SELECT * FROM dbo.Hotel WITH "
     u"(READPAST,READCOMMITTED,UPDLOCK,ROWLOCK) ",
     u"IF @@trancount >= 1: SQL: DELETE FROM dbo.Hotel WHERE 0\nSQL: SELECT * FROM dbo.Hotel"},
    {"update lock on an aliased table",
     u"SELECT h.KeyValue FROM HotelSetup h WITH (UPDLOCK) WHERE h.SEARCHKEY = :K",
     u"IF @@trancount >= 1: SQL: DELETE FROM HotelSetup WHERE 0\n"
     u"SQL: SELECT h.KeyValue FROM HotelSetup h WHERE h.SEARCHKEY = :K"},
    {"old-style update lock", u"SELECT KeyValue FROM HotelSetup (UPDLOCK) WHERE SEARCHKEY = :K",
     u"IF @@trancount >= 1: SQL: DELETE FROM HotelSetup WHERE 0\n"
     u"SQL: SELECT KeyValue FROM HotelSetup WHERE SEARCHKEY = :K"},
    {"convert", u"SELECT *, CONVERT(BIT, 0) AS PerHotel FROM HotelSetup WITH (NOLOCK)",
     u"SQL: SELECT *, CAST( 0 AS BIT) AS PerHotel FROM HotelSetup"},
    {"convert with a length and an expression",
     u"SELECT CONVERT(VARCHAR(10), IsNull(A, (1+2))) FROM T",
     u"SQL: SELECT CAST( ifnull(A, (1+2)) AS VARCHAR(10)) FROM T"},
    {"row lock alone takes no write lock", u"SELECT * FROM dbo.Hotel WITH (ROWLOCK) WHERE Id = 1",
     u"SQL: SELECT * FROM dbo.Hotel WHERE Id = 1"},
    {"old-style hint", u"SELECT A.Number FROM Accounts A ( NOLOCK ) WHERE A.AccountType = :T",
     u"SQL: SELECT A.Number FROM Accounts A WHERE A.AccountType = :T"},
    {"where lines, order, fast",
     u"/*TExtQuery.CreateSQL*/ SELECT * FROM dbo.Hotel WITH (NOLOCK) \r\nWHERE dbo.Hotel.Id = "
     u":Id\r\n"
     u"AND IsNull(dbo.Hotel.Name, :Name) = :Name\r\nAND  NOT dbo.Hotel.Code IS NULL\r\n"
     u"ORDER BY dbo.Hotel.Id DESC,Name\r\nOPTION (FAST 10)",
     u"SQL: SELECT * FROM dbo.Hotel WHERE dbo.Hotel.Id = :Id AND ifnull(dbo.Hotel.Name, :Name) = "
     u":Name AND NOT dbo.Hotel.Code IS NULL ORDER BY dbo.Hotel.Id DESC,Name"},
    {"in lists", u"SELECT * FROM dbo.T WITH (NOLOCK) WHERE Id in (1,2,3) AND Kind IN (:K1,:K2)",
     u"SQL: SELECT * FROM dbo.T WHERE Id in (1,2,3) AND Kind IN (:K1,:K2)"},
    {"insert",
     u"/*TExtQuery.ExecSQLBuild.SQLInsertBuild*/ INSERT INTO dbo.Hotel WITH (ROWLOCK) (C,B,A) "
     u"VALUES (:C,:B,:A)",
     u"SQL: INSERT INTO dbo.Hotel (C,B,A) VALUES (:C,:B,:A)"},
    {"update",
     u"/*TExtQuery.ExecSQLBuild.SQLUpdateBuild*/ UPDATE dbo.Hotel SET "
     u"Name=:Name\r\n,Code=:Code\r\nWHERE dbo.Hotel.Id = :Id",
     u"SQL: UPDATE dbo.Hotel SET Name=:Name ,Code=:Code WHERE dbo.Hotel.Id = :Id"},
    {"delete",
     u"/*TExtQuery.ExecSQLBuild*/ DELETE FROM dbo.Hotel WITH (ROWLOCK) \r\nWHERE dbo.Hotel.Id = "
     u":Id",
     u"SQL: DELETE FROM dbo.Hotel WHERE dbo.Hotel.Id = :Id"},
    {"count", u"/*TExtQuery.SelectCount*/ SELECT COUNT(*) FROM Hotel WITH (NOLOCK) ",
     u"SQL: SELECT COUNT(*) FROM Hotel"},
    {"mapping field",
     u"/*TExtQuery.AddMappingField*/ SELECT *, NULL AS VirtMapping FROM dbo.Hotel WITH (NOLOCK) ",
     u"SQL: SELECT *, NULL AS VirtMapping FROM dbo.Hotel"},
    {"mapping text",
     u"/*TExtQuery.AddMappingFieldStr*/ SELECT *,SPACE(4095) AS TABLE_MAPPING FROM dbo.Hotel WITH "
     u"(NOLOCK) ",
     u"SQL: SELECT *,SPACE(4095) AS TABLE_MAPPING FROM dbo.Hotel"},
    // TOP becomes LIMIT at the end of its own SELECT.
    {"top",
     u"SELECT TOP 1 Number FROM dbo.Accounts WITH (NOLOCK) WHERE AccountType = :T ORDER BY Number",
     u"SQL: SELECT Number FROM dbo.Accounts WHERE AccountType = :T ORDER BY Number LIMIT 1"},
    {"top in brackets before an option",
     u"SELECT DISTINCT TOP (5) a FROM t ORDER BY a OPTION (FAST 5)",
     u"SQL: SELECT DISTINCT a FROM t ORDER BY a LIMIT 5"},
    {"top with a parameter", u"SELECT TOP (:n) a FROM t", u"SQL: SELECT a FROM t LIMIT :n"},
    {"top in a subquery",
     u"SELECT a, (SELECT TOP 1 b FROM u WHERE u.k = t.k ORDER BY b DESC) AS b FROM t",
     u"SQL: SELECT a, (SELECT b FROM u WHERE u.k = t.k ORDER BY b DESC LIMIT 1) AS b FROM t"},
    // Quoting, literals, concatenation.
    {"brackets and national strings",
     u"SELECT [Name], [Odd \"x\"] FROM [dbo].[Hotel] WHERE Code = N'\u00c6\u00d8'",
     u"SQL: SELECT \"Name\", \"Odd \"\"x\"\"\" FROM \"dbo\".\"Hotel\" WHERE Code = '\u00c6\u00d8'"},
    {"concatenation", u"SELECT FirstName + ' ' + LastName, 1 + 2 FROM dbo.Guest",
     u"SQL: SELECT FirstName || ' ' || LastName, 1 + 2 FROM dbo.Guest"},
    {"plus with a number", u"SELECT Amount + 1, :p + 2, 3 + Vat FROM dbo.T",
     u"SQL: SELECT Amount + 1, :p + 2, 3 + Vat FROM dbo.T"},
    {"unary plus", u"SELECT a FROM t WHERE b = + :p AND c IN (+1)",
     u"SQL: SELECT a FROM t WHERE b = + :p AND c IN (+1)"},
    {"like keeps the server's pattern", u"SELECT * FROM dbo.T WHERE Name LIKE :Name",
     u"SQL: SELECT * FROM dbo.T WHERE Name LIKE :Name"},
    {"current timestamp", u"SELECT CURRENT_TIMESTAMP", u"SQL: SELECT tesvora_getdate()"},
    {"functions of the same meaning", u"SELECT COUNT(*), MAX(a), COALESCE(b, 0), ABS(c) FROM t",
     u"SQL: SELECT COUNT(*), MAX(a), COALESCE(b, 0), ABS(c) FROM t"},
    {"hints inside strings stay", u"SELECT 'WITH (NOLOCK) @@spid TOP 1' FROM t",
     u"SQL: SELECT 'WITH (NOLOCK) @@spid TOP 1' FROM t"},
    {"binary literal", u"SELECT 0xABC", u"SQL: SELECT X'0ABC'"},
    {"batch", u"SELECT 1; SELECT @@trancount;", u"SQL: SELECT 1\nSQL: SELECT tesvora_trancount()"},
    // The statement form of a procedure answering one output.
    {"procedure batch, 4 parameters",
     u"/*TStringListFX.GetNextNumber*/DECLARE @Identity INT\r\nEXEC dbo.GetNextNumber :TableName, "
     u":Increase, @Identity OUTPUT, :HotelCustomerNumber, -1, :AChangeDate\r\nSELECT @Identity",
     u"CALL dbo.GetNextNumber(:TableName, :Increase, OUTPUT, :HotelCustomerNumber, -1, "
     u":AChangeDate)"},
    {"procedure batch with semicolons",
     u"DECLARE @n INTEGER; EXECUTE GetNextNumber :t, 1, @n OUT, -1, -1, :d; SELECT @n;",
     u"CALL GetNextNumber(:t, 1, OUTPUT, -1, -1, :d)"},
    // Schema statements pass.
    {"create table", u"CREATE TABLE dbo.T ([Id] INTEGER PRIMARY KEY, Name VARCHAR(30))",
     u"SQL: CREATE TABLE dbo.T (\"Id\" INTEGER PRIMARY KEY, Name VARCHAR(30))"},
    {"drop table", u"DROP TABLE IF EXISTS dbo.T", u"SQL: DROP TABLE IF EXISTS dbo.T"},
};

// Each golden runs in its own trace scope and its own try block, so a refused case is reported as
// a failure while the remaining cases still run.
TEST(SqliteTranslator, GoldenTranslations) {
    // NOLOCK and ROWLOCK are simply dropped. UPDLOCK, whether in a WITH list or old-style, adds a
    // guarded DELETE ... WHERE 0 before the SELECT. That statement removes nothing, but as a write
    // inside a transaction it makes SQLite take its write lock before the read.
    for (const TGolden& g : Goldens) {
        // TOP n is removed, and LIMIT n is appended at the end of the SELECT it belongs to. It
        // goes after ORDER BY and after a dropped OPTION clause, and inside a subquery it stays
        // inside that subquery's brackets.
        SCOPED_TRACE(g.Label);
        // Brackets become double quotes with inner double quotes doubled, the N of a national
        // string is dropped, and 0xABC becomes X'0ABC', padded to an even number of hex digits.
        try {
            // Both sides are compared as UTF-8, so gtest prints a mismatch readably, including the
            // national-string case with its non-ASCII letters.
            EXPECT_EQ(ToUtf8(TranslateTSql(g.TSql).Render()), ToUtf8(g.Expected));
        } catch (const EDbClientError& e) {
            // what() carries the refusal message, which names what was not supported.
            ADD_FAILURE() << e.what();
        }
    }
}

// Checks CountsRows on the first step: set for INSERT, UPDATE and DELETE in either letter case,
// and clear for SELECT and schema statements.
TEST(SqliteTranslator, DataChangesCountTheirRows) {
    const auto counts = [](const char16_t* sql) {
        // Steps.at(0) throws std::out_of_range when a text yields no step, failing the test
        // instead of reading past the end.
        return TranslateTSql(sql).Steps.at(0).CountsRows;
    };
    EXPECT_TRUE(counts(u"INSERT INTO t (a) VALUES (1)"));
    EXPECT_TRUE(counts(u"update t set a = 1"));
    EXPECT_TRUE(counts(u"DELETE FROM t"));
    EXPECT_FALSE(counts(u"SELECT 1"));
    EXPECT_FALSE(counts(u"CREATE TABLE dbo.x (a INT)"));
}

TEST(SqliteTranslator, InsertsNameTheirTableAndSchemaStatementsAreMarked) {
    const auto step = [](const char16_t* sql) { return TranslateTSql(sql).Steps.at(0); };
    // InsertTable is the bare table name, without schema, hint or brackets: "dbo.Hotel WITH
    // (ROWLOCK)" gives Hotel, and "[dbo].[Guest Book]" gives "Guest Book" with its space. INSERT
    // without INTO and INSERT ... SELECT still name their table.
    EXPECT_EQ(step(u"INSERT INTO dbo.Hotel WITH (ROWLOCK) (A) VALUES (:A)").InsertTable, u"Hotel");
    EXPECT_EQ(step(u"insert [dbo].[Guest Book] (A) VALUES (1)").InsertTable, u"Guest Book");
    EXPECT_EQ(step(u"INSERT INTO T SELECT * FROM U").InsertTable, u"T");
    // Statements other than INSERT leave InsertTable empty.
    EXPECT_EQ(step(u"UPDATE T SET a = 1").InsertTable, u"");
    // ChangesSchema marks CREATE TABLE and ALTER TABLE, and stays clear for a SELECT.
    EXPECT_TRUE(step(u"CREATE TABLE dbo.x (d DATETIME, v VARCHAR(10))").ChangesSchema);
    EXPECT_TRUE(step(u"ALTER TABLE dbo.x ADD e DATE").ChangesSchema);
    EXPECT_FALSE(step(u"SELECT 1").ChangesSchema);
}

// One refused statement and the opening words its message must start with.
struct TRefused {
    const char* Label;
    const char16_t* TSql;
    const char* What; // the start of the message
};

// The DECLARE cases show that a procedure batch is accepted only in its exact shape: one variable
// declared, passed as OUTPUT and selected at the end. Selecting another variable or passing an
// expression argument gets the whole batch refused as a DECLARE. As the goldens show, + is kept
// beside a number and turned into || beside a string literal. Between two columns, parameters or
// expressions it is refused.
const TRefused Refused[] = {
    {"process list",
     u"/*TStringList.SelectProcessInfo*/SELECT spid FROM master..sysprocesses  WITH (NOLOCK) where "
     u"blocked <> 0",
     "An object of another database"},
    {"input buffer", u"/*DataComponents.GetLastSQL*/DBCC INPUTBUFFER (55)", "The DBCC statement"},
    {"procedure catalogue",
     u"SELECT COUNT(*) FROM sysobjects WITH (NOLOCK) WHERE xtype = 'P' AND name = :n",
     "The server catalogue sysobjects"},
    {"stored procedure", u"EXEC dbo.GetNextNumber :Series", "The EXEC statement"},
    {"other declare", u"DECLARE @x INT", "This DECLARE statement"},
    {"procedure batch selecting another variable",
     u"DECLARE @x INT EXEC GetNextNumber :t, 1, @x OUTPUT SELECT @y", "This DECLARE statement"},
    {"procedure batch with an expression argument",
     u"DECLARE @x INT EXEC GetNextNumber :t + 1, @x OUTPUT SELECT @x", "This DECLARE statement"},
    {"variable", u"SELECT @x", "The T-SQL variable @x"},
    {"temporary table", u"SELECT * INTO #tmp FROM t", "The temporary table #tmp"},
    {"xact abort", u"SET XACT_ABORT ON", "This SET option"},
    {"top percent", u"SELECT TOP 10 PERCENT * FROM t", "TOP PERCENT / WITH TIES"},
    {"top in a compound", u"SELECT TOP 1 a FROM t UNION SELECT b FROM u",
     "TOP in a compound SELECT"},
    {"update top", u"UPDATE TOP (1) t SET a = 1", "TOP outside a SELECT"},
    {"server name", u"SELECT @@SERVERNAME", "The system variable @@SERVERNAME"},
    {"distributed", u"BEGIN DISTRIBUTED TRANSACTION", "This BEGIN statement"},
    {"other if", u"IF EXISTS (SELECT 1 FROM t) SELECT 2", "This IF statement"},
    {"truncate", u"TRUNCATE TABLE t", "The TRUNCATE statement"},
    {"recursion option", u"SELECT a FROM t OPTION (MAXRECURSION 5)", "The query option"},
    {"convert with a style", u"SELECT CONVERT(VARCHAR(8), d, 112) FROM t", "CONVERT with a style"},
    {"dateadd", u"SELECT DATEADD(day, 1, getdate())", "The function DATEADD"},
    {"datediff", u"SELECT a FROM t WHERE DATEDIFF(dd, d, :d) = 0", "The function DATEDIFF"},
    {"replace", u"SELECT REPLACE(a, 'x', 'y') FROM t", "The function REPLACE"},
    {"average", u"SELECT AVG(n) FROM t", "The function AVG"},
    {"isnull with one argument", u"SELECT IsNull(a) FROM t", "IsNull without exactly two"},
    {"isnull with three arguments", u"SELECT IsNull(a, (1), 2) FROM t",
     "IsNull without exactly two"},
    {"isnull as an operator", u"SELECT a FROM t WHERE b IsNull", "IsNull without its arguments"},
    {"plus between columns", u"SELECT FirstName + LastName FROM t",
     "+ between two columns, parameters or expressions"},
    {"plus between parameters", u"SELECT a FROM t WHERE b = :x + :y",
     "+ between two columns, parameters or expressions"},
    {"plus after brackets", u"SELECT (a) + [b] FROM t",
     "+ between two columns, parameters or expressions"},
};

// Every refusal is of kind NotSupported. rfind from position 0 is a prefix test, so What must open
// the message, and the fixed phrase must follow it before the statement text.
TEST(SqliteTranslator, RefusesWhatTheEngineCannotDoNamingTheStatement) {
    for (const TRefused& r : Refused) {
        SCOPED_TRACE(r.Label);
        try {
            (void)TranslateTSql(r.TSql);
            ADD_FAILURE() << "translated";
        } catch (const EDbClientError& e) {
            EXPECT_EQ(e.Kind(), TDbErrorKind::NotSupported);
            const std::string message = e.what();
            EXPECT_EQ(message.rfind(r.What, 0), 0u) << message;
            EXPECT_NE(message.find(" is not supported by the embedded engine: "), std::string::npos)
                << message;
        }
    }
}

// The leading caller comment is dropped and the run of spaces after DBCC becomes one space in the
// message.
TEST(SqliteTranslator, RefusalMessageShowsTheStatementWithoutComments) {
    try {
        (void)TranslateTSql(u"/*DataComponents.GetLastSQL*/DBCC   INPUTBUFFER (55)");
        FAIL() << "translated";
    } catch (const EDbClientError& e) {
        EXPECT_EQ(
            std::string(e.what()),
            "The DBCC statement is not supported by the embedded engine: DBCC INPUTBUFFER (55)");
        // Statement() gives the same cleaned text on its own, without the words around it.
        EXPECT_EQ(ToUtf8(e.Statement()), "DBCC INPUTBUFFER (55)");
    }
}

// Comments and empty statements between semicolons leave nothing to run. The result is an empty
// step list rather than a refusal.
TEST(SqliteTranslator, EmptyBatchHasNothingToRun) {
    EXPECT_TRUE(TranslateTSql(u"  /* only a comment */ ; ").Steps.empty());
}

} // namespace
} // namespace tesvora
