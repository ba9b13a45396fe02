#include "db/driver/OdbcDbClient.h"

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "db/driver/ClientText.h"
#include "db/driver/OdbcParamArrays.h"
#include "db/driver/OdbcPostgres.h"
#include "db/driver/OdbcRowBlock.h"
#include "db/driver/OdbcSupport.h"
#include "db/driver/SqlTokenizer.h"
#include "util/DateTime.h"

namespace tesvora {

using dbdriver::SameText;
using dbdriver::StartsWithText;
using dbdriver::TSqlTokenKind;

static_assert(sizeof(SQLWCHAR) == sizeof(Char), "ODBC wide characters must be UTF-16 code units");

// ---------------------------------------------------------------------------
// Connection strings and statements

String OdbcConnectionAttribute(StringView keyword, StringView value) {
    for (Char c : keyword)
        if (c == u'=' || c == u';' || c == u'{' || c == u'}' || c < 0x20)
            throw EDbClientError(
                TDbErrorKind::Usage,
                u"The ODBC keyword '" + String(keyword) +
                    u"' contains a character that connection strings do not allow");
    if (keyword.empty() || keyword.front() == u' ' || keyword.back() == u' ')
        throw EDbClientError(TDbErrorKind::Usage, u"The ODBC keyword '" + String(keyword) +
                                                      u"' is empty or has surrounding blanks");
    // Braces protect everything the grammar would read as structure; a
    // closing brace inside is written twice.
    bool brace = !value.empty() && (value.front() == u' ' || value.back() == u' ');
    for (Char c : value)
        if (c == u';' || c == u'{' || c == u'}' || c == u'=')
            brace = true;
    if (!brace)
        return String(keyword) + u'=' + String(value);
    String text = String(keyword) + u"={";
    for (Char c : value) {
        text += c;
        if (c == u'}')
            text += u'}';
    }
    return text + u'}';
}

String OdbcConnectionString(const TDbParams& params) {
    const auto driver = params.Find(dbparam::OdbcDriver);
    const auto dsn = params.Find(dbparam::OdbcDsn);
    if ((!driver || driver->empty()) && (!dsn || dsn->empty()))
        throw EDbClientError(TDbErrorKind::Usage, u"Cannot connect to " + params.MaskedText() +
                                                      u": the parameters name "
                                                      u"neither an OdbcDriver nor an OdbcDsn");
    std::vector<String> parts;
    if (driver && !driver->empty())
        parts.push_back(OdbcConnectionAttribute(u"DRIVER", *driver));
    else
        parts.push_back(OdbcConnectionAttribute(u"DSN", *dsn));
    const std::pair<StringView, StringView> mapped[] = {
        {dbparam::HostName, u"SERVER"},   {dbparam::Port, u"PORT"},
        {dbparam::Database, u"DATABASE"}, {dbparam::UserName, u"UID"},
        {dbparam::Password, u"PWD"},      {dbparam::ApplicationName, u"APP"}};
    for (const auto& [name, keyword] : mapped)
        if (auto value = params.Find(name); value && !value->empty())
            parts.push_back(OdbcConnectionAttribute(keyword, *value));
    for (const TDbParam& item : params.Items())
        if (StartsWithText(item.Name, dbparam::OdbcPrefix))
            parts.push_back(OdbcConnectionAttribute(
                StringView(item.Name).substr(dbparam::OdbcPrefix.size()), item.Value));
    String text;
    for (const String& part : parts)
        text += part + u';';
    return text;
}

TOdbcStatement ToOdbcStatement(StringView sql) {
    TOdbcStatement statement;
    for (const auto& token : dbdriver::TokenizeSql(sql)) {
        if (token.Kind == TSqlTokenKind::Parameter) {
            statement.Sql += u'?';
            statement.ParamNames.push_back(token.Value());
        } else {
            statement.Sql += token.Text;
        }
    }
    return statement;
}

namespace {

using odbc::BindValue;
using odbc::DecimalValue;
using odbc::Ok;
using odbc::ReadDiagnostics;
using odbc::SqlTypeFor;
using odbc::TBound;
using odbc::THandle;
using odbc::TStatement;
using odbc::Wide;

// How a column is read.
enum class TRead { Text, Int, Int64, Bit, Double, Decimal, Date, Time, Stamp, Binary };

struct TColumnInfo {
    TDbColumn Column;
    TRead Read = TRead::Text;
};

String ColumnTypeName(SQLHSTMT stmt, SQLUSMALLINT index) {
    String name(128, u'\0');
    SQLSMALLINT length = 0;
    if (!Ok(SQLColAttributeW(stmt, index, SQL_DESC_TYPE_NAME, Wide(name),
                             SQLSMALLINT(name.size() * sizeof(Char)), &length, nullptr)))
        return {};
    name.resize(
        std::min<size_t>(size_t(std::max<SQLSMALLINT>(length, 0)) / sizeof(Char), name.size()));
    return name;
}

TColumnInfo DescribeColumn(SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits,
                           StringView typeName, bool postgres) {
    TColumnInfo info;
    TDbColumn& c = info.Column;
    c.Size = size > SQLULEN(std::numeric_limits<int32_t>::max()) ? 0 : int32_t(size);
    auto set = [&](TDbDataType type, TRead read) {
        c.Type = type;
        info.Read = read;
    };
    // PostgreSQL: booleans whatever the driver's "bools as char" option,
    // and the hotel schema's money columns (numeric(19,4)) as money.
    if (postgres && SameText(typeName, u"bool")) {
        set(TDbDataType::Boolean, TRead::Bit);
        return info;
    }
    if (postgres && (sqlType == SQL_NUMERIC || sqlType == SQL_DECIMAL) && size == 19 &&
        digits == 4) {
        c.Precision = 19;
        c.Scale = 4;
        set(TDbDataType::Currency, TRead::Decimal);
        return info;
    }
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
        set(c.Size == 0 ? TDbDataType::Memo : TDbDataType::String, TRead::Text);
        break;
    case SQL_LONGVARCHAR:
        set(TDbDataType::Memo, TRead::Text);
        break;
    case SQL_WCHAR:
    case SQL_WVARCHAR:
        set(c.Size == 0 ? TDbDataType::WideMemo : TDbDataType::WideString, TRead::Text);
        break;
    case SQL_WLONGVARCHAR:
        set(TDbDataType::WideMemo, TRead::Text);
        break;
    case SQL_BIT:
        set(TDbDataType::Boolean, TRead::Bit);
        break;
    case SQL_TINYINT:
        set(TDbDataType::Byte, TRead::Int);
        break;
    case SQL_SMALLINT:
        set(TDbDataType::Smallint, TRead::Int);
        break;
    case SQL_INTEGER:
        set(TDbDataType::Integer, TRead::Int);
        break;
    case SQL_BIGINT:
        set(TDbDataType::Largeint, TRead::Int64);
        break;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        set(TDbDataType::Float, TRead::Double);
        break;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        c.Precision = int16_t(size);
        c.Scale = digits;
        if (SameText(typeName, u"money") || SameText(typeName, u"smallmoney"))
            set(TDbDataType::Currency, TRead::Decimal);
        else
            set(TDbDataType::Decimal, TRead::Decimal);
        break;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        set(TDbDataType::Date, TRead::Date);
        break;
    case SQL_TYPE_TIME:
    case SQL_TIME:
    case -154: // SQL Server time(n)
        set(TDbDataType::Time, TRead::Time);
        break;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
    case -155: // SQL Server datetimeoffset: the local part
        c.Scale = digits;
        set(TDbDataType::DateTime, TRead::Stamp);
        break;
    case SQL_BINARY:
        set(TDbDataType::Bytes, TRead::Binary);
        break;
    case SQL_VARBINARY:
        set(c.Size == 0 ? TDbDataType::Blob : TDbDataType::VarBytes, TRead::Binary);
        break;
    case SQL_LONGVARBINARY:
        set(TDbDataType::Blob, TRead::Binary);
        break;
    case SQL_GUID:
        set(TDbDataType::Guid, TRead::Text);
        break;
    default:
        set(TDbDataType::Unknown, TRead::Text);
        break;
    }
    return info;
}

bool SqlStateBroken(const String& state) {
    return StartsWithText(state, u"08") || state == u"57P01" || state == u"57P02" ||
           state == u"57P03";
}

// ---------------------------------------------------------------------------
// The connection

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

String TOdbcDbClient::Scrub(String text) const {
    // Drivers do not normally echo the connection string, but a password
    // must not reach a message even if one does.
    if (FPassword.size() < 3)
        return text;
    for (size_t at = text.find(FPassword); at != String::npos; at = text.find(FPassword, at))
        text.replace(at, FPassword.size(), u"***");
    return text;
}

bool TOdbcDbClient::DriverSaysDead() const {
    if (!FDbc.Get())
        return false;
    SQLUINTEGER dead = SQL_CD_FALSE;
    return Ok(SQLGetConnectAttr(FDbc.Get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
           dead == SQL_CD_TRUE;
}

void TOdbcDbClient::Fail(const THandle& handle, StringView context, StringView sql) {
    std::vector<TDbDiagnostic> diagnostics = handle.Diagnostics();
    for (TDbDiagnostic& d : diagnostics)
        d.Text = Scrub(std::move(d.Text));
    TDbErrorKind kind = TDbErrorKind::Statement;
    const bool brokenState =
        std::any_of(diagnostics.begin(), diagnostics.end(),
                    [](const TDbDiagnostic& d) { return SqlStateBroken(d.SqlState); });
    if (FPostgres)
        FPg.Failed(diagnostics);
    if (brokenState || DriverSaysDead()) {
        kind = TDbErrorKind::BrokenConnection;
        FBroken = true;
        FInTransaction = false;
        FPg.TranCount = 0;
    } else {
        if (std::any_of(diagnostics.begin(), diagnostics.end(), [](const TDbDiagnostic& d) {
                return d.SqlState == u"HYT00" || d.SqlState == u"HYT01";
            }))
            kind = TDbErrorKind::Timeout;
        if (FInTransaction && FSqlServer) {
            // SQL Server ends the transaction itself on some errors (a
            // deadlock victim, XACT_ABORT): the client must not go on
            // believing in it. The failed statement is closed first so that
            // the connection is free to ask.
            if (handle.Type() == SQL_HANDLE_STMT)
                SQLFreeStmt(handle.Get(), SQL_CLOSE);
            if (ServerTranCount() == 0)
                FInTransaction = false;
        }
    }
    if (diagnostics.empty())
        diagnostics.push_back({u"", 0, u"The ODBC driver reported an error without a diagnostic"});
    throw EDbClientError(kind, String(context), std::move(diagnostics), String(sql));
}

void TOdbcDbClient::CheckUsable(StringView context, StringView sql) const {
    if (!FConnected)
        throw EDbClientError(TDbErrorKind::Usage, String(context) + u": the connection is not open",
                             {}, String(sql));
    if (FBroken)
        throw EDbClientError(TDbErrorKind::BrokenConnection, String(context),
                             {{u"08S01", 0, u"The connection was lost earlier; reconnect first"}},
                             String(sql));
}

void TOdbcDbClient::Open(const TDbParams& params) {
    Close();
    const String context = u"Cannot connect to " + params.MaskedText();
    String connectionString = OdbcConnectionString(params);
    long loginTimeout = 15;
    try {
        loginTimeout = std::stol(ToUtf8(params.Value(dbparam::LoginTimeout, u"15")));
        FQueryTimeout = SQLULEN(std::stoul(ToUtf8(params.Value(dbparam::QueryTimeout, u"0"))));
    } catch (const std::exception&) {
        throw EDbClientError(TDbErrorKind::Usage, context + u": LoginTimeout and QueryTimeout must "
                                                            u"be whole numbers of seconds");
    }
    FPassword = params.Value(dbparam::Password);
    FDbc = THandle(SQL_HANDLE_DBC, FEnv.Get(), SQL_HANDLE_ENV);
    if (loginTimeout > 0)
        SQLSetConnectAttr(FDbc.Get(), SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeout)), 0);
    SQLSMALLINT outLength = 0;
    const SQLRETURN rc = SQLDriverConnectW(FDbc.Get(), nullptr, Wide(connectionString),
                                           SQLSMALLINT(connectionString.size()), nullptr, 0,
                                           &outLength, SQL_DRIVER_NOPROMPT);
    std::fill(connectionString.begin(), connectionString.end(), u'\0');
    if (!Ok(rc)) {
        std::vector<TDbDiagnostic> diagnostics = FDbc.Diagnostics();
        for (TDbDiagnostic& d : diagnostics)
            d.Text = Scrub(std::move(d.Text));
        FDbc.Reset();
        const bool timedOut =
            std::any_of(diagnostics.begin(), diagnostics.end(),
                        [](const TDbDiagnostic& d) { return d.SqlState == u"HYT00"; });
        throw EDbClientError(timedOut ? TDbErrorKind::Timeout : TDbErrorKind::ConnectFailed,
                             context, std::move(diagnostics));
    }
    FConnected = true;
    SetParams(params);
    try {
        SetUpSession();
    } catch (...) {
        Close();
        throw;
    }
}

void TOdbcDbClient::SetUpSession() {
    String dbms(128, u'\0');
    SQLSMALLINT length = 0;
    if (Ok(SQLGetInfoW(FDbc.Get(), SQL_DBMS_NAME, Wide(dbms),
                       SQLSMALLINT(dbms.size() * sizeof(Char)), &length)))
        dbms.resize(std::min<size_t>(size_t(length) / sizeof(Char), dbms.size()));
    FSqlServer = SameText(dbms, u"Microsoft SQL Server");
    const auto dialect = Params().Find(odbc::SqlDialectParam);
    FPostgres = SameText(dbms, u"PostgreSQL") && !(dialect && SameText(*dialect, u"native"));
    FPg = {};
    if (FPostgres) { // the hotel tables live in schema dbo, as on SQL Server
        ExecText(u"SET search_path TO dbo, public", u"Cannot set the schema search path");
        LoadPgSchemaNames();
    }

    SQLUINTEGER offered = 0;
    if (Ok(SQLGetInfoW(FDbc.Get(), SQL_TXN_ISOLATION_OPTION, &offered, sizeof offered, nullptr)) &&
        (offered & SQL_TXN_READ_UNCOMMITTED)) {
        if (!Ok(SQLSetConnectAttr(FDbc.Get(), SQL_ATTR_TXN_ISOLATION,
                                  reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_TXN_READ_UNCOMMITTED)),
                                  0)))
            Fail(FDbc, u"Cannot set the read-uncommitted isolation level", {});
    }
    // Otherwise the data source's own, stricter level applies.
}

