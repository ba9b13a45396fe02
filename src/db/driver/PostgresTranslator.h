// Translation of the T-SQL that the framework sends into what a PostgreSQL
// server runs (reached through the ODBC driver), done on tokens
// (db/driver/SqlTokenizer.h), beside the embedded engine's translation.
//
// A batch becomes a list of steps: PostgreSQL statements, and the T-SQL
// transaction statements, which the ODBC driver carries out itself so that
// @@trancount, save points and nested BEGIN TRAN behave as on SQL Server.
// Shapes translated:
//   SELECT / INSERT / UPDATE / DELETE: table hints "WITH (...)" and
//   "(NOLOCK)" dropped, except that UPDLOCK or XLOCK in a SELECT becomes
//   "FOR UPDATE" (READPAST adds "SKIP LOCKED", NOWAIT "NOWAIT") and HOLDLOCK
//   "FOR SHARE" at the end of that SELECT; "TOP n" / "TOP (x)" LIMIT; plan
//   hints "OPTION (FAST n)" dropped; IsNull(a, b) COALESCE(a, b); getdate()
//   and CURRENT_TIMESTAMP the statement's local time; SPACE(n)
//   repeat(' ', n); CONVERT(type, x) CAST(x AS type) with the type mapped;
//   [name] and "name" "name" in lower case (the schema's names are folded);
//   N'x' 'x'; + next to a string literal ||; 0x.. bytea.
//   System variables: @@spid pg_backend_pid(), @@version version(), and
//   @@trancount, @@identity, @@rowcount and @@error the parameters
//   :tesvora_trancount, :tesvora_identity, :tesvora_rowcount and
//   :tesvora_error, which the driver binds from what it tracks.
//   The server-process catalogue: master..sysprocesses and
//   master..sysdatabases become views over pg_stat_activity and
//   pg_database with the server's column names; DBCC INPUTBUFFER (n) the
//   process's last statement; the procedure and parameter counts over
//   sysobjects / syscolumns the functions of pg_proc.
//   SET TRANSACTION ISOLATION LEVEL, SET LOCK_TIMEOUT (lock_timeout, with
//   0 "do not wait" and -1 "wait without limit" kept), and the session
//   options whose SQL Server value the server already has.
//   BEGIN TRAN, COMMIT, ROLLBACK, SAVE TRANSACTION, ROLLBACK TRANSACTION
//   name, the guarded forms and the connection's nested-transaction
//   roll-back script, as for the embedded engine.
//   "DECLARE @v INT  EXEC [dbo.]Proc arg, ..., @v OUTPUT, ...  SELECT @v"
//   becomes "SELECT dbo.Proc(arg, ...)": the function's OUT parameter is
//   its result.
//   Schema statements (CREATE / DROP / ALTER of tables, indexes, views)
//   pass with their names translated.
// Anything else raises EDbClientError (NotSupported) naming the statement
// with "... is not supported on PostgreSQL": T-SQL variables, temporary
// tables, + between two non-literal operands, the T-SQL functions that
// PostgreSQL lacks or runs with another meaning, TABLOCK hints, TOP
// PERCENT, other DBCC commands, ...
#pragma once

#include <vector>

#include "db/driver/DbClient.h"

namespace tesvora {

enum class TPgStepKind {
    Sql,                // Text: a PostgreSQL statement
    BeginTran,          // T-SQL BEGIN TRAN: @@trancount + 1
    CommitTran,         // T-SQL COMMIT: @@trancount - 1, committing at 0
    RollbackTran,       // T-SQL ROLLBACK: everything, @@trancount 0
    SavePoint,          // Text: the save point's name
    RollbackToSavePoint // Text: the save point's name
};

struct TPgStep {
    TPgStepKind Kind = TPgStepKind::Sql;
    String Text;
    // Runs only while a transaction is open (IF @@trancount >= 1 ...).
    bool OnlyInTransaction = false;
    // An INSERT, UPDATE or DELETE: @@rowcount is its count.
    bool CountsRows = false;
    // The table of an INSERT (lower case, without schema or quotes): its
    // identity is what @@identity answers next.
    String InsertTable;

    // "SQL: ...", "BEGIN TRAN", "SAVEPOINT Level0", "ROLLBACK TO Level0",
    // with "IF @@trancount >= 1: " in front when guarded.
    [[nodiscard]] String Render() const;
};

struct TPgProgram {
    std::vector<TPgStep> Steps;
    // The steps' renderings joined with "\n" ("" when nothing is to be run).
    [[nodiscard]] String Render() const;
};

// The parameters that stand for the session values the driver tracks.
namespace pgparam {
inline constexpr StringView TranCount = u"tesvora_trancount";
inline constexpr StringView Identity = u"tesvora_identity";
inline constexpr StringView RowCount = u"tesvora_rowcount";
inline constexpr StringView Error = u"tesvora_error";
} // namespace pgparam

[[nodiscard]] TPgProgram TranslateTSqlForPostgres(StringView sql);

} // namespace tesvora
