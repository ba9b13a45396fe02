// The ODBC driver on a PostgreSQL server against hand-written ODBC loops on
// the same server, in the same run:
//   reading the day's postings (20,000 rows) through the driver's T-SQL
//   path against a hand-written block-fetch loop over the same query;
//   an apply of 10,000 changed rows (ExecuteRows of one UPDATE in a
//   transaction) against a hand-written array-bound loop of the same
//   statement.
// The server is the one scripts/odbc-setup.sh starts (build/odbc-test.env,
// or $TESVORA_ODBC_ENV); without it the program says so and exits 0.
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "OdbcTestEnv.h"
#include "RatioReporter.h"
#include "db/driver/DbClient.h"
#include "util/Currency.h"
#include "util/DateTime.h"

namespace {

using namespace tesvora;

// The seed inserts kDayRows * 2 rows and dates them by g / 20001, so g = 1..20000 lands on
// 2014-11-05 and g = 20001..40000 on the next day; both read benchmarks must then see exactly this
// many rows.
constexpr int kDayRows = 20000;
// The apply touches PostingNumber 1..kApplyRows, all of which exist because the seed holds twice
// kDayRows rows.
constexpr int kApplyRows = 10000;

// Set by main before any benchmark is registered; an empty item list means no server was found.
TDbParams GParams;
// Includes the process id and is set in main before the first DaySql call, because DaySql keeps
// the text it builds on its first call.
String GTable;
std::string GConnectionString; // for the hand-written loops

// The T-SQL form, with a named parameter and a table hint, goes through the driver; it is built
// once and cached, so GTable has to be final before the first read.
const String& DaySql() {
    static const String sql = u"SELECT PostingNumber, PostingDate, AccountNumber, PostingText, "
                              u"Amount, Vat FROM dbo." +
                              GTable +
                              u" WITH (NOLOCK) WHERE PostingDate = :Day ORDER BY "
                              u"PostingNumber";
    return sql;
}
// The same columns, filter and order as DaySql, but with a positional marker, so the hand loop
// reads exactly the driver's rows.
std::string HandDaySql() {
    return "SELECT PostingNumber, PostingDate, AccountNumber, PostingText, Amount, Vat FROM dbo." +
           ToUtf8(GTable) + " WHERE PostingDate = ? ORDER BY PostingNumber";
}
// Marker order Amount, PostingText, PostingNumber must match HandApply's parameter numbers 1, 2
// and 3.
std::string ApplySql() {
    return "UPDATE dbo." + ToUtf8(GTable) +
           " SET Amount = ?, PostingText = ? WHERE PostingNumber = ?";
}

// --- the driver -----------------------------------------------------------------

void DriverReadDay(benchmark::State& state) {
    // Connecting happens once, outside the timed loop; each iteration times only opening the
    // cursor and fetching every row.
    auto db = OpenDbClient(GParams);
    const TDbStatementParams params{
        {u"Day", Variant::FromDateTime(EncodeDate(2014, 11, 5)), TDbDataType::Date}};
    for (auto _ : state) {
        auto cursor = db->OpenQuery(DaySql(), params);
        TDbRow row;
        int rows = 0;
        // Rows are only counted, so the timing covers the driver's fetch and conversion of each
        // row.
        while (cursor->Fetch(row))
            ++rows;
        if (rows != kDayRows)
            state.SkipWithError("wrong row count");
    }
}

void DriverApply(benchmark::State& state) {
    auto db = OpenDbClient(GParams);
    // Only names and types here; the values come row by row from the flat list below.
    const TDbStatementParams params{{u"Amount", {}, TDbDataType::Currency},
                                    {u"PostingText", {}, TDbDataType::String},
                                    {u"PostingNumber", {}, TDbDataType::Integer}};
    const String sql = u"UPDATE dbo." + GTable +
                       u" WITH (ROWLOCK) SET Amount = :Amount, PostingText = :PostingText "
                       u"WHERE PostingNumber = :PostingNumber";
    // Three values per row in the order of params, so row i occupies indices 3(i-1) to 3(i-1)+2;
    // row 7 gets 7.25 and "changed 7", and the list has 30,000 entries.
    std::vector<Variant> values;
    for (int i = 1; i <= kApplyRows; ++i) {
        values.push_back(Variant(Currency::Parse(std::to_string(i) + ".25")));
        values.push_back(Variant(String(u"changed ") + FromUtf8(std::to_string(i))));
        values.push_back(Variant(int32_t(i)));
    }
    std::vector<int64_t> counts;
    for (auto _ : state) {
        // Rolling back every pass leaves the table unchanged, so each iteration applies the same
        // 10,000 changes; the rollback is timed, as it is on the hand side.
        db->BeginTransaction();
        counts.clear();
        db->ExecuteRows(sql, params, values, kApplyRows, counts);
        db->Rollback();
        // Only the number of entries is checked, not the counts inside them.
        if (counts.size() != size_t(kApplyRows))
            state.SkipWithError("not every row applied");
    }
}

// --- by hand ----------------------------------------------------------------------

struct THandConnection {
    SQLHENV Env = SQL_NULL_HANDLE;
    SQLHDBC Dbc = SQL_NULL_HANDLE;
    THandConnection() {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &Env);
        // ODBC requires the version attribute on the environment before a connection handle can be
        // allocated from it.
        SQLSetEnvAttr(Env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, Env, &Dbc);
        SQLCHAR out[1024];
        SQLSMALLINT length = 0;
        // The completed connection string returned in out is not used.
        SQLDriverConnectA(Dbc, nullptr, (SQLCHAR*)GConnectionString.c_str(), SQL_NTS, out,
                          sizeof out, &length, SQL_DRIVER_NOPROMPT);
        // Sets the session's search path so that the dbo schema is found first.
        std::string path = "SET search_path TO dbo, public";
        SQLHSTMT st = SQL_NULL_HANDLE;
        SQLAllocHandle(SQL_HANDLE_STMT, Dbc, &st);
        SQLExecDirectA(st, (SQLCHAR*)path.c_str(), SQL_NTS);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
    }
    ~THandConnection() {
        SQLDisconnect(Dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, Dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, Env);
    }
};