void TOdbcDbClient::Close() noexcept {
    CloseResultSets();
    if (FConnected && FDbc.Get()) {
        if (FInTransaction && !FBroken) {
            try {
                Rollback();
            } catch (...) {
                // Disconnecting ends the transaction on the server anyway.
            }
        }
        SQLDisconnect(FDbc.Get());
    }
    FDbc.Reset();
    FConnected = false;
    FBroken = false;
    FInTransaction = false;
    FPg = {};
}

TStatement TOdbcDbClient::Run(StringView sql, const TDbStatementParams& params) {
    TOdbcStatement statement = ToOdbcStatement(sql);
    TStatement st;
    st.Handle = THandle(SQL_HANDLE_STMT, FDbc.Get(), SQL_HANDLE_DBC);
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

std::unique_ptr<TDbCursor> TOdbcDbClient::CursorOf(TStatement st, StringView sql) {
    SQLRETURN rc = st.Result;
    SQLSMALLINT count = 0;
    // Leading row counts (SET NOCOUNT OFF) come before the first result set.
    while (rc != SQL_NO_DATA) {
        if (!Ok(SQLNumResultCols(st.Handle.Get(), &count)))
            Fail(st.Handle, u"The statement failed", sql);
        if (count > 0)
            break;
        rc = SQLMoreResults(st.Handle.Get());
        if (!Ok(rc) && rc != SQL_NO_DATA)
            Fail(st.Handle, u"The statement failed", sql);
    }
    std::vector<TColumnInfo> columns;
    for (SQLSMALLINT i = 1; rc != SQL_NO_DATA && i <= count; ++i) {
        String name(256, u'\0');
        SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = SQL_NULLABLE_UNKNOWN;
        SQLULEN size = 0;
        if (!Ok(SQLDescribeColW(st.Handle.Get(), SQLUSMALLINT(i), Wide(name),
                                SQLSMALLINT(name.size()), &nameLength, &sqlType, &size, &digits,
                                &nullable)))
            Fail(st.Handle, u"Cannot describe the result", sql);
        name.resize(std::min<size_t>(size_t(std::max<SQLSMALLINT>(nameLength, 0)), name.size()));
        TColumnInfo info = DescribeColumn(
            sqlType, size, digits, ColumnTypeName(st.Handle.Get(), SQLUSMALLINT(i)), FPostgres);
        info.Column.Name = FPostgres ? FPg.ColumnName(name) : name;
        info.Column.Nullable = nullable != SQL_NO_NULLS;
        columns.push_back(std::move(info));
    }
    return std::make_unique<TOdbcCursor>(*this, std::move(st), std::move(columns));
}

void TOdbcDbClient::ExecText(StringView sql, StringView context) {
    TStatement st;
    st.Handle = THandle(SQL_HANDLE_STMT, FDbc.Get(), SQL_HANDLE_DBC);
    String text(sql);
    const SQLRETURN rc = SQLExecDirectW(st.Handle.Get(), Wide(text), SQLINTEGER(text.size()));
    if (!Ok(rc) && rc != SQL_NO_DATA)
        Fail(st.Handle, context, sql);
}

void TOdbcDbClient::BeginTransaction() {
    CheckUsable(u"BeginTransaction", {});
    if (FInTransaction)
        throw EDbClientError(TDbErrorKind::Usage,
                             u"BeginTransaction: a transaction is already open");
    ExecText(u"BEGIN TRANSACTION", u"Cannot begin a transaction");
    FInTransaction = true;
    FPg.TranCount = 1;
}

int TOdbcDbClient::ServerTranCount() const noexcept {
    SQLHANDLE statement = SQL_NULL_HANDLE;
    if (!FDbc.Get() || !Ok(SQLAllocHandle(SQL_HANDLE_STMT, FDbc.Get(), &statement)))
        return -1;
    String sql = u"SELECT @@TRANCOUNT";
    SQLINTEGER count = -1;
    SQLLEN indicator = 0;
    if (!Ok(SQLExecDirectW(statement, Wide(sql), SQLINTEGER(sql.size()))) ||
        !Ok(SQLFetch(statement)) ||
        !Ok(SQLGetData(statement, 1, SQL_C_SLONG, &count, sizeof count, &indicator)) ||
        indicator == SQL_NULL_DATA)
        count = -1;
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return int(count);
}

StringView TOdbcDbClient::RollbackText() const {
    // SQL Server may have ended the transaction itself (a deadlock victim,
    // XACT_ABORT); a rollback then has nothing left to do.
    return FSqlServer ? StringView(u"IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION")
                      : StringView(u"ROLLBACK TRANSACTION");
}

void TOdbcDbClient::Commit() {
    if (FConnected && !FInTransaction)
        throw EDbClientError(TDbErrorKind::Usage, u"Commit: no transaction is open");
    CheckUsable(u"Commit", {});
    try {
        ExecText(u"COMMIT TRANSACTION", u"Commit failed");
    } catch (...) {
        EndFailedCommit();
        throw;
    }
    FInTransaction = false;
    FPg.TranCount = 0;
}

void TOdbcDbClient::EndFailedCommit() noexcept {
    if (FBroken || !FInTransaction)
        return; // the connection or the server has ended it already
    // SQL Server keeps a transaction that cannot commit (doomed) open after
    // the failed COMMIT, and so does SQLite after a deferred constraint
    // failed: the next user of the connection must not inherit it.
    try {
        ExecText(RollbackText(), u"Rollback after a failed commit failed");
        FInTransaction = false;
        FPg.TranCount = 0;
        return;
    } catch (...) {
    }
    if (FBroken || !FInTransaction)
        return;
    if (FSqlServer && ServerTranCount() == 0) {
        FInTransaction = false;
        return;
    }
    // What the server still holds is unknown: the session is given up, and
    // closing it ends whatever is open.
    FBroken = true;
    FInTransaction = false;
    FPg.TranCount = 0;
}

void TOdbcDbClient::Rollback() {
    if (FConnected && !FInTransaction)
        return;
    CheckUsable(u"Rollback", {});
    ExecText(RollbackText(), u"Rollback failed");
    FInTransaction = false;
    FPg.TranCount = 0;
}

void TOdbcDbClient::ExecProc(StringView procName, TDbProcParams& params) {
    CheckProcCall(procName, params);
    CheckUsable(u"ExecProc", procName);
    odbc::CallProcedure(FDbc.Get(), FQueryTimeout, procName, params,
                        [this](const THandle& handle, StringView context, StringView sql) {
                            Fail(handle, context, sql);
                        });
}

// ---------------------------------------------------------------------------
// T-SQL on a PostgreSQL server

void TOdbcDbClient::RunPgControl(const TPgStep& step) {
    FPg.RunControl(step,
                   [this](StringView text) { ExecText(text, u"The transaction step failed"); });
    FInTransaction = FPg.TranCount > 0;
}

TStatement TOdbcDbClient::RunPgStep(const TPgStep& step, const TDbStatementParams& params) {
    const TOdbcStatement names = ToOdbcStatement(step.Text);
    TStatement st = Run(step.Text, FPg.WithSessionValues(names.ParamNames, params,
                                                         [this] { return PgIdentity(); }));
    SQLLEN count = -1;
    if (step.CountsRows && st.Result != SQL_NO_DATA)
        SQLRowCount(st.Handle.Get(), &count);
    FPg.Succeeded(step, step.CountsRows ? int64_t(count) : 0);
    return st;
}

Variant TOdbcDbClient::PgIdentity() {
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
    if (program.Steps.size() != 1 || program.Steps[0].Kind != TPgStepKind::Sql ||
        !program.Steps[0].CountsRows)
        return false;
    TOdbcStatement statement = ToOdbcStatement(program.Steps[0].Text);
    for (const String& name : statement.ParamNames)
        if (StartsWithText(name, u"tesvora_"))
            return false; // a session value changes from row to row
    odbc::TParamArrays arrays;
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
            for (total = Ok(rc) ? 0 : -1; Ok(rc); rc = SQLMoreResults(st.Handle.Get())) {
                SQLLEN count = 0;
                if (!Ok(SQLRowCount(st.Handle.Get(), &count)) || count < 0) {
                    total = -1;
                    break;
                }
                total += count;
            }
            if (rc != SQL_NO_DATA)
                total = -1;
        }
    }
    if (total == int64_t(rows)) {
        ExecText(u"RELEASE SAVEPOINT tesvora_rows", u"Cannot release the save point");
        counts.assign(rows, 1);
        FPg.Succeeded(program.Steps[0], 1);
        return true;
    }
    ExecText(u"ROLLBACK TO SAVEPOINT tesvora_rows", u"Cannot undo a run of rows");
    ExecText(u"RELEASE SAVEPOINT tesvora_rows", u"Cannot release the save point");
    return false;
}

