// Statement execution of the ODBC driver: ":Name" parameters bound as ODBC
// markers, the results of a batch walked to the end, and T-SQL on a
// PostgreSQL server run as its translated steps, with runs of one statement
// sent as parameter arrays.
#include <algorithm>

#include "db/driver/ClientText.h"
#include "db/driver/OdbcConnection.h"
#include "db/driver/OdbcParamArrays.h"
#include "db/driver/SqlTokenizer.h"

namespace tesvora::odbc {

using dbdriver::SameText;
using dbdriver::StartsWithText;

// Each marker is bound in ParamNames order to the first parameter whose name matches
// case-insensitively, so a name used twice is bound twice. A missing name throws before anything
// runs.
TStatement TOdbcDbClient::Run(StringView sql, const TDbStatementParams& params) {
    TOdbcStatement statement = ToOdbcStatement(sql);
    TStatement st;
    st.Handle = THandle(SQL_HANDLE_STMT, FDbc.Get(), SQL_HANDLE_DBC);
    // A timeout of 0 or less leaves the driver's default in place.
    if (FQueryTimeout > 0)
        SQLSetStmtAttr(st.Handle.Get(), SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(FQueryTimeout), 0);
    for (size_t i = 0; i < statement.ParamNames.size(); ++i) {
        const String& name = statement.ParamNames[i];
        const auto param =
            std::find_if(params.begin(), params.end(),
                         [&](const TDbStatementParam& p) { return SameText(p.Name, name); });
        if (param == params.end())
            throw EDbClientError(TDbErrorKind::Usage,
                                 u"The statement's parameter ':" + name + u"' has no value", {},
                                 String(sql));
        st.Bound.push_back(BindValue(*param));
        TBound& b = *st.Bound.back();
        if (!Ok(SQLBindParameter(st.Handle.Get(), SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, b.CType,
                                 b.SqlType, b.Size, b.Digits, b.Pointer, b.BufferLength,
                                 &b.Indicator)))
            Fail(st.Handle, u"Cannot bind the parameter :" + name, sql);
    }
    // SQL_NO_DATA is accepted because a searched update or delete that touches no rows reports it.
    st.Result =
        SQLExecDirectW(st.Handle.Get(), Wide(statement.Sql), SQLINTEGER(statement.Sql.size()));
    if (!Ok(st.Result) && st.Result != SQL_NO_DATA)
        Fail(st.Handle, u"The statement failed", sql);
    return st;
}

int64_t TOdbcDbClient::Execute(StringView sql, const TDbStatementParams& params) {
    CheckUsable(u"Execute", sql);
    if (FPostgres)
        return ExecutePostgres(sql, params);
    TStatement st = Run(sql, params);
    // The count starts at 0 when there is no data and at -1 (unknown) otherwise. Each later result
    // with a non-negative count replaces it, so the batch returns the last known count.
    int64_t rows = st.Result == SQL_NO_DATA ? 0 : -1;
    SQLRETURN rc = st.Result;
    // Every result of a batch is walked: an error of a later statement of
    // the batch shows only here.
    for (;;) {
        if (rc != SQL_NO_DATA) {
            SQLLEN count = -1;
            if (Ok(SQLRowCount(st.Handle.Get(), &count)) && count >= 0)
                rows = count;
        }
        rc = SQLMoreResults(st.Handle.Get());
        if (rc == SQL_NO_DATA)
            break;
        if (!Ok(rc))
            Fail(st.Handle, u"The statement failed", sql);
    }
    return rows;
}

std::unique_ptr<TDbCursor> TOdbcDbClient::OpenQuery(StringView sql,
                                                    const TDbStatementParams& params) {
    CheckUsable(u"OpenQuery", sql);
    if (FPostgres)
        return OpenPostgresQuery(sql, params);
    return CursorOf(Run(sql, params), sql);
}

// Runs parameterless text on its own handle, which is freed when the function returns.
void TOdbcDbClient::ExecText(StringView sql, StringView context) {
    TStatement st;
    st.Handle = THandle(SQL_HANDLE_STMT, FDbc.Get(), SQL_HANDLE_DBC);
    String text(sql);
    const SQLRETURN rc = SQLExecDirectW(st.Handle.Get(), Wide(text), SQLINTEGER(text.size()));
    if (!Ok(rc) && rc != SQL_NO_DATA)
        Fail(st.Handle, context, sql);
}
// ---------------------------------------------------------------------------
// T-SQL on a PostgreSQL server

void TOdbcDbClient::RunPgControl(const TPgStep& step) {
    FPg.RunControl(step,
                   [this](StringView text) { ExecText(text, u"The transaction step failed"); });
    // The transaction flag follows the session's nesting count after each control step.
    FInTransaction = FPg.TranCount > 0;
}

TStatement TOdbcDbClient::RunPgStep(const TPgStep& step, const TDbStatementParams& params) {
    const TOdbcStatement names = ToOdbcStatement(step.Text);
    // ToOdbcStatement is used here only for the parameter names. WithSessionValues completes the
    // caller's parameters for them and receives PgIdentity as a callback.
    TStatement st = Run(step.Text, FPg.WithSessionValues(names.ParamNames, params,
                                                         [this] { return PgIdentity(); }));
    SQLLEN count = -1;
    // The row count is read only for steps that count rows; otherwise Succeeded receives 0.
    if (step.CountsRows && st.Result != SQL_NO_DATA)
        SQLRowCount(st.Handle.Get(), &count);
    FPg.Succeeded(step, step.CountsRows ? int64_t(count) : 0);
    return st;
}

Variant TOdbcDbClient::PgIdentity() {
    // Runs the identity query with the session's IdentityTable as :t. The result is the first
    // column of the first row, or Null when no row comes back.
    TStatement st = Run(odbc::TPgSession::IdentityQuery(), {{u"t", Variant(FPg.IdentityTable)}});
    const std::unique_ptr<TDbCursor> cursor =
        CursorOf(std::move(st), odbc::TPgSession::IdentityQuery());
    TDbRow row;
    return cursor->Fetch(row) && !row.empty() ? row[0] : Variant::Null();
}

void TOdbcDbClient::LoadPgSchemaNames() {
    const std::unique_ptr<TDbCursor> cursor =
        CursorOf(Run(odbc::TPgSession::SchemaNamesQuery(), {}), {});
    TDbRow row;
    // Maps the first column to the second; rows that are not two columns wide, or whose second
    // column is null, are skipped, and a repeated key keeps its last value.
    while (cursor->Fetch(row))
        if (row.size() == 2 && !row[1].IsNull())
            FPg.SchemaNames[row[0].AsString()] = row[1].AsString();
}

void TOdbcDbClient::ExecuteRows(StringView sql, const TDbStatementParams& params,
                                const std::vector<Variant>& values, size_t rows,
                                std::vector<int64_t>& counts) {
    // Parameter arrays inside a transaction on PostgreSQL, where a save
    // point undoes them when their outcome is not one row per run.
    if (FPostgres && FInTransaction && rows > 1 && !FBroken &&
        ExecuteRowsAsArray(sql, params, values, rows, counts))
        return;
    TDbClientConnection::ExecuteRows(sql, params, values, rows, counts);
}

bool TOdbcDbClient::ExecuteRowsAsArray(StringView sql, const TDbStatementParams& params,
                                       const std::vector<Variant>& values, size_t rows,
                                       std::vector<int64_t>& counts) {
    CheckUsable(u"ExecuteRows", sql);
    CheckRowValues(sql, params, values, rows);
    const TPgProgram program = TranslateTSqlForPostgres(sql);
    // Only a translation into a single counted SQL step qualifies; anything else returns false
    // before the database is touched.
    if (program.Steps.size() != 1 || program.Steps[0].Kind != TPgStepKind::Sql ||
        !program.Steps[0].CountsRows)
        return false;
    TOdbcStatement statement = ToOdbcStatement(program.Steps[0].Text);
    for (const String& name : statement.ParamNames)
        if (StartsWithText(name, u"tesvora_"))
            return false; // a session value changes from row to row
    odbc::TParamArrays arrays;
    // A failed Build also returns false with nothing run.
    if (!arrays.Build(statement.ParamNames, params, values, rows))
        return false;
    // The runs either each change one row, or they are undone and run one
    // by one, which gives each run's own count and stops where the rows do.
    ExecText(u"SAVEPOINT tesvora_rows", u"Cannot set the save point of a run of rows");
    int64_t total = -1;
    {
        TStatement st;
        st.Handle = THandle(SQL_HANDLE_STMT, FDbc.Get(), SQL_HANDLE_DBC);
        if (arrays.Bind(st.Handle.Get())) {
            SQLRETURN rc = SQLExecDirectW(st.Handle.Get(), Wide(statement.Sql),
                                          SQLINTEGER(statement.Sql.size()));
            // Sums the count of each result. A failed or negative count makes the total -1, so the
            // rows are run again one by one.
            for (total = Ok(rc) ? 0 : -1; Ok(rc); rc = SQLMoreResults(st.Handle.Get())) {
                SQLLEN count = 0;
                if (!Ok(SQLRowCount(st.Handle.Get(), &count)) || count < 0) {
                    total = -1;
                    break;
                }
                total += count;
            }
            // The loop ended on an error rather than at the end of the results.
            if (rc != SQL_NO_DATA)
                total = -1;
        }
    }
    // For 3 rows, run counts of 1, 1 and 1 give 3, and each row's count is recorded as 1.
    if (total == int64_t(rows)) {
        ExecText(u"RELEASE SAVEPOINT tesvora_rows", u"Cannot release the save point");
        counts.assign(rows, 1);
        FPg.Succeeded(program.Steps[0], 1);
        return true;
    }
    // Rolls back to the save point and then releases it, so no save point is left behind.
    // Returning false makes ExecuteRows run the rows individually.
    ExecText(u"ROLLBACK TO SAVEPOINT tesvora_rows", u"Cannot undo a run of rows");
    ExecText(u"RELEASE SAVEPOINT tesvora_rows", u"Cannot release the save point");
    return false;
}

int64_t TOdbcDbClient::ExecutePostgres(StringView sql, const TDbStatementParams& params) {
    const TPgProgram program = TranslateTSqlForPostgres(sql);
    int64_t rows = -1;
    // Control steps go through RunPgControl. The result is FPg.RowCount after the last step that
    // counts rows, or -1 when no step counts rows.
    for (const TPgStep& step : program.Steps) {
        if (step.Kind != TPgStepKind::Sql) {
            RunPgControl(step);
            continue;
        }
        // The step's handle is freed at the end of each iteration.
        TStatement st = RunPgStep(step, params);
        if (step.CountsRows)
            rows = FPg.RowCount;
    }
    return rows;
}

std::unique_ptr<TDbCursor> TOdbcDbClient::OpenPostgresQuery(StringView sql,
                                                            const TDbStatementParams& params) {
    const TPgProgram program = TranslateTSqlForPostgres(sql);
    // The last step must be SQL because its statement becomes the cursor.
    if (program.Steps.empty() || program.Steps.back().Kind != TPgStepKind::Sql)
        throw EDbClientError(TDbErrorKind::Usage, u"OpenQuery: the statement returns no rows", {},
                             String(sql));
    // Every step before the last is run to completion, and its statement is freed at once.
    for (size_t i = 0; i + 1 < program.Steps.size(); ++i) {
        if (program.Steps[i].Kind != TPgStepKind::Sql)
            RunPgControl(program.Steps[i]);
        else
            (void)RunPgStep(program.Steps[i], params);
    }
    TStatement st = RunPgStep(program.Steps.back(), params);
    FPg.SpellingsOf(sql);
    // The cursor takes ownership of the final statement, including its bound parameters.
    return CursorOf(std::move(st), sql);
}
} // namespace tesvora::odbc