void HandReadDay(benchmark::State& state) {
    THandConnection c;
    const std::string sql = HandDaySql();
    // With 256 rows per fetch, 20,000 rows come back as 78 full blocks plus one block of 32.
    constexpr SQLULEN kBlock = 256;
    for (auto _ : state) {
        SQLHSTMT st = SQL_NULL_HANDLE;
        SQLAllocHandle(SQL_HANDLE_STMT, c.Dbc, &st);
        // The fields are year, month and day, matching the seeded date.
        SQL_DATE_STRUCT day{2014, 11, 5};
        SQLLEN dayInd = 0;
        SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &day, 0,
                         &dayInd);
        SQLULEN fetched = 0;
        // Column-wise binding gives each column its own array of kBlock values, and fetched
        // receives the number of rows in the last block.
        SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE, SQL_BIND_BY_COLUMN, 0);
        SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kBlock), 0);
        SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        std::vector<SQLINTEGER> number(kBlock), account(kBlock);
        std::vector<SQL_DATE_STRUCT> date(kBlock);
        // 51 wide characters per text leave room for the 50 of VARCHAR(50) plus a terminator; the
        // NUMERIC columns are read as text into 64 characters.
        std::vector<SQLWCHAR> text(kBlock * 51), amount(kBlock * 64), vat(kBlock * 64);
        // One indicator array holds all six columns, with column c (counted from 0) using the
        // slice that starts at c * kBlock.
        std::vector<SQLLEN> ind(kBlock * 6);
        SQLExecDirectA(st, (SQLCHAR*)sql.c_str(), SQL_NTS);
        SQLBindCol(st, 1, SQL_C_SLONG, number.data(), 0, &ind[0]);
        SQLBindCol(st, 2, SQL_C_TYPE_DATE, date.data(), 0, &ind[kBlock]);
        SQLBindCol(st, 3, SQL_C_SLONG, account.data(), 0, &ind[2 * kBlock]);
        SQLBindCol(st, 4, SQL_C_WCHAR, text.data(), 51 * sizeof(SQLWCHAR), &ind[3 * kBlock]);
        SQLBindCol(st, 5, SQL_C_WCHAR, amount.data(), 64 * sizeof(SQLWCHAR), &ind[4 * kBlock]);
        SQLBindCol(st, 6, SQL_C_WCHAR, vat.data(), 64 * sizeof(SQLWCHAR), &ind[5 * kBlock]);
        SQLULEN rows = 0;
        // Each successful fetch fills up to kBlock rows, and the loop ends at SQL_NO_DATA.
        while (SQL_SUCCEEDED(SQLFetch(st)))
            rows += fetched;
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        if (rows != SQLULEN(kDayRows))
            state.SkipWithError("wrong row count");
    }
}