int64_t TOdbcDbClient::ExecutePostgres(StringView sql, const TDbStatementParams& params) {
    const TPgProgram program = TranslateTSqlForPostgres(sql);
    int64_t rows = -1;
    for (const TPgStep& step : program.Steps) {
        if (step.Kind != TPgStepKind::Sql) {
            RunPgControl(step);
            continue;
        }
        TStatement st = RunPgStep(step, params);
        if (step.CountsRows)
            rows = FPg.RowCount;
    }
    return rows;
}

std::unique_ptr<TDbCursor> TOdbcDbClient::OpenPostgresQuery(StringView sql,
                                                            const TDbStatementParams& params) {
    const TPgProgram program = TranslateTSqlForPostgres(sql);
    if (program.Steps.empty() || program.Steps.back().Kind != TPgStepKind::Sql)
        throw EDbClientError(TDbErrorKind::Usage, u"OpenQuery: the statement returns no rows", {},
                             String(sql));
    for (size_t i = 0; i + 1 < program.Steps.size(); ++i) {
        if (program.Steps[i].Kind != TPgStepKind::Sql)
            RunPgControl(program.Steps[i]);
        else
            (void)RunPgStep(program.Steps[i], params);
    }
    TStatement st = RunPgStep(program.Steps.back(), params);
    FPg.SpellingsOf(sql);
    return CursorOf(std::move(st), sql);
}

