// Running statements: the steps of a translated batch (the T-SQL
// transaction statements among them), runs of one statement for many rows,
// queries, and what the connection books after each step.
#include "db/driver/ResultCursor.h"
#include "db/driver/sqlite/SqliteInternal.h"

namespace tesvora {

using dbdriver::BindParams;
using dbdriver::BindValue;
using dbdriver::ParamOf;
using dbdriver::QuotedName;
using dbdriver::TStmt;

// Prepares an uncached statement for the fixed transaction texts, steps through and discards any
// rows; a failed prepare or step is reported with the extended code and the caller's T-SQL text.
void TSqliteDbClient::Exec(StringView sqliteSql, StringView sql) {
    TStmt stmt;
    const String text(sqliteSql);
    int rc = sqlite3_prepare16_v2(FDb, text.data(), int(text.size() * sizeof(Char)), &stmt.Handle,
                                  nullptr);
    if (rc == SQLITE_OK) {
        do
            rc = sqlite3_step(stmt.Handle);
        while (rc == SQLITE_ROW);
    }
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        Fail(sqlite3_extended_errcode(FDb), u"The statement failed", sql);
}

namespace {

// Raises a statement error whose single detail holds a fixed state, the code and the message the
// caller gives.
[[noreturn]] void TransactionError(int code, StringView text, StringView sql) {
    throw EDbClientError(TDbErrorKind::Statement, u"The statement failed",
                         {{u"25000", code, String(text)}}, String(sql));
}

} // namespace

// A failed prepare is turned into Fail, so a returned lease always holds a statement.
TSqliteStatementCache::TLease
TSqliteDbClient::LeaseStatement(const TSqliteStatementCache::TEntryPtr& entry, size_t index,
                                StringView sql) {
    int rc = SQLITE_OK;
    TSqliteStatementCache::TLease stmt = FStatements.Lease(FDb, entry, index, rc);
    if (rc != SQLITE_OK)
        Fail(sqlite3_extended_errcode(FDb), u"The statement failed", sql);
    return stmt;
}

// For a counting step the result is SQLite's change count; otherwise `rows` passes through
// unchanged and only FLastRowCount gets the fetched count. Example: a SELECT of 3 rows with rows =
// -1 returns -1 and sets FLastRowCount to 3.
int64_t TSqliteDbClient::StepToEnd(sqlite3_stmt* stmt, const TSqliteStep& step, StringView sql,
                                   int64_t rows) {
    int rc = SQLITE_OK;
    int64_t fetched = 0;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        ++fetched;
    if (rc != SQLITE_DONE)
        Fail(sqlite3_extended_errcode(FDb), u"The statement failed", sql);
    if (step.CountsRows) {
        rows = sqlite3_changes64(FDb);
        FLastRowCount = rows;
    } else {
        FLastRowCount = fetched;
    }
    AfterStatement(step, rows);
    return rows;
}

void TSqliteDbClient::RunStep(const TSqliteStatementCache::TEntryPtr& entry, size_t index,
                              const TDbStatementParams& params, StringView sql, int64_t& rows) {
    const TSqliteStep& step = TSqliteStatementCache::Program(*entry).Steps[index];
    // Steps marked OnlyInTransaction are skipped when no transaction is open.
    if (step.OnlyInTransaction && TranCount() == 0)
        return;
    const bool inTransaction = TranCount() > 0;
    switch (step.Kind) {
    case TSqliteStepKind::Sql: {
        const TSqliteStatementCache::TLease stmt = LeaseStatement(entry, index, sql);
        BindParams(stmt, params, sql);
        rows = StepToEnd(stmt.Handle(), step, sql, rows);
        return;
    }
    case TSqliteStepKind::BeginTran:
        // Nested BEGINs only raise the count; SQLite sees one BEGIN.
        if (!inTransaction) {
            Exec(u"BEGIN", sql);
            FTranCount = 1;
        } else {
            ++FTranCount;
        }
        return;
    case TSqliteStepKind::CommitTran:
        if (!inTransaction)
            TransactionError(
                3902, u"The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.",
                sql);
        // Only the outermost COMMIT reaches SQLite: BEGIN, BEGIN, COMMIT lowers the count from 2
        // to 1, and a second COMMIT commits.
        if (TranCount() == 1) {
            Exec(u"COMMIT", sql);
            FTranCount = 0;
        } else {
            --FTranCount;
        }
        return;
    case TSqliteStepKind::RollbackTran:
        if (!inTransaction)
            TransactionError(3903,
                             u"The ROLLBACK TRANSACTION request has no corresponding BEGIN "
                             u"TRANSACTION.",
                             sql);
        // A rollback ends every nesting level at once; the count is zeroed before ROLLBACK runs,
        // so it is zero even if ROLLBACK fails.
        FTranCount = 0;
        Exec(u"ROLLBACK", sql);
        return;
    case TSqliteStepKind::SavePoint:
        if (!inTransaction)
            TransactionError(
                628, u"Cannot issue SAVE TRANSACTION when there is no active transaction.", sql);
        Exec(u"SAVEPOINT " + QuotedName(step.Text), sql);
        return;
    case TSqliteStepKind::RollbackToSavePoint:
        if (!inTransaction)
            TransactionError(3903,
                             u"The ROLLBACK TRANSACTION request has no corresponding BEGIN "
                             u"TRANSACTION.",
                             sql);
        // Any failure of ROLLBACK TO is reported as an unknown savepoint.
        try {
            Exec(u"ROLLBACK TO " + QuotedName(step.Text), sql);
        } catch (const EDbClientError&) {
            TransactionError(6401,
                             u"Cannot roll back " + step.Text +
                                 u". No transaction or savepoint of that name was found.",
                             sql);
        }
        return;
    case TSqliteStepKind::ProcedureCall:
        (void)CallFromBatch(step, params, sql);
        return;
    }
}

// Returns the rows of the last step that set them, -1 when none did; the local `entry` keeps the
// program alive even if the cache drops the text meanwhile.
int64_t TSqliteDbClient::Execute(StringView sql, const TDbStatementParams& params) {
    CheckUsable(u"Execute", sql);
    const TSqliteStatementCache::TEntryPtr entry = FStatements.Find(sql);
    int64_t rows = -1;
    const size_t count = TSqliteStatementCache::Program(*entry).Steps.size();
    for (size_t i = 0; i < count; ++i)
        RunStep(entry, i, params, sql, rows);
    FLastError = 0;
    return rows;
}

void TSqliteDbClient::ExecuteRows(StringView sql, const TDbStatementParams& params,
                                  const std::vector<Variant>& values, size_t rows,
                                  std::vector<int64_t>& counts) {
    CheckUsable(u"Execute", sql);
    const TSqliteStatementCache::TEntryPtr entry = FStatements.Find(sql);
    const std::vector<TSqliteStep>& steps = TSqliteStatementCache::Program(*entry).Steps;
    // A batch, or a statement with more to do than count rows, goes the
    // general way.
    if (steps.size() != 1 || steps[0].Kind != TSqliteStepKind::Sql || !steps[0].CountsRows ||
        steps[0].OnlyInTransaction || steps[0].ChangesSchema) {
        TDbClientConnection::ExecuteRows(sql, params, values, rows, counts);
        return;
    }
    counts.clear();
    // `values` holds the rows one after another, `width` values each: row r's value for params[p]
    // is values[r * width + p].
    CheckRowValues(sql, params, values, rows);
    const size_t width = params.size();
    const TSqliteStatementCache::TLease stmt = LeaseStatement(entry, 0, sql);
    // Which value of a row each marker takes, found once for all rows.
    const std::vector<String>& names = stmt.ParamNames();
    std::vector<size_t> places(names.size());
    bool inOrder = stmt.ParamNamesDistinct();
    for (size_t i = 0; i < names.size(); ++i)
        places[i] = size_t(ParamOf(names, i, params, inOrder, sql) - params.begin());
    bool onlyNumbers = true;
    counts.reserve(rows);
    for (size_t row = 0; row < rows; ++row) {
        const Variant* rowValues = values.data() + row * width;
        for (size_t i = 0; i < places.size(); ++i)
            BindValue(stmt.Handle(), int(i + 1), rowValues[places[i]], params[places[i]].Name,
                      onlyNumbers, sql);
        const int64_t count = StepToEnd(stmt.Handle(), steps[0], sql, -1);
        counts.push_back(count);
        // The bindings stay; every row binds every marker again.
        sqlite3_reset(stmt.Handle());
        // The run stops at the first row that changed nothing: with 5 rows and the third changing
        // none, counts is {1, 1, 0}.
        if (count == 0)
            break;
    }
    // BindValue's flag: when only numbers and NULLs were bound, the lease skips clearing the
    // bindings on release.
    if (onlyNumbers)
        stmt.OnlyNumbersBound();
    FLastError = 0;
}

// Runs every step but the last through RunStep; the last one decides the cursor.
std::unique_ptr<TDbCursor> TSqliteDbClient::OpenQuery(StringView sql,
                                                      const TDbStatementParams& params) {
    CheckUsable(u"OpenQuery", sql);
    const TSqliteStatementCache::TEntryPtr entry = FStatements.Find(sql);
    const TSqliteProgram& program = TSqliteStatementCache::Program(*entry);
    int64_t rows = -1;
    const size_t count = program.Steps.size();
    for (size_t i = 0; i + 1 < count; ++i)
        RunStep(entry, i, params, sql, rows);
    if (count > 0 && program.Steps.back().Kind == TSqliteStepKind::ProcedureCall) {
        // The batch selects the procedure's output: one row of one column.
        TDbResult result{{{u"", TDbDataType::Integer}},
                         {{CallFromBatch(program.Steps.back(), params, sql)}}};
        FLastError = 0;
        return std::make_unique<dbdriver::TResultCursor>(*this, std::move(result));
    }
    if (count == 0 || program.Steps.back().Kind != TSqliteStepKind::Sql ||
        (program.Steps.back().OnlyInTransaction && TranCount() == 0)) {
        // A last step that is no statement, or is skipped, runs the general way and yields a
        // cursor without a statement.
        if (count > 0)
            RunStep(entry, count - 1, params, sql, rows);
        FLastError = 0;
        return dbdriver::NewSqliteCursor(*this, TSqliteStatementCache::TLease(), false,
                                         String(sql));
    }
    TSqliteStatementCache::TLease stmt = LeaseStatement(entry, count - 1, sql);
    BindParams(stmt, params, sql);
    // The first step runs here so that an error is raised now and the cursor knows whether a first
    // row exists; the lease then moves into the cursor and stays lent for its life.
    const int rc = sqlite3_step(stmt.Handle());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        Fail(sqlite3_extended_errcode(FDb), u"The statement failed", sql);
    // The change count is booked now, but AfterStatement runs only if this first step already
    // finished the statement.
    if (program.Steps.back().CountsRows) {
        FLastRowCount = sqlite3_changes64(FDb);
        if (rc == SQLITE_DONE)
            AfterStatement(program.Steps.back(), FLastRowCount);
    }
    FLastError = 0;
    return dbdriver::NewSqliteCursor(*this, std::move(stmt), rc == SQLITE_ROW, String(sql));
}

// Any failure of prepare, bind or step answers false rather than raising; SQLITE_TRANSIENT makes
// SQLite copy the name.
bool TSqliteDbClient::HasIdentityColumn(const String& table) {
    // The identity of the hotel schema is the rowid alias: the one key
    // column declared INTEGER.
    int rc = SQLITE_OK;
    const TSqliteStatementCache::TLease stmt =
        FStatements.Internal(FDb,
                             u"SELECT COALESCE(SUM(pk > 0), 0), COALESCE(SUM(pk = 1 AND "
                             u"upper(type) = 'INTEGER'), 0) FROM pragma_table_info(?1)",
                             rc);
    if (rc != SQLITE_OK ||
        sqlite3_bind_text16(stmt.Handle(), 1, table.data(), int(table.size() * sizeof(Char)),
                            SQLITE_TRANSIENT) != SQLITE_OK ||
        sqlite3_step(stmt.Handle()) != SQLITE_ROW)
        return false;
    // True only for exactly one key column and that column declared INTEGER: a two-column key
    // gives 2 in the first column and false.
    return sqlite3_column_int(stmt.Handle(), 0) == 1 && sqlite3_column_int(stmt.Handle(), 1) == 1;
}

void TSqliteDbClient::AfterStatement(const TSqliteStep& step, int64_t rows) {
    // @@IDENTITY: the identity an insert made, NULL after an insert into a
    // table without one; other statements leave it alone.
    if (!step.InsertTable.empty()) {
        // Only steps of an insert touch the identity, and only an insert that added rows to a
        // table with an identity sets it.
        if (rows > 0 && HasIdentityColumn(step.InsertTable))
            FIdentity = sqlite3_last_insert_rowid(FDb);
        else
            FIdentity.reset();
    }
    if (step.ChangesSchema)
        InstallDateTimeTriggers();
}

} // namespace tesvora