void HandApply(benchmark::State& state) {
    THandConnection c;
    const std::string sql = ApplySql();
    // Column-wise parameter arrays with fixed strides of 32 and 51 wide characters per row, filled
    // once outside the timed loop.
    std::vector<SQLWCHAR> amount(size_t(kApplyRows) * 32), text(size_t(kApplyRows) * 51);
    std::vector<SQLINTEGER> number(kApplyRows);
    std::vector<SQLLEN> amountInd(kApplyRows), textInd(kApplyRows), numberInd(kApplyRows, 0);
    for (int i = 0; i < kApplyRows; ++i) {
        const std::string a = std::to_string(i + 1) + ".25";
        const std::string t = "changed " + std::to_string(i + 1);
        for (size_t k = 0; k < a.size(); ++k)
            amount[size_t(i) * 32 + k] = SQLWCHAR(a[k]);
        for (size_t k = 0; k < t.size(); ++k)
            text[size_t(i) * 51 + k] = SQLWCHAR(t[k]);
        // Indicators carry byte lengths, so no terminator is needed; "7.25" gives 4 *
        // sizeof(SQLWCHAR).
        amountInd[size_t(i)] = SQLLEN(a.size() * sizeof(SQLWCHAR));
        textInd[size_t(i)] = SQLLEN(t.size() * sizeof(SQLWCHAR));
        number[size_t(i)] = i + 1;
    }
    std::vector<SQLUSMALLINT> status(kApplyRows);
    SQLULEN processed = 0;
    for (auto _ : state) {
        // With autocommit off, all 10,000 parameter sets run in one transaction, which is rolled
        // back and autocommit restored before the next pass.
        SQLSetConnectAttr(c.Dbc, SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF, 0);
        SQLHSTMT st = SQL_NULL_HANDLE;
        SQLAllocHandle(SQL_HANDLE_STMT, c.Dbc, &st);
        SQLSetStmtAttr(st, SQL_ATTR_PARAM_BIND_TYPE, SQL_PARAM_BIND_BY_COLUMN, 0);
        // One execute sends every row, and processed reports how many parameter sets the driver
        // handled.
        SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE,
                       reinterpret_cast<SQLPOINTER>(SQLULEN(kApplyRows)), 0);
        SQLSetStmtAttr(st, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0);
        SQLSetStmtAttr(st, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
        // The amount is sent as text into DECIMAL(19,4), just as the driver side passes a
        // Currency.
        SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_DECIMAL, 19, 4, amount.data(),
                         32 * sizeof(SQLWCHAR), amountInd.data());
        SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 50, 0, text.data(),
                         51 * sizeof(SQLWCHAR), textInd.data());
        SQLBindParameter(st, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, number.data(), 0,
                         numberInd.data());
        // The return code is kept because the statement handle is freed before the check.
        const SQLRETURN rc = SQLExecDirectA(st, (SQLCHAR*)sql.c_str(), SQL_NTS);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        SQLEndTran(SQL_HANDLE_DBC, c.Dbc, SQL_ROLLBACK);
        SQLSetConnectAttr(c.Dbc, SQL_ATTR_AUTOCOMMIT,
                          reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        if (!SQL_SUCCEEDED(rc) || processed != SQLULEN(kApplyRows))
            state.SkipWithError("the array-bound update failed");
    }
}

} // namespace