// ---------------------------------------------------------------------------
// Cursor

TOdbcCursor::TOdbcCursor(TOdbcDbClient& owner, TStatement statement,
                         std::vector<TColumnInfo> columns)
    : TDbCursor(owner), FOwner(owner), FStatement(std::move(statement)), FInfo(std::move(columns)) {
    for (const TColumnInfo& info : FInfo)
        FColumns.push_back(info.Column);
    if (FInfo.empty())
        Close();
    else
        StartBlocks();
}

void TOdbcCursor::StartBlocks() {
    std::vector<odbc::TBlockColumn> columns;
    for (const TColumnInfo& info : FInfo) {
        const auto kind = [&]() -> std::optional<odbc::TBlockKind> {
            using odbc::TBlockKind;
            switch (info.Read) {
            case TRead::Text:
                if (info.Column.Type == TDbDataType::Memo ||
                    info.Column.Type == TDbDataType::WideMemo)
                    return std::nullopt;
                return TBlockKind::Text;
            case TRead::Int:
                return TBlockKind::Int;
            case TRead::Int64:
                return TBlockKind::Int64;
            case TRead::Bit:
                return TBlockKind::Bit;
            case TRead::Double:
                return TBlockKind::Double;
            case TRead::Decimal:
                return TBlockKind::Decimal;
            case TRead::Date:
                return TBlockKind::Date;
            case TRead::Time:
                return TBlockKind::Time;
            case TRead::Stamp:
                return TBlockKind::Stamp;
            case TRead::Binary:
                return std::nullopt;
            }
            return std::nullopt;
        }();
        if (!kind)
            return;
        columns.push_back({*kind, size_t(std::max<int32_t>(info.Column.Size, 0))});
    }
    FBlocked = odbc::TRowBlock::Suits(FOwner.Dbc(), columns) &&
               FBlock.Bind(FStatement.Handle.Get(), columns);
}

