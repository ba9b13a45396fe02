// The ODBC connection and its cursor, shared by the driver's files: the
// connection, transactions and error classification (OdbcDbClient.cpp),
// statement execution (OdbcStatements.cpp) and result reading
// (OdbcCursor.cpp). Internal to the ODBC driver: it includes the ODBC
// headers, which nothing else of the framework sees.
#pragma once

#include <memory>
#include <vector>

#include "db/driver/OdbcDbClient.h"
#include "db/driver/OdbcPostgres.h"
#include "db/driver/OdbcRowBlock.h"
#include "db/driver/OdbcSupport.h"
#include "db/driver/PostgresTranslator.h"

namespace tesvora::odbc {

// How a column is read.
enum class TRead { Text, Int, Int64, Bit, Double, Decimal, Date, Time, Stamp, Binary };

struct TColumnInfo {
    TDbColumn Column;
    TRead Read = TRead::Text;
};

// ---------------------------------------------------------------------------
// The cursor and the connection

class TOdbcDbClient;

class TOdbcCursor final : public TDbCursor {
public:
    TOdbcCursor(TOdbcDbClient& owner, TStatement statement, std::vector<TColumnInfo> columns);
    ~TOdbcCursor() override { CloseFromDestructor(); }
    [[nodiscard]] const std::vector<TDbColumn>& Columns() const override { return FColumns; }

protected:
    bool DoFetch(TDbRow& row) override;
    void DoClose() noexcept override { FStatement.Handle.Reset(); }

private:
    Variant ReadValue(SQLUSMALLINT index, const TColumnInfo& info);
    bool GetData(SQLUSMALLINT index, SQLSMALLINT cType, void* buffer, SQLLEN size, SQLLEN* ind);
    Variant ReadText(SQLUSMALLINT index);
    Variant ReadBinary(SQLUSMALLINT index);
    template <class TUnit, class TOut>
    bool ReadPieces(SQLUSMALLINT index, SQLSMALLINT cType, TOut& out);
    void StartBlocks();
    bool FetchFromBlock(TDbRow& row);

    TOdbcDbClient& FOwner;
    TStatement FStatement;
    odbc::TRowBlock FBlock;
    bool FBlocked = false;
    std::vector<TColumnInfo> FInfo;
    std::vector<TDbColumn> FColumns;
};

class TOdbcDbClient final : public TDbClientConnection {
public:
    TOdbcDbClient() {
        FEnv = THandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, SQL_HANDLE_ENV);
        SQLSetEnvAttr(FEnv.Get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                      0);
    }
    ~TOdbcDbClient() override { Close(); }

    [[nodiscard]] String DriverName() const override { return u"odbc"; }
    [[nodiscard]] bool Connected() const override { return FConnected; }
    [[nodiscard]] bool IsBroken() const override { return FConnected && FBroken; }
    [[nodiscard]] bool InTransaction() const override { return FInTransaction; }
    [[nodiscard]] SQLHDBC Dbc() const { return FDbc.Get(); }

    void Open(const TDbParams& params) override;
    void Close() noexcept override;
    int64_t Execute(StringView sql, const TDbStatementParams& params) override;
    void ExecuteRows(StringView sql, const TDbStatementParams& params,
                     const std::vector<Variant>& values, size_t rows,
                     std::vector<int64_t>& counts) override;
    std::unique_ptr<TDbCursor> OpenQuery(StringView sql, const TDbStatementParams& params) override;
    void BeginTransaction() override;
    void Commit() override;
    void Rollback() override;
    void ExecProc(StringView procName, TDbProcParams& params) override;

    // Raises the error of a failed call on `handle`, marking the connection
    // broken when the diagnostics or the driver say so.
    [[noreturn]] void Fail(const THandle& handle, StringView context, StringView sql);

private:
    void CheckUsable(StringView context, StringView sql) const;
    TStatement Run(StringView sql, const TDbStatementParams& params);
    void ExecText(StringView sql, StringView context);
    // @@TRANCOUNT of the session, or -1 when it cannot be read. Never raises.
    [[nodiscard]] int ServerTranCount() const noexcept;
    [[nodiscard]] StringView RollbackText() const;
    // After a failed COMMIT: roll back what may still be open, or give the
    // connection up when that cannot be made sure.
    void EndFailedCommit() noexcept;
    [[nodiscard]] bool DriverSaysDead() const;
    void SetUpSession();
    [[nodiscard]] String Scrub(String text) const;
    // T-SQL on a PostgreSQL server: the translated steps.
    int64_t ExecutePostgres(StringView sql, const TDbStatementParams& params);
    std::unique_ptr<TDbCursor> OpenPostgresQuery(StringView sql, const TDbStatementParams& params);
    // One translated statement step; its statement, open on its results.
    TStatement RunPgStep(const TPgStep& step, const TDbStatementParams& params);
    void RunPgControl(const TPgStep& step);
    std::unique_ptr<TDbCursor> CursorOf(TStatement st, StringView sql);
    [[nodiscard]] Variant PgIdentity();
    void LoadPgSchemaNames();
    bool ExecuteRowsAsArray(StringView sql, const TDbStatementParams& params,
                            const std::vector<Variant>& values, size_t rows,
                            std::vector<int64_t>& counts);

    THandle FEnv;
    THandle FDbc;
    bool FConnected = false;
    bool FBroken = false;
    bool FInTransaction = false;
    bool FSqlServer = false;
    bool FPostgres = false; // T-SQL translated for a PostgreSQL server
    odbc::TPgSession FPg;
    SQLULEN FQueryTimeout = 0;
    String FPassword;
};

} // namespace tesvora::odbc
