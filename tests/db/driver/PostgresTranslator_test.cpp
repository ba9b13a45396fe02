// Golden translations of the statement shapes the framework sends to a
// PostgreSQL server, and the shapes that are refused.
#include "db/driver/PostgresTranslator.h"

#include <gtest/gtest.h>

namespace tesvora {
namespace {

// Pairs one T-SQL batch as the framework sends it with the rendered program it must become. Values
// are mapped, not copied: SET LOCK_TIMEOUT 2000 stays 2000, 0 becomes 1 and -1 becomes 0, because
// a PostgreSQL lock_timeout of 0 means waiting without limit.
struct TPgGolden {
    // Only names the case in the SCOPED_TRACE output.
    const char* Label;
    // May hold several statements split by semicolons or line breaks. A DECLARE, EXEC ... OUTPUT,
    // SELECT @var batch folds into one SELECT of the lower-cased function, with the OUTPUT
    // argument removed and the other arguments kept in order.
    const char16_t* TSql;
    // One line per step, joined by "\n". Translated statements start with "SQL: ", and transaction
    // steps read BEGIN TRAN, COMMIT TRAN, ROLLBACK TRAN, SAVEPOINT or ROLLBACK TO. A step guarded
    // by @@trancount shows "IF @@trancount >= 1: " before it, so "> 0" becomes ">= 1". The text is
    // empty when every statement vanishes.
    const char16_t* Expected; // TPgProgram::Render()
};

const TPgGolden PgGoldens[] = {
    // Connection defaults and lock time-out.
    {"isolation read uncommitted",
     u"/*TPSQLConnection.SetConnectionDefaults*/SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED",
     u"SQL: SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL READ UNCOMMITTED"},
    {"isolation snapshot", u"SET TRANSACTION ISOLATION LEVEL SNAPSHOT",
     u"SQL: SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL REPEATABLE READ"},
    {"lock time-out default", u"/*TPSQLConnection.SetConnectionDefaults*/SET LOCK_TIMEOUT 2000",
     u"SQL: SET lock_timeout = 2000"},
    {"lock time-out none", u"SET LOCK_TIMEOUT 0", u"SQL: SET lock_timeout = 1"},
    {"lock time-out unlimited", u"SET LOCK_TIMEOUT -1", u"SQL: SET lock_timeout = 0"},
    {"session options already in force",
     u"SET NOCOUNT ON; SET ANSI_NULLS ON; SET QUOTED_IDENTIFIER ON; SET XACT_ABORT OFF; "
     u"SET DEADLOCK_PRIORITY LOW",
     u""},
    // Session values.
    {"server date", u"/*TSQLQuery.GetServerDateTime*/ SELECT getdate()",
     u"SQL: SELECT CAST(statement_timestamp() AS TIMESTAMP(3))"},
    {"current timestamp", u"SELECT CURRENT_TIMESTAMP",
     u"SQL: SELECT CAST(statement_timestamp() AS TIMESTAMP(3))"},
    {"spid", u"/*TSQLQuery.SetSPID*/SELECT @@spid", u"SQL: SELECT pg_backend_pid()"},
    {"trancount", u"/*TBaseQuery.TransactionCount*/SELECT @@trancount",
     u"SQL: SELECT :tesvora_trancount"},
    {"identity", u"/*TBaseQuery.GetIdentity*/ SELECT @@Identity", u"SQL: SELECT :tesvora_identity"},
    {"rowcount and version", u"SELECT @@rowcount, @@VERSION",
     u"SQL: SELECT :tesvora_rowcount, version()"},
    {"error status", u"/*TDbProcess.SelectErrorStatus*/SELECT @@ERROR, @@SPID",
     u"SQL: SELECT :tesvora_error, pg_backend_pid()"},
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
    {"begin, commit, rollback", u"BEGIN TRAN; begin transaction T1; COMMIT; ROLLBACK TRANSACTION",
     u"BEGIN TRAN\nBEGIN TRAN\nCOMMIT TRAN\nROLLBACK TRAN"},
    {"rollback to save point", u"ROLLBACK TRANSACTION Level2", u"ROLLBACK TO Level2"},
    {"save transaction", u"SAVE TRANSACTION [Step 1]", u"SAVEPOINT Step 1"},
    {"guarded rollback", u"IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION",
     u"IF @@trancount >= 1: ROLLBACK TRAN"},
    // Generated statements of the table-driven query.
    {"select with hint", u"/*TExtQuery.CreateSQL*/ SELECT * FROM dbo.Hotel WITH (NOLOCK) ",
     u"SQL: SELECT * FROM dbo.Hotel"},
    {"update lock", u"SELECT h.KeyValue FROM HotelSetup h WITH (UPDLOCK) WHERE h.SEARCHKEY = :K",
     u"SQL: SELECT h.KeyValue FROM HotelSetup h WHERE h.SEARCHKEY = :K FOR UPDATE"},
    {"update lock, skip the locked rows",
     u"SELECT * FROM dbo.Hotel WITH (READPAST,READCOMMITTED,UPDLOCK,ROWLOCK) ",
     u"SQL: SELECT * FROM dbo.Hotel FOR UPDATE SKIP LOCKED"},
    {"hold lock with top and an option",
     u"SELECT TOP 1 Number FROM Accounts WITH (HOLDLOCK) ORDER BY Number OPTION (FAST 1)",
     u"SQL: SELECT Number FROM Accounts ORDER BY Number LIMIT 1 FOR SHARE"},
    {"update lock in a subquery",
     u"SELECT a FROM t WHERE k IN (SELECT k FROM u WITH (UPDLOCK) WHERE x = 1)",
     u"SQL: SELECT a FROM t WHERE k IN (SELECT k FROM u WHERE x = 1 FOR UPDATE)"},
    {"row lock alone", u"SELECT * FROM dbo.Hotel WITH (ROWLOCK) WHERE Id = 1",
     u"SQL: SELECT * FROM dbo.Hotel WHERE Id = 1"},
    {"old-style hint", u"SELECT A.Number FROM Accounts A ( NOLOCK ) WHERE A.AccountType = :T",
     u"SQL: SELECT A.Number FROM Accounts A WHERE A.AccountType = :T"},
    {"convert with mapped types",
     u"SELECT *, CONVERT(BIT, 0) AS PerHotel, CONVERT(DATETIME, :d), CONVERT(MONEY, IsNull(a, 1)) "
     u"FROM HotelSetup WITH (NOLOCK)",
     u"SQL: SELECT *, CAST( 0 AS BOOLEAN) AS PerHotel, CAST( :d AS TIMESTAMP(3)), CAST( "
     u"COALESCE(a, 1) AS NUMERIC(19,4)) FROM HotelSetup"},
    {"where lines, order, fast",
     u"/*TExtQuery.CreateSQL*/ SELECT * FROM dbo.Hotel WITH (NOLOCK) \r\nWHERE dbo.Hotel.Id = "
     u":Id\r\nAND IsNull(dbo.Hotel.Name, :Name) = :Name\r\nORDER BY dbo.Hotel.Id DESC,Name\r\n"
     u"OPTION (FAST 10)",
     u"SQL: SELECT * FROM dbo.Hotel WHERE dbo.Hotel.Id = :Id AND COALESCE(dbo.Hotel.Name, :Name) "
     u"= :Name ORDER BY dbo.Hotel.Id DESC,Name"},
    {"insert",
     u"/*TExtQuery.ExecSQLBuild.SQLInsertBuild*/ INSERT INTO dbo.Hotel WITH (ROWLOCK) (C,B,A) "
     u"VALUES (:C,:B,:A)",
     u"SQL: INSERT INTO dbo.Hotel (C,B,A) VALUES (:C,:B,:A)"},
    {"update with an update lock hint",
     u"UPDATE dbo.Hotel WITH (UPDLOCK) SET Name=:Name\r\nWHERE dbo.Hotel.Id = :Id",
     u"SQL: UPDATE dbo.Hotel SET Name=:Name WHERE dbo.Hotel.Id = :Id"},
    {"delete", u"DELETE FROM dbo.Hotel WITH (ROWLOCK) \r\nWHERE dbo.Hotel.Id = :Id",
     u"SQL: DELETE FROM dbo.Hotel WHERE dbo.Hotel.Id = :Id"},
    {"mapping text", u"SELECT *,SPACE(4095) AS TABLE_MAPPING FROM dbo.Hotel WITH (NOLOCK) ",
     u"SQL: SELECT *,repeat(' ', 4095) AS TABLE_MAPPING FROM dbo.Hotel"},
    {"top with a parameter and in a subquery",
     u"SELECT TOP (:n) a, (SELECT TOP 1 b FROM u WHERE u.k = t.k ORDER BY b DESC) AS b FROM t",
     u"SQL: SELECT a, (SELECT b FROM u WHERE u.k = t.k ORDER BY b DESC LIMIT 1) AS b FROM t "
     u"LIMIT :n"},
    // Names, literals, concatenation.
    {"brackets fold to the schema's lower case",
     u"SELECT [Name], \"KeyValue\" FROM [dbo].[HotelSetup] WHERE Code = N'\u00c6\u00d8'",
     u"SQL: SELECT \"name\", \"keyvalue\" FROM \"dbo\".\"hotelsetup\" WHERE Code = "
     u"'\u00c6\u00d8'"},
    {"concatenation", u"SELECT FirstName + ' ' + LastName, 1 + 2, Amount + 1 FROM dbo.Guest",
     u"SQL: SELECT FirstName || ' ' || LastName, 1 + 2, Amount + 1 FROM dbo.Guest"},
    {"binary literal", u"SELECT 0xABC", u"SQL: SELECT decode('0ABC', 'hex')"},
    {"hints inside strings stay", u"SELECT 'WITH (NOLOCK) @@spid TOP 1' FROM t",
     u"SQL: SELECT 'WITH (NOLOCK) @@spid TOP 1' FROM t"},
    // The procedure call with an output.
    {"procedure batch",
     u"/*TStringListFX.GetNextNumber*/DECLARE @Identity INT\r\nEXEC dbo.GetNextNumber :TableName, "
     u":Increase, @Identity OUTPUT, :HotelCustomerNumber, -1, :AChangeDate\r\nSELECT @Identity",
     u"SQL: SELECT dbo.getnextnumber(:TableName, :Increase, :HotelCustomerNumber, -1, "
     u":AChangeDate)"},
    {"procedure batch with semicolons",
     u"DECLARE @n INTEGER; EXECUTE [GetNextNumber] :t, 1, @n OUT; SELECT @n;",
     u"SQL: SELECT getnextnumber(:t, 1)"},
    // The server's process lists.
    {"error status and process list",
     u"SELECT p.spid, LTRIM(RTRIM(p.program_name)) AS Program FROM master..sysprocesses p WITH "
     u"(NOLOCK) INNER JOIN master..sysdatabases d WITH (NOLOCK) ON d.dbid = p.dbid WHERE d.name = "
     u":DatabaseName AND p.spid <> @@SPID",
     u"SQL: SELECT p.spid, LTRIM(RTRIM(p.program_name)) AS Program FROM (SELECT a.pid AS spid, "
     u"COALESCE((pg_blocking_pids(a.pid))[1], 0) AS blocked, COALESCE(CAST(a.client_port AS "
     u"VARCHAR), '') AS hostprocess, COALESCE(a.client_hostname, host(a.client_addr), '') AS "
     u"hostname, COALESCE(a.application_name, '') AS program_name, COALESCE(a.datid, 0) AS dbid, "
     u"COALESCE(a.usename, '') AS loginame FROM pg_stat_activity a WHERE a.backend_type = 'client "
     u"backend') p INNER JOIN (SELECT CAST(d.oid AS INTEGER) AS dbid, d.datname AS name FROM "
     u"pg_database d) d ON d.dbid = p.dbid WHERE d.name = :DatabaseName AND p.spid <> "
     u"pg_backend_pid()"},
    {"process list without an alias",
     u"SELECT (select name from master..sysdatabases WITH (NOLOCK) where dbid = "
     u"master..sysprocesses.dbid) from master..sysprocesses WITH (NOLOCK) where spid = 5",
     u"SQL: SELECT (select name from (SELECT CAST(d.oid AS INTEGER) AS dbid, d.datname AS name "
     u"FROM pg_database d) AS sysdatabases where dbid = sysprocesses.dbid) from (SELECT a.pid AS "
     u"spid, COALESCE((pg_blocking_pids(a.pid))[1], 0) AS blocked, COALESCE(CAST(a.client_port AS "
     u"VARCHAR), '') AS hostprocess, COALESCE(a.client_hostname, host(a.client_addr), '') AS "
     u"hostname, COALESCE(a.application_name, '') AS program_name, COALESCE(a.datid, 0) AS dbid, "
     u"COALESCE(a.usename, '') AS loginame FROM pg_stat_activity a WHERE a.backend_type = 'client "
     u"backend') AS sysprocesses where spid = 5"},
    {"input buffer", u"/*DataComponents.GetLastSQL*/DBCC INPUTBUFFER (55)",
     u"SQL: SELECT CAST('Language Event' AS VARCHAR(14)) AS EventType, CAST(0 AS SMALLINT) AS "
     u"Parameters, a.query AS EventInfo FROM pg_stat_activity a WHERE a.pid = 55"},
    {"procedure exists",
     u"/*TStoredProcCL.StoredProcExists*/SELECT COUNT(*) FROM sysobjects WITH (NOLOCK) WHERE "
     u"xtype = 'P' AND name = :ProcName",
     u"SQL: SELECT COUNT(*) FROM pg_proc p WHERE lower(p.proname) = lower(:ProcName)"},
    {"parameter exists",
     u"SELECT COUNT(*) FROM syscolumns WITH (NOLOCK) WHERE name = :ParamName\r\nAND id = "
     u"(SELECT id FROM sysobjects WITH (NOLOCK) WHERE name = :ProcName)",
     u"SQL: SELECT COUNT(*) FROM pg_proc p, unnest(p.proargnames) AS n(name) WHERE lower('@' || "
     u"n.name) = lower(:ParamName) AND lower(p.proname) = lower(:ProcName)"},
    // Schema statements pass with their names folded.
    {"create table", u"CREATE TABLE dbo.T ([Id] INTEGER PRIMARY KEY, Name VARCHAR(30))",
     u"SQL: CREATE TABLE dbo.T (\"id\" INTEGER PRIMARY KEY, Name VARCHAR(30))"},
};

// Each entry runs under its own trace, so a failure names the entry's label.
TEST(PostgresTranslator, GoldenTranslations) {
    for (const TPgGolden& g : PgGoldens) {
        SCOPED_TRACE(g.Label);
        // An EDbClientError from a refused golden becomes a non-fatal failure, so the remaining
        // entries still run. Both sides are compared as UTF-8 text.
        try {
            EXPECT_EQ(ToUtf8(TranslateTSqlForPostgres(g.TSql).Render()), ToUtf8(g.Expected));
        } catch (const EDbClientError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(PostgresTranslator, DataChangesCountRowsAndInsertsNameTheirTable) {
    // Steps.at(0) takes the first step and throws std::out_of_range if the batch gives none.
    const auto step = [](const char16_t* sql) { return TranslateTSqlForPostgres(sql).Steps.at(0); };
    // UPDATE and DELETE, in either letter case, are flagged to count rows; a SELECT is not.
    EXPECT_TRUE(step(u"update t set a = 1").CountsRows);
    EXPECT_TRUE(step(u"DELETE FROM t").CountsRows);
    EXPECT_FALSE(step(u"SELECT 1").CountsRows);
    // InsertTable is the bare table name in lower case: the dbo schema, the brackets and the WITH
    // hint are stripped. A space inside brackets survives, INTO may be missing, and a statement
    // that is no insert leaves it empty.
    EXPECT_EQ(ToUtf8(step(u"INSERT INTO dbo.Hotel WITH (ROWLOCK) (A) VALUES (:A)").InsertTable),
              "hotel");
    EXPECT_EQ(ToUtf8(step(u"insert [dbo].[Guest Book] (A) VALUES (1)").InsertTable), "guest book");
    EXPECT_EQ(ToUtf8(step(u"UPDATE T SET a = 1").InsertTable), "");
}

// One statement shape that translation must refuse, paired with the start of the error it must
// raise.
struct TPgRefused {
    const char* Label;
    const char16_t* TSql;
    const char* What; // the start of the message
};

// Several entries mirror goldens. A lone EXEC is refused, yet inside a DECLARE ... SELECT batch
// with exactly one OUTPUT argument it translates. SET XACT_ABORT OFF and ANSI_NULLS ON pass as
// already in force, while their opposites are refused. '+' beside a literal passes, but between
// two columns or parameters it is refused. master..sysprocesses is replaced, while other catalogue
// tables are refused.
const TPgRefused PgRefused[] = {
    {"other database", u"SELECT * FROM other..Hotel", "An object of another database"},
    {"other server catalogue", u"SELECT name FROM master..syslogins", "The server catalogue"},
    {"other DBCC", u"DBCC CHECKDB", "This DBCC statement"},
    {"plain catalogue", u"SELECT name FROM sysobjects WHERE xtype = 'U'",
     "The server catalogue sysobjects"},
    {"stored procedure", u"EXEC dbo.GetNextNumber :Series", "The EXEC statement"},
    {"two outputs", u"DECLARE @x INT EXEC P @x OUTPUT, @x OUTPUT SELECT @x",
     "This DECLARE statement"},
    {"variable", u"SELECT @x", "The T-SQL variable @x"},
    {"temporary table", u"SELECT * INTO #tmp FROM t", "The temporary table #tmp"},
    {"xact abort", u"SET XACT_ABORT ON", "This SET option"},
    {"ansi nulls off", u"SET ANSI_NULLS OFF", "This SET option"},
    {"top percent", u"SELECT TOP 10 PERCENT * FROM t", "TOP PERCENT / WITH TIES"},
    {"top in a compound", u"SELECT TOP 1 a FROM t UNION SELECT b FROM u",
     "TOP or a lock hint in a compound SELECT"},
    {"update top", u"UPDATE TOP (1) t SET a = 1", "TOP outside a SELECT"},
    {"table lock", u"SELECT * FROM t WITH (TABLOCKX)", "A table or page lock hint"},
    {"nowait alone", u"SELECT * FROM t WITH (NOWAIT)", "NOWAIT without a lock hint"},
    {"two lock kinds", u"SELECT * FROM t WITH (UPDLOCK) JOIN u WITH (HOLDLOCK) ON t.a = u.a",
     "Different lock hints in one SELECT"},
    {"server name", u"SELECT @@SERVERNAME", "The system variable @@SERVERNAME"},
    {"other if", u"IF EXISTS (SELECT 1 FROM t) SELECT 2", "This IF statement"},
    {"truncate", u"TRUNCATE TABLE t", "The TRUNCATE statement"},
    {"recursion option", u"SELECT a FROM t OPTION (MAXRECURSION 5)", "The query option"},
    {"convert with a style", u"SELECT CONVERT(VARCHAR(8), d, 112) FROM t", "CONVERT with a style"},
    {"dateadd", u"SELECT DATEADD(day, 1, getdate())", "The function DATEADD"},
    {"len", u"SELECT LEN(a) FROM t", "The function LEN"},
    {"charindex", u"SELECT CHARINDEX('a', b) FROM t", "The function CHARINDEX"},
    {"average", u"SELECT AVG(n) FROM t", "The function AVG"},
    {"round truncating", u"SELECT ROUND(a, 2, 1) FROM t", "ROUND without exactly two arguments"},
    {"isnull with one argument", u"SELECT IsNull(a) FROM t", "IsNull without exactly two"},
    {"isnull as an operator", u"SELECT a FROM t WHERE b IsNull", "IsNull without its arguments"},
    {"getdate with an argument", u"SELECT getdate(1)", "getdate with arguments"},
    {"plus between columns", u"SELECT FirstName + LastName FROM t",
     "+ between two columns, parameters or expressions"},
    {"plus between parameters", u"SELECT a FROM t WHERE b = :x + :y",
     "+ between two columns, parameters or expressions"},
    {"with common table", u"WITH x AS (SELECT 1 AS a) SELECT a FROM x", "The WITH statement"},
};

TEST(PostgresTranslator, RefusesOtherShapesNamingTheStatement) {
    for (const TPgRefused& r : PgRefused) {
        SCOPED_TRACE(r.Label);
        try {
            const TPgProgram program = TranslateTSqlForPostgres(r.TSql);
            // A batch that translates fails the entry and shows the program it rendered.
            ADD_FAILURE() << "translated: " << ToUtf8(program.Render());
        } catch (const EDbClientError& e) {
            // Every refusal is of kind NotSupported, whatever the shape.
            EXPECT_EQ(e.Kind(), TDbErrorKind::NotSupported);
            const std::string message = e.what();
            // rfind with start position 0 can only match at the beginning, so this checks that the
            // message starts with What.
            EXPECT_EQ(message.rfind(r.What, 0), 0u) << message;
            // Each message also joins the refused item to the statement with " is not supported on
            // PostgreSQL: ".
            EXPECT_NE(message.find(" is not supported on PostgreSQL: "), std::string::npos)
                << message;
        }
    }
}

TEST(PostgresTranslator, RefusalMessageShowsTheStatementWithoutComments) {
    try {
        (void)TranslateTSqlForPostgres(u"/*x*/SELECT  LEN(a)\r\nFROM t");
        FAIL() << "translated";
    } catch (const EDbClientError& e) {
        // The statement in the message loses its leading comment, and each run of spaces or CR LF
        // shrinks to one space: "SELECT  LEN(a)\r\nFROM t" becomes "SELECT LEN(a) FROM t".
        // Statement() returns the same text.
        EXPECT_EQ(std::string(e.what()),
                  "The function LEN is not supported on PostgreSQL: SELECT LEN(a) FROM t");
        EXPECT_EQ(ToUtf8(e.Statement()), "SELECT LEN(a) FROM t");
    }
}

TEST(PostgresTranslator, EmptyBatchHasNothingToRun) {
    // A batch of only a comment and an empty statement gives zero steps rather than an error.
    EXPECT_TRUE(TranslateTSqlForPostgres(u"  /* only a comment */ ; ").Steps.empty());
}

} // namespace
} // namespace tesvora
