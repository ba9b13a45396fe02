// The embedded database driver ("sqlite", native builds only).
//
// Open: the Database parameter names the database file (a Windows-style
// path is mapped to the platform's; ":memory:" and SQLite "file:" URIs
// work too). The driver opens an in-memory main database and ATTACHes the
// file as schema "dbo", so "dbo.Table" and "Table" both reach the hotel
// tables; tables must be created as "dbo.Table". A missing file is an error
// (ConnectFailed) unless the CreateDatabase parameter is "1". HostName,
// User_Name and Password are accepted and not used. Unless ReadOnly is "1",
// the file is put into WAL journal mode (readers and one writer at once, as with SQL Server's
// dirty reads), foreign keys are enforced and the busy time-out starts at
// 2000 ms until SET LOCK_TIMEOUT changes it.
//
// Statements are translated from T-SQL (SqliteTranslator.h); each distinct
// text is translated and prepared once per connection and kept for the
// next call (SqliteStatementCache.h). Values:
// datetimes are stored as text "YYYY-MM-DD HH:MM:SS.SSS" (parameters are
// bound so, and date-time text of another form that a statement writes into
// a DATE/TIME/DATETIME column is rewritten so by temporary triggers of each
// connection, made at open and after every CREATE/ALTER/DROP); columns declared DATE/TIME/DATETIME
// read back as DateTime, and a column without a declared type whose text has exactly that form too,
// such as getdate() or MAX(a datetime column)); Currency is stored as a real number and read back
// rounded to four places from columns declared MONEY, DECIMAL or NUMERIC with at most four places.
//
// Errors carry the numbers of SQL Server where the framework reacts to
// them: a busy database is 1222 ("Lock request time out period exceeded."),
// a duplicate key 2627, a NULL in a NOT NULL column 515, a foreign key or
// check 547, a missing table 208, a missing column 207, a syntax error 102;
// T-SQL transaction misuse 3902, 3903, 628 and 6401.
//
// Fault injection for tests: Break() loses the connection at once (an open
// transaction is rolled back, as a server would on a dropped line);
// BreakOnNextStatement() does so at the next call; BreakAll and
// BreakAllOnNextStatement do it for every open embedded connection of the
// process; RefuseConnects(n) makes the next n Open calls fail. A broken
// connection fails every call with BrokenConnection (SQLSTATE 08S01) until
// Close and Open.
//
// Thread use: one thread at a time per connection (a connection of the
// pool belongs to one state); SQLite is opened without its own per-call
// locking of the handle. Different connections may be used at once.
#pragma once

#include <memory>
#include <optional>

#include "db/driver/DbClient.h"
#include "db/driver/sqlite/SqliteStatementCache.h"
#include "db/driver/sqlite/SqliteTranslator.h"

struct sqlite3;

namespace tesvora {

namespace dbparam {
// Embedded driver: "1" creates a missing database file.
inline constexpr StringView CreateDatabase = u"CreateDatabase";
// Embedded driver: "1" opens the database file read-only: nothing is
// written to it, its journal mode stays as it is, and in a folder the
// program cannot write to (where no other program can be writing either)
// it is read as it stands, without the shared-memory file beside it.
inline constexpr StringView ReadOnly = u"ReadOnly";
} // namespace dbparam

class TSqliteDbClient final : public TDbClientConnection {
public:
    TSqliteDbClient();
    ~TSqliteDbClient() override;

    [[nodiscard]] String DriverName() const override { return u"sqlite"; }
    void Open(const TDbParams& params) override;
    void Close() noexcept override;
    [[nodiscard]] bool Connected() const override { return FConnected; }
    [[nodiscard]] bool IsBroken() const override { return FConnected && FBroken; }
    int64_t Execute(StringView sql, const TDbStatementParams& params = {}) override;
    // A single INSERT, UPDATE or DELETE keeps its statement for all rows.
    void ExecuteRows(StringView sql, const TDbStatementParams& params,
                     const std::vector<Variant>& values, size_t rows,
                     std::vector<int64_t>& counts) override;
    [[nodiscard]] std::unique_ptr<TDbCursor>
    OpenQuery(StringView sql, const TDbStatementParams& params = {}) override;
    void BeginTransaction() override;
    void Commit() override;
    void Rollback() override;
    [[nodiscard]] bool InTransaction() const override { return TranCount() > 0; }
    // Runs a procedure registered in SqliteProcedures.h (defined there).
    void ExecProc(StringView procName, TDbProcParams& params) override;

    // @@spid of this connection (unique in the process, from 51 on).
    [[nodiscard]] int Spid() const { return FSpid; }
    // @@trancount: 0 outside a transaction, else the BEGIN TRAN depth.
    [[nodiscard]] int TranCount() const;

    void Break() noexcept;
    void BreakOnNextStatement() { FBreakPending = true; }
    static void BreakAll() noexcept;
    static void BreakAllOnNextStatement();
    static void RefuseConnects(int count);

    // Used by the engine functions of the connection.
    [[nodiscard]] int64_t LastRowCount() const { return FLastRowCount; }
    [[nodiscard]] int LastError() const { return FLastError; }
    // @@IDENTITY: the identity of the last insert into a table with an
    // identity column; none after an insert into a table without one.
    [[nodiscard]] std::optional<int64_t> LastIdentity() const { return FIdentity; }
    void SetLastRowCount(int64_t rows) { FLastRowCount = rows; }
    // The statements kept between calls (SqliteStatementCache.h); emptied
    // when the connection closes or breaks.
    [[nodiscard]] const TSqliteStatementCache& Statements() const { return FStatements; }

private:
    friend class TSqliteCursor;
    void CheckUsable(StringView context, StringView sql);
    [[noreturn]] void Fail(int code, StringView context, StringView sql);
    void RunStep(const TSqliteStatementCache::TEntryPtr& entry, size_t index,
                 const TDbStatementParams& params, StringView sql, int64_t& rows);
    // Lends statement `index` of `entry`; one SQLite cannot prepare raises.
    [[nodiscard]] TSqliteStatementCache::TLease
    LeaseStatement(const TSqliteStatementCache::TEntryPtr& entry, size_t index, StringView sql);
    // Steps a bound statement to its end (the rows it returns are counted)
    // and books it: the last row count, AfterStatement. Answers the rows it
    // changed, or `rows` as given when the step counts none.
    int64_t StepToEnd(sqlite3_stmt* stmt, const TSqliteStep& step, StringView sql, int64_t rows);
    void Exec(StringView sqliteSql, StringView sql);
    // A procedure call of a batch (SqliteProcedures.cpp): its output.
    Variant CallFromBatch(const TSqliteStep& step, const TDbStatementParams& params,
                          StringView sql);
    void RegisterFunctions();
    // Keeps @@IDENTITY and the date-time triggers up to date after a step.
    void AfterStatement(const TSqliteStep& step, int64_t rows);
    [[nodiscard]] bool HasIdentityColumn(const String& table);
    void InstallDateTimeTriggers() noexcept;

    sqlite3* FDb = nullptr;
    bool FConnected = false;
    bool FBroken = false;
    bool FBreakPending = false;
    int FTranCount = 0;
    int FSpid;
    int64_t FLastRowCount = 0;
    int FLastError = 0;
    std::optional<int64_t> FIdentity;
    TSqliteStatementCache FStatements;
};

// Makes "sqlite" known to CreateDbClient (done on its own when a program
// links tesvora::dbsqlite).
void RegisterSqliteDbClient();

} // namespace tesvora
