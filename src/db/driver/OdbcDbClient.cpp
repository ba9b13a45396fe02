/*
 * Builds ODBC connection strings and "?"-marker statements, and runs the ODBC client connection.
 * Open assembles the connection string, connects without prompting and sets up the session.
 * Transactions run as explicit statements, tracked by FInTransaction and, for PostgreSQL, by
 * FPg.TranCount. Every driver failure goes through Fail, which scrubs the password, classifies the
 * error and keeps FBroken and the transaction flags in step with the server before throwing.
 * CheckUsable guards the public operations, and Close resets all session state so that Open can
 * run again.
 */
#include "db/driver/OdbcDbClient.h"

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/driver/ClientText.h"
#include "db/driver/OdbcConnection.h"
#include "db/driver/SqlTokenizer.h"

namespace tesvora {

using dbdriver::SameText;
using dbdriver::StartsWithText;
using dbdriver::TSqlTokenKind;

// String buffers are handed to the wide ODBC functions as SQLWCHAR, so the two types must have the
// same size.
static_assert(sizeof(SQLWCHAR) == sizeof(Char), "ODBC wide characters must be UTF-16 code units");

// ---------------------------------------------------------------------------
// Connection strings and statements

String OdbcConnectionAttribute(StringView keyword, StringView value) {
    // The keyword's characters are checked before anything else: '=', ';', braces and control
    // characters are refused, not escaped, so a keyword such as 'A;B' throws a Usage error.
    for (Char c : keyword)
        if (c == u'=' || c == u';' || c == u'{' || c == u'}' || c < 0x20)
            throw EDbClientError(
                TDbErrorKind::Usage,
                u"The ODBC keyword '" + String(keyword) +
                    u"' contains a character that connection strings do not allow");
    // An empty keyword, or one with a blank at either end, is refused as well.
    if (keyword.empty() || keyword.front() == u' ' || keyword.back() == u' ')
        throw EDbClientError(TDbErrorKind::Usage, u"The ODBC keyword '" + String(keyword) +
                                                      u"' is empty or has surrounding blanks");
    // Braces protect everything the grammar would read as structure; a
    // closing brace inside is written twice.
    bool brace = !value.empty() && (value.front() == u' ' || value.back() == u' ');
    // A value is braced when it has a blank at either end or contains ';', '{', '}' or '='. For
    // example, 'abc' gives 'PWD=abc', while 'a;b' gives 'PWD={a;b}'.
    for (Char c : value)
        if (c == u';' || c == u'{' || c == u'}' || c == u'=')
            brace = true;
    if (!brace)
        return String(keyword) + u'=' + String(value);
    String text = String(keyword) + u"={";
    // Example: the value 'x}y' becomes 'KEY={x}}y}'. The doubled brace stands for one literal
    // brace, and the last brace closes the value.
    for (Char c : value) {
        text += c;
        if (c == u'}')
            text += u'}';
    }
    return text + u'}';
}

// Each element comes from OdbcConnectionAttribute and ends with ';', giving for example
// 'DRIVER=X;SERVER=h;UID=u;'.
String OdbcConnectionString(const TDbParams& params) {
    const auto driver = params.Find(dbparam::OdbcDriver);
    const auto dsn = params.Find(dbparam::OdbcDsn);
    // A driver name is used in preference to a DSN when both are given, and an empty value counts
    // as absent.
    if ((!driver || driver->empty()) && (!dsn || dsn->empty()))
        throw EDbClientError(TDbErrorKind::Usage, u"Cannot connect to " + params.MaskedText() +
                                                      u": the parameters name "
                                                      u"neither an OdbcDriver nor an OdbcDsn");
    std::vector<String> parts;
    if (driver && !driver->empty())
        parts.push_back(OdbcConnectionAttribute(u"DRIVER", *driver));
    else
        parts.push_back(OdbcConnectionAttribute(u"DSN", *dsn));
    // Fixed parameter names and their ODBC keywords. Parameters that are missing or empty are left
    // out.
    const std::pair<StringView, StringView> mapped[] = {
        {dbparam::HostName, u"SERVER"},   {dbparam::Port, u"PORT"},
        {dbparam::Database, u"DATABASE"}, {dbparam::UserName, u"UID"},
        {dbparam::Password, u"PWD"},      {dbparam::ApplicationName, u"APP"}};
    for (const auto& [name, keyword] : mapped)
        if (auto value = params.Find(name); value && !value->empty())
            parts.push_back(OdbcConnectionAttribute(keyword, *value));
    // A parameter whose name starts with the ODBC prefix is passed through with the prefix
    // removed, after the mapped ones. Its value is kept even when it is empty.
    for (const TDbParam& item : params.Items())
        if (StartsWithText(item.Name, dbparam::OdbcPrefix))
            parts.push_back(OdbcConnectionAttribute(
                StringView(item.Name).substr(dbparam::OdbcPrefix.size()), item.Value));
    String text;
    for (const String& part : parts)
        text += part + u';';
    return text;
}

// Only tokens that the tokenizer marks as Parameter change; every other token is copied by its
// Text. A marker used twice adds two entries to ParamNames, because ODBC binds by position.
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

namespace odbc {

namespace {

// SQLSTATE class 08 is a connection exception, and 57P01 to 57P03 are PostgreSQL shutdown and
// cannot-connect states. These mark the connection broken rather than the statement failed.
bool SqlStateBroken(const String& state) {
    return StartsWithText(state, u"08") || state == u"57P01" || state == u"57P02" ||
           state == u"57P03";
}

} // namespace

// Each occurrence of the password is replaced by '***', and the search resumes at the replacement.
// Passwords shorter than three characters are left as they are.
String TOdbcDbClient::Scrub(String text) const {
    // Drivers do not normally echo the connection string, but a password
    // must not reach a message even if one does.
    if (FPassword.size() < 3)
        return text;
    for (size_t at = text.find(FPassword); at != String::npos; at = text.find(FPassword, at))
        text.replace(at, FPassword.size(), u"***");
    return text;
}

// A missing handle or a failed attribute query answers false, so only a positive report from the
// driver counts.
bool TOdbcDbClient::DriverSaysDead() const {
    if (!FDbc.Get())
        return false;
    SQLUINTEGER dead = SQL_CD_FALSE;
    return Ok(SQLGetConnectAttr(FDbc.Get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
           dead == SQL_CD_TRUE;
}

// Always throws. The diagnostics are read from the failing handle before anything else runs, since
// a later ODBC call on that handle replaces them.
void TOdbcDbClient::Fail(const THandle& handle, StringView context, StringView sql) {
    std::vector<TDbDiagnostic> diagnostics = handle.Diagnostics();
    for (TDbDiagnostic& d : diagnostics)
        d.Text = Scrub(std::move(d.Text));
    TDbErrorKind kind = TDbErrorKind::Statement;
    const bool brokenState =
        std::any_of(diagnostics.begin(), diagnostics.end(),
                    [](const TDbDiagnostic& d) { return SqlStateBroken(d.SqlState); });
    // The PostgreSQL session records its error number before the kind is chosen, so a translated
    // statement reading it afterwards sees this failure.
    if (FPostgres)
        FPg.Failed(diagnostics);
    // A broken connection ends the transaction on the client side, so no later call tries to
    // commit or roll back on the lost link.
    if (brokenState || DriverSaysDead()) {
        kind = TDbErrorKind::BrokenConnection;
        FBroken = true;
        FInTransaction = false;
        FPg.TranCount = 0;
    } else {
        // HYT00 and HYT01 make the error a timeout. They are checked only when the connection is
        // not broken, which takes precedence.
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
            // A failed count query answers -1, which leaves FInTransaction set; only a confirmed
            // zero clears it.
            if (ServerTranCount() == 0)
                FInTransaction = false;
        }
    }
    // The exception always carries at least one diagnostic.
    if (diagnostics.empty())
        diagnostics.push_back({u"", 0, u"The ODBC driver reported an error without a diagnostic"});
    throw EDbClientError(kind, String(context), std::move(diagnostics), String(sql));
}

// Throws a Usage error when the connection is not open. Once Fail has marked the link broken, it
// throws BrokenConnection with a synthetic 08S01 diagnostic until Close resets FBroken.
void TOdbcDbClient::CheckUsable(StringView context, StringView sql) const {
    if (!FConnected)
        throw EDbClientError(TDbErrorKind::Usage, String(context) + u": the connection is not open",
                             {}, String(sql));
    if (FBroken)
        throw EDbClientError(TDbErrorKind::BrokenConnection, String(context),
                             {{u"08S01", 0, u"The connection was lost earlier; reconnect first"}},
                             String(sql));
}

// Close runs first, so reopening drops the previous session, its transaction and its flags.
void TOdbcDbClient::Open(const TDbParams& params) {
    Close();
    const String context = u"Cannot connect to " + params.MaskedText();
    String connectionString = OdbcConnectionString(params);
    // Defaults are 15 seconds to log in and 0, meaning no limit, per query. A LoginTimeout of 0 or
    // less leaves the driver's own login timeout in place.
    long loginTimeout = 15;
    try {
        // std::stol and std::stoul throw on text that does not start with a number, or on a value
        // out of range; both cases surface as one Usage error.
        loginTimeout = std::stol(ToUtf8(params.Value(dbparam::LoginTimeout, u"15")));
        FQueryTimeout = SQLULEN(std::stoul(ToUtf8(params.Value(dbparam::QueryTimeout, u"0"))));
    } catch (const std::exception&) {
        throw EDbClientError(TDbErrorKind::Usage, context + u": LoginTimeout and QueryTimeout must "
                                                            u"be whole numbers of seconds");
    }
    // The password is stored before connecting, so that diagnostics from the connect itself are
    // scrubbed.
    FPassword = params.Value(dbparam::Password);
    FDbc = THandle(SQL_HANDLE_DBC, FEnv.Get(), SQL_HANDLE_ENV);
    if (loginTimeout > 0)
        SQLSetConnectAttr(FDbc.Get(), SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeout)), 0);
    SQLSMALLINT outLength = 0;
    // With SQL_DRIVER_NOPROMPT, missing values make the connect fail instead of opening a dialog.
    // The completed connection string is not requested.
    const SQLRETURN rc = SQLDriverConnectW(FDbc.Get(), nullptr, Wide(connectionString),
                                           SQLSMALLINT(connectionString.size()), nullptr, 0,
                                           &outLength, SQL_DRIVER_NOPROMPT);
    // The local copy that holds the password is overwritten as soon as the driver has used it.
    std::fill(connectionString.begin(), connectionString.end(), u'\0');
    if (!Ok(rc)) {
        // The diagnostics are taken before Reset frees the handle that holds them. Fail is not
        // used here, as there is no connection to classify.
        std::vector<TDbDiagnostic> diagnostics = FDbc.Diagnostics();
        for (TDbDiagnostic& d : diagnostics)
            d.Text = Scrub(std::move(d.Text));
        FDbc.Reset();
        const bool timedOut =
            std::any_of(diagnostics.begin(), diagnostics.end(),
                        [](const TDbDiagnostic& d) { return d.SqlState == u"HYT00"; });
        // Only HYT00 counts as a timeout here; any other failure is ConnectFailed.
        throw EDbClientError(timedOut ? TDbErrorKind::Timeout : TDbErrorKind::ConnectFailed,
                             context, std::move(diagnostics));
    }
    // FConnected is set before SetUpSession, so that Close disconnects the handle if setup throws;
    // the original exception is then rethrown.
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
    // The length comes back in bytes, so 40 bytes means 20 characters. It is clamped when the name
    // was truncated. If the call fails, the buffer keeps all 128 characters.
    if (Ok(SQLGetInfoW(FDbc.Get(), SQL_DBMS_NAME, Wide(dbms),
                       SQLSMALLINT(dbms.size() * sizeof(Char)), &length)))
        dbms.resize(std::min<size_t>(size_t(length) / sizeof(Char), dbms.size()));
    FSqlServer = SameText(dbms, u"Microsoft SQL Server");
    const auto dialect = Params().Find(odbc::SqlDialectParam);
    // SqlDialect=native, in any case, turns PostgreSQL translation off.
    FPostgres = SameText(dbms, u"PostgreSQL") && !(dialect && SameText(*dialect, u"native"));
    // The PostgreSQL state is cleared before the setup statements run, so they start with a
    // transaction count of zero.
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

// Every error is swallowed. Open result sets are closed before the rollback, and the rollback is
// skipped on a broken connection.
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
    // Reset and the flag resets run whether or not a disconnect happened, so a later Open starts
    // from a clean state.
    FDbc.Reset();
    FConnected = false;
    FBroken = false;
    FInTransaction = false;
    FPg = {};
}

// A second BeginTransaction is refused at this level; nesting is left to the statements
// themselves.
void TOdbcDbClient::BeginTransaction() {
    CheckUsable(u"BeginTransaction", {});
    if (FInTransaction)
        throw EDbClientError(TDbErrorKind::Usage,
                             u"BeginTransaction: a transaction is already open");
    ExecText(u"BEGIN TRANSACTION", u"Cannot begin a transaction");
    // The flag is set only after the statement succeeds; a failure throws first and leaves the
    // client outside any transaction.
    FInTransaction = true;
    // This matches the count of 1 that BEGIN TRANSACTION gives on the server, so translated
    // statements read the transaction count as 1.
    FPg.TranCount = 1;
}

// Uses its own statement handle, which is freed once allocated. Answers -1 when there is no
// connection, when any step fails, or when the result is NULL.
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

// A closed connection falls through to CheckUsable's "not open" error. An open one with no
// transaction is a Usage error here, whereas Rollback simply does nothing in that case.
void TOdbcDbClient::Commit() {
    if (FConnected && !FInTransaction)
        throw EDbClientError(TDbErrorKind::Usage, u"Commit: no transaction is open");
    CheckUsable(u"Commit", {});
    try {
        // Any failure goes through EndFailedCommit before being rethrown, so the transaction flags
        // do not outlive the failed commit.
        ExecText(u"COMMIT TRANSACTION", u"Commit failed");
    } catch (...) {
        EndFailedCommit();
        throw;
    }
    FInTransaction = false;
    FPg.TranCount = 0;
}

// There are three outcomes. A successful rollback clears the flags. If SQL Server reports no open
// transaction, only the flag is cleared. Otherwise the connection is marked broken, so the next
// user must reconnect.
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
    // The failed rollback went through Fail, which may already have marked the link broken or
    // found no server transaction.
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

// On an open connection, a rollback with no transaction does nothing; on a closed one, CheckUsable
// throws.
void TOdbcDbClient::Rollback() {
    if (FConnected && !FInTransaction)
        return;
    CheckUsable(u"Rollback", {});
    ExecText(RollbackText(), u"Rollback failed");
    FInTransaction = false;
    FPg.TranCount = 0;
}

// CheckProcCall runs before CheckUsable. Failures inside CallProcedure reach Fail through the
// lambda, so they are scrubbed and classified, and they update the broken and transaction flags
// like any statement.
void TOdbcDbClient::ExecProc(StringView procName, TDbProcParams& params) {
    CheckProcCall(procName, params);
    CheckUsable(u"ExecProc", procName);
    odbc::CallProcedure(FDbc.Get(), FQueryTimeout, procName, params,
                        [this](const THandle& handle, StringView context, StringView sql) {
                            Fail(handle, context, sql);
                        });
}

} // namespace odbc

std::unique_ptr<TDbClientConnection> CreateOdbcDbClient() {
    return std::make_unique<odbc::TOdbcDbClient>();
}

} // namespace tesvora