bool TOdbcCursor::FetchFromBlock(TDbRow& row) {
    if (!FBlock.HasRow()) {
        const SQLRETURN rc = FBlock.FetchBlock(FStatement.Handle.Get());
        if (rc == SQL_NO_DATA)
            return false;
        if (!Ok(rc))
            FOwner.Fail(FStatement.Handle, u"Fetching rows failed", {});
        if (!FBlock.HasRow())
            return false;
    }
    row.resize(FInfo.size());
    for (size_t i = 0; i < FInfo.size(); ++i) {
        bool whole = true;
        row[i] = FBlock.Value(i, whole);
        if (whole)
            continue;
        // Longer than the column's declared size: read whole from the row.
        if (!Ok(SQLSetPos(FStatement.Handle.Get(), FBlock.NextRowNumber(), SQL_POSITION,
                          SQL_LOCK_NO_CHANGE)))
            FOwner.Fail(FStatement.Handle, u"Positioning on a fetched row failed", {});
        row[i] = ReadValue(SQLUSMALLINT(i + 1), FInfo[i]);
    }
    FBlock.Advance();
    return true;
}

bool TOdbcCursor::DoFetch(TDbRow& row) {
    if (FBlocked)
        return FetchFromBlock(row);
    const SQLRETURN rc = SQLFetch(FStatement.Handle.Get());
    if (rc == SQL_NO_DATA)
        return false;
    if (!Ok(rc))
        FOwner.Fail(FStatement.Handle, u"Fetching a row failed", {});
    row.resize(FInfo.size());
    for (size_t i = 0; i < FInfo.size(); ++i)
        row[i] = ReadValue(SQLUSMALLINT(i + 1), FInfo[i]);
    return true;
}

