// Translation of the T-SQL that the framework sends into what the embedded
// SQLite database runs, done on tokens (db/driver/SqlTokenizer.h).
//
// A batch becomes a list of steps: plain SQLite statements, and the T-SQL
// transaction statements, which the driver carries out itself so that
// @@trancount, save points and nested BEGIN TRAN behave as on SQL Server.
// Shapes translated:
//   SELECT / INSERT / UPDATE / DELETE (and CREATE/DROP TABLE, INDEX, VIEW,
//   ALTER TABLE): table hints "WITH (...)" and "(NOLOCK)" dropped; "TOP n"
//   and "TOP (x)" become LIMIT; "OPTION (FAST n)" and other plan hints
//   dropped; @@trancount, @@spid, @@Identity, @@rowcount, @@error and
//   @@version become engine functions (@@Identity answers only inserts
//   into tables with an identity column, as the server does); getdate() and
//   CURRENT_TIMESTAMP the engine's clock; IsNull(a, b) ifnull(a, b); [name]
//   "name"; N'x' 'x'; + next to a string literal ||; LIKE keeps the
//   server's patterns ([abc], [a-z], [^a]) through the driver's own like().
//   Refused: + between two non-literal operands (the server would
//   concatenate texts), and the T-SQL functions the engine lacks or runs
//   differently (DATEADD, DATEDIFF, CONVERT, CAST, REPLACE, SUBSTRING, AVG,
//   ...; see IsUntranslatedFunction).
//   SET TRANSACTION ISOLATION LEVEL, SET LOCK_TIMEOUT (busy time-out), SET
//   NOCOUNT and the session options whose SQL Server value the engine
//   already has.
//   BEGIN TRAN, COMMIT, ROLLBACK, SAVE TRANSACTION, ROLLBACK TRANSACTION
//   name (to the save point), the guarded forms
//   "IF (SELECT @@trancount) >= 1 Save/Rollback Transaction name" and the
//   connection's nested-transaction roll-back script.
//   The statement form of a procedure that answers one integer output:
//   "DECLARE @v INT  EXEC [dbo.]Proc arg, ..., @v OUTPUT, ...  SELECT @v",
//   each other argument a parameter marker or a number, becomes one
//   ProcedureCall step (the driver runs the registered procedure and
//   answers @v as a one-row result).
// Anything else raises EDbClientError (NotSupported) naming the statement:
// T-SQL variables, temporary tables, other databases' objects, stored
// procedures, DBCC, system tables of the server, ...
#pragma once

#include <vector>

#include "db/driver/DbClient.h"

namespace tesvora {

enum class TSqliteStepKind {
    Sql,                 // Text: a SQLite statement
    BeginTran,           // T-SQL BEGIN TRAN: @@trancount + 1
    CommitTran,          // T-SQL COMMIT: @@trancount - 1, committing at 0
    RollbackTran,        // T-SQL ROLLBACK: everything, @@trancount 0
    SavePoint,           // Text: the save point's name
    RollbackToSavePoint, // Text: the save point's name
    ProcedureCall        // Text: the procedure's name; Arguments: by position
};

struct TSqliteStep {
    TSqliteStepKind Kind = TSqliteStepKind::Sql;
    String Text;
    // Runs only while a transaction is open (IF @@trancount >= 1 ...).
    bool OnlyInTransaction = false;
    // An INSERT, UPDATE or DELETE: its changes are the rows affected.
    bool CountsRows = false;
    // CREATE, DROP or ALTER.
    bool ChangesSchema = false;
    // The table of an INSERT (without schema or quotes).
    String InsertTable;
    // ProcedureCall: ":name" (a statement parameter), a number, or OUTPUT
    // (the variable whose value the batch selects).
    std::vector<String> Arguments;

    // "SQL: ...", "BEGIN TRAN", "SAVEPOINT Level0", "ROLLBACK TO Level0",
    // "CALL dbo.Proc(:a, OUTPUT, -1)", with "IF @@trancount >= 1: " in
    // front when guarded.
    [[nodiscard]] String Render() const;
};

struct TSqliteProgram {
    std::vector<TSqliteStep> Steps;
    // The steps' renderings joined with "\n" ("" when nothing is to be run).
    [[nodiscard]] String Render() const;
};

// `dateTimeColumns`: see RewriteSqliteStatement (SqliteRewriter.h).
[[nodiscard]] TSqliteProgram TranslateTSql(StringView sql,
                                           const std::vector<String>& dateTimeColumns = {});

} // namespace tesvora