// Passing 0 to setenv keeps a TESVORA_SOURCE_DIR already set in the environment.
int main(int argc, char** argv) {
    // The test programs' reader finds the env file through the source tree.
    ::setenv("TESVORA_SOURCE_DIR", TESVORA_SOURCE_DIR, 0);
    using testing::OdbcTestSetting;
    GParams = testing::PostgresTSqlParams();
    if (GParams.Items().empty()) {
        std::cout << "dbdriver_pg_server: skipped, no PostgreSQL server "
                     "(scripts/odbc-setup.sh could not start one)\n";
        return 0;
    }
    GConnectionString = "DRIVER={" + OdbcTestSetting("TESVORA_ODBC_PG_DRIVER") +
                        "};SERVER=" + OdbcTestSetting("TESVORA_PG_HOST") +
                        ";PORT=" + OdbcTestSetting("TESVORA_PG_PORT") +
                        ";DATABASE=" + OdbcTestSetting("TESVORA_PG_DATABASE") +
                        ";UID=" + OdbcTestSetting("TESVORA_PG_USER") + ";PWD={" +
                        OdbcTestSetting("TESVORA_PG_PASSWORD") + "};";
    // A per-process table name keeps two simultaneous runs on the same server apart.
    GTable = u"benchpostings" + FromUtf8(std::to_string(::getpid()));
    TDbParams native = GParams;
    // The admin connection uses the native dialect for PostgreSQL-only statements such as
    // generate_series and CREATE SCHEMA IF NOT EXISTS.
    native.Set(u"SqlDialect", u"native");
    auto admin = OpenDbClient(native);
    admin->Execute(u"CREATE SCHEMA IF NOT EXISTS dbo");
    admin->Execute(u"CREATE TABLE dbo." + GTable +
                   u" (PostingNumber INTEGER PRIMARY KEY, PostingDate DATE NOT NULL, "
                   u"AccountNumber INTEGER, PostingText VARCHAR(50), Amount NUMERIC(19,4), "
                   u"Vat NUMERIC(19,4))");
    admin->Execute(u"INSERT INTO dbo." + GTable +
                   u" SELECT g, DATE '2014-11-05' + (g / 20001), 3000 + g % 50, 'Posting ' || g, "
                   u"g * 1.25, g * 0.25 FROM generate_series(1, " +
                   FromUtf8(std::to_string(kDayRows * 2)) + u") AS g");
    // ANALYZE refreshes the planner's statistics on the freshly filled table before anything is
    // timed.
    admin->Execute(u"ANALYZE dbo." + GTable);

    // With aggregates only, the reporter receives just the aggregates, so PrintRatio compares
    // medians; the names it looks up carry the "/repeats:N" suffix the library adds to repeated
    // runs.
    benchmark::RegisterBenchmark("PgReadDay/driver", DriverReadDay)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("PgReadDay/hand_block_fetch", HandReadDay)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("PgApply10000/driver", DriverApply)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("PgApply10000/hand_array_bound", HandApply)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
    benchmark::Initialize(&argc, argv);
    tesvora::bench::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The table can be dropped before printing, because the reporter already holds the times.
    admin->Execute(u"DROP TABLE dbo." + GTable);
    reporter.PrintRatio("PostgreSQL, reading the day's postings vs a hand-written block fetch",
                        "PgReadDay/driver/repeats:5", "PgReadDay/hand_block_fetch/repeats:5",
                        "<= 1.5x");
    reporter.PrintRatio(
        "PostgreSQL, applying 10,000 changed rows vs a hand-written array-bound loop",
        "PgApply10000/driver/repeats:3", "PgApply10000/hand_array_bound/repeats:3", "<= 1.5x");
    benchmark::Shutdown();
    return 0;
}