bool TOdbcCursor::GetData(SQLUSMALLINT index, SQLSMALLINT cType, void* buffer, SQLLEN size,
                          SQLLEN* ind) {
    const SQLRETURN rc = SQLGetData(FStatement.Handle.Get(), index, cType, buffer, size, ind);
    if (!Ok(rc))
        FOwner.Fail(FStatement.Handle, u"Reading column " + IntText(index) + u" failed", {});
    return *ind != SQL_NULL_DATA;
}

Variant TOdbcCursor::ReadText(SQLUSMALLINT index) {
    String text;
    Char buffer[2048];
    for (;;) {
        SQLLEN ind = 0;
        const SQLRETURN rc =
            SQLGetData(FStatement.Handle.Get(), index, SQL_C_WCHAR, buffer, sizeof buffer, &ind);
        if (rc == SQL_NO_DATA)
            break;
        if (!Ok(rc))
            FOwner.Fail(FStatement.Handle, u"Reading column " + IntText(index) + u" failed", {});
        if (ind == SQL_NULL_DATA)
            return Variant::Null();
        const size_t capacity = sizeof buffer / sizeof(Char) - 1;
        const bool partial = ind == SQL_NO_TOTAL || size_t(ind) / sizeof(Char) > capacity;
        text.append(buffer, partial ? capacity : size_t(ind) / sizeof(Char));
        if (!partial)
            break;
    }
    return Variant(std::move(text));
}

Variant TOdbcCursor::ReadBinary(SQLUSMALLINT index) {
    TBytes bytes;
    uint8_t buffer[8192];
    for (;;) {
        SQLLEN ind = 0;
        const SQLRETURN rc =
            SQLGetData(FStatement.Handle.Get(), index, SQL_C_BINARY, buffer, sizeof buffer, &ind);
        if (rc == SQL_NO_DATA)
            break;
        if (!Ok(rc))
            FOwner.Fail(FStatement.Handle, u"Reading column " + IntText(index) + u" failed", {});
        if (ind == SQL_NULL_DATA)
            return Variant::Null();
        const bool partial = ind == SQL_NO_TOTAL || size_t(ind) > sizeof buffer;
        bytes.insert(bytes.end(), buffer, buffer + (partial ? sizeof buffer : size_t(ind)));
        if (!partial)
            break;
    }
    return Variant(std::move(bytes));
}

Variant TOdbcCursor::ReadValue(SQLUSMALLINT index, const TColumnInfo& info) {
    SQLLEN ind = 0;
    switch (info.Read) {
    case TRead::Text:
        return ReadText(index);
    case TRead::Binary:
        return ReadBinary(index);
    case TRead::Int: {
        SQLINTEGER v = 0;
        return GetData(index, SQL_C_SLONG, &v, sizeof v, &ind) ? Variant(int32_t(v))
                                                               : Variant::Null();
    }
    case TRead::Int64: {
        SQLBIGINT v = 0;
        return GetData(index, SQL_C_SBIGINT, &v, sizeof v, &ind) ? Variant(int64_t(v))
                                                                 : Variant::Null();
    }
    case TRead::Bit: {
        unsigned char v = 0;
        return GetData(index, SQL_C_BIT, &v, sizeof v, &ind) ? Variant(v != 0) : Variant::Null();
    }
    case TRead::Double: {
        double v = 0;
        return GetData(index, SQL_C_DOUBLE, &v, sizeof v, &ind) ? Variant(v) : Variant::Null();
    }
    case TRead::Decimal: {
        Variant text = ReadText(index);
        return text.IsNull() ? text : DecimalValue(text.AsString());
    }
    case TRead::Date: {
        SQL_DATE_STRUCT v{};
        if (!GetData(index, SQL_C_TYPE_DATE, &v, sizeof v, &ind))
            return Variant::Null();
        return Variant::FromDateTime(EncodeDate(v.year, v.month, v.day));
    }
    case TRead::Time: {
        SQL_TIME_STRUCT v{};
        if (!GetData(index, SQL_C_TYPE_TIME, &v, sizeof v, &ind))
            return Variant::Null();
        return Variant::FromDateTime(EncodeTime(v.hour, v.minute, v.second, 0));
    }
    case TRead::Stamp: {
        SQL_TIMESTAMP_STRUCT v{};
        if (!GetData(index, SQL_C_TYPE_TIMESTAMP, &v, sizeof v, &ind))
            return Variant::Null();
        return Variant::FromDateTime(EncodeDateTime(
            {v.year, v.month, v.day},
            {v.hour, v.minute, v.second, int(std::min<SQLUINTEGER>(v.fraction / 1000000u, 999))}));
    }
    }
    return Variant::Null();
}

} // namespace

std::unique_ptr<TDbClientConnection> CreateOdbcDbClient() {
    return std::make_unique<TOdbcDbClient>();
}

} // namespace tesvora
