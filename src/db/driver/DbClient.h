// The raw database client: one connection to a database server, driven by
// the connection states of the framework.
//
// The framework speaks T-SQL to this interface. A driver implements it for
// one kind of server:
//   "odbc"      Microsoft SQL Server (or any ODBC data source) through the
//               platform's ODBC driver manager; statements pass unchanged.
//   "sqlite"    the embedded database (native builds only, library
//               tesvora::dbsqlite); statements are translated to SQLite.
//   "recording" records every call and answers from a script, for tests that
//               check the exact text the framework sends.
//
// Statements carry named parameter markers ":Name" (letters, digits and
// underscores after the colon; "::" is never a marker, and markers inside
// string literals, quoted identifiers and comments are text). Every marker
// must have a value in the parameter list (names compared without regard to
// case); a name may appear several times; list entries that no marker uses
// are ignored.
//
// Thread use: a connection and its cursors belong to one thread at a time.
// Failure: every error is an EDbClientError carrying the server's diagnostic
// records and a kind that tells a broken connection from a failed statement.
// Passwords never appear in messages: TDbParams::MaskedText is the only text
// form of connection parameters that leaves a driver.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "util/Exceptions.h"
#include "util/Types.h"
#include "util/Variant.h"

namespace tesvora {

// ---------------------------------------------------------------------------
// Connection parameters

// Names of the connection parameters that drivers understand. Names are
// compared without regard to case. Unknown names are kept in the list (they
// show in MaskedText) and ignored by the drivers.
namespace dbparam {
// Which driver: "odbc", "sqlite" or "recording" (the factory's key).
inline constexpr StringView Driver = u"Driver";
// Server (SQL Server: "host", "host\instance" or "host,port").
inline constexpr StringView HostName = u"HostName";
// Database name; for the embedded driver the database file.
inline constexpr StringView Database = u"Database";
inline constexpr StringView UserName = u"User_Name";
inline constexpr StringView Password = u"Password";
// TCP port, when not part of HostName.
inline constexpr StringView Port = u"Port";
// Seconds to wait for the server when connecting (default 15; 0 = driver's).
inline constexpr StringView LoginTimeout = u"LoginTimeout";
// Seconds a statement may run before it is cancelled (default 0 = no limit).
inline constexpr StringView QueryTimeout = u"QueryTimeout";
// Name shown in the server's activity monitor.
inline constexpr StringView ApplicationName = u"ApplicationName";
// ODBC: the ODBC driver ("FreeTDS", "ODBC Driver 18 for SQL Server", a full
// path) or a data source name; one of the two is needed.
inline constexpr StringView OdbcDriver = u"OdbcDriver";
inline constexpr StringView OdbcDsn = u"OdbcDsn";
// ODBC: any further connection-string keyword K is given as "Odbc.K"
// (for example "Odbc.TDS_Version=7.4", "Odbc.Encrypt=no").
inline constexpr StringView OdbcPrefix = u"Odbc.";
} // namespace dbparam

struct TDbParam {
    String Name;
    String Value;
    friend bool operator==(const TDbParam&, const TDbParam&) = default;
};

// An ordered list of name=value connection parameters.
class TDbParams {
public:
    TDbParams() = default;
    TDbParams(std::initializer_list<TDbParam> items);
    // From "Name=Value" lines (the first "=" separates; a line without one is
    // a name with an empty value; empty lines are skipped).
    [[nodiscard]] static TDbParams FromLines(const std::vector<String>& lines);

    // Replaces the value of an existing name (keeping its position and
    // spelling) or appends the pair.
    void Set(StringView name, String value);
    // False when the name was not present.
    bool Remove(StringView name);
    [[nodiscard]] bool Has(StringView name) const;
    [[nodiscard]] std::optional<String> Find(StringView name) const;
    [[nodiscard]] String Value(StringView name, StringView defaultValue = {}) const;
    [[nodiscard]] const std::vector<TDbParam>& Items() const { return FItems; }
    [[nodiscard]] bool Empty() const { return FItems.empty(); }

    // "Name=Value;Name=Value" with the value of every secret parameter
    // replaced by "***" (for messages and logs).
    [[nodiscard]] String MaskedText() const;
    // Password, PWD and any name containing "password" or "secret", also
    // behind the "Odbc." prefix.
    [[nodiscard]] static bool IsSecretName(StringView name);

    friend bool operator==(const TDbParams&, const TDbParams&) = default;

private:
    std::vector<TDbParam> FItems;
};

// ---------------------------------------------------------------------------
// Statements, columns, rows

// The SQL-level type of a result column (mapping to the dataset's field
// types is the dataset's business).
enum class TDbDataType {
    Unknown,
    String,     // char, varchar (8-bit)
    WideString, // nchar, nvarchar
    Memo,       // text, varchar(max)
    WideMemo,   // ntext, nvarchar(max)
    Boolean,    // bit
    Byte,       // tinyint
    Smallint,
    Integer,
    Largeint, // bigint
    Float,    // real, float
    Currency, // money, smallmoney
    Decimal,  // decimal, numeric (Precision, Scale)
    Date,
    Time,
    DateTime, // datetime, datetime2, smalldatetime, timestamp of other servers
    Bytes,    // binary
    VarBytes, // varbinary
    Blob,     // image, varbinary(max)
    Guid      // uniqueidentifier
};
[[nodiscard]] String DbDataTypeName(TDbDataType type);

struct TDbColumn {
    String Name;
    TDbDataType Type = TDbDataType::Unknown;
    int32_t Size = 0; // characters or bytes for texts and binaries; 0 if n/a
    int16_t Precision = 0;
    int16_t Scale = 0;
    bool Nullable = true;
    friend bool operator==(const TDbColumn&, const TDbColumn&) = default;
};

// One statement parameter. Type is needed only to type a Null value; for
// other values the value's own kind decides (String, Integer, Int64, Double,
// Currency, DateTime, Boolean, Bytes). An unassigned value is an error.
struct TDbStatementParam {
    String Name;
    Variant Value;
    TDbDataType Type = TDbDataType::Unknown;
};
using TDbStatementParams = std::vector<TDbStatementParam>;

// ---------------------------------------------------------------------------
// Stored procedures

// The direction of a procedure parameter. A return value is the integer the
// procedure returns ("RETURN n" on SQL Server).
enum class TDbParamDirection { Input, Output, InputOutput, ReturnValue };
// "Input", "Output", "InputOutput", "ReturnValue".
[[nodiscard]] String DbParamDirectionName(TDbParamDirection direction);

// One parameter of a procedure call.
//   Name       the procedure's name for it, without "@"; the embedded and
//              recording drivers find parameters by it (without regard to
//              case), ODBC binds by position.
//   Value      sent for Input and InputOutput (Null allowed, unassigned is
//              an error); after the call, Output, InputOutput and
//              ReturnValue hold what the procedure gave back (Null when it
//              left a value unset).
//   Type       the value's SQL type: needed for every output direction (it
//              selects the buffer) and to type a Null input.
//   Size       output texts and binaries: the capacity in characters or
//              bytes (0 = 4000 characters / 8000 bytes); longer values are
//              cut by the server's driver.
struct TDbProcParam {
    String Name;
    TDbParamDirection Direction = TDbParamDirection::Input;
    TDbDataType Type = TDbDataType::Unknown;
    int32_t Size = 0;
    Variant Value;
};
using TDbProcParams = std::vector<TDbProcParam>;

// Checks a procedure name before a driver puts it into a call: one to three
// parts separated by ".", each a plain name (letters, digits, "_", "@",
// "#", "$", not starting with a digit) or a bracketed name without "]".
// Raises EDbClientError (Usage) naming the refused text. At most one
// ReturnValue parameter, and it must come first: the same error otherwise.
void CheckProcCall(StringView procName, const TDbProcParams& params);

// Values of a row: Null for SQL NULL, otherwise Integer (up to 32 bits),
// Int64, Double, Currency (money, and decimals with up to four places that
// fit), Boolean, DateTime, String, Bytes.
using TDbRow = std::vector<Variant>;

// A result read to the end.
struct TDbResult {
    std::vector<TDbColumn> Columns;
    std::vector<TDbRow> Rows;
};

class TDbClientConnection;

// An open result set. It belongs to the connection that opened it: closing
// the connection, CloseResultSets, or destroying the connection closes it
// (Fetch then reports the end). Destroying the cursor closes it too.
class TDbCursor {
public:
    virtual ~TDbCursor();
    TDbCursor(const TDbCursor&) = delete;
    TDbCursor& operator=(const TDbCursor&) = delete;

    [[nodiscard]] virtual const std::vector<TDbColumn>& Columns() const = 0;
    // The next row into `row` (resized to the column count); false at the
    // end, after which the cursor is closed.
    [[nodiscard]] bool Fetch(TDbRow& row);
    // Idempotent.
    void Close() noexcept;
    [[nodiscard]] bool IsOpen() const { return FOpen; }

protected:
    explicit TDbCursor(TDbClientConnection& connection);
    [[nodiscard]] virtual bool DoFetch(TDbRow& row) = 0;
    virtual void DoClose() noexcept = 0;
    // Drivers call this from their destructor so that DoClose runs while the
    // derived object still exists.
    void CloseFromDestructor() noexcept { Close(); }

private:
    friend class TDbClientConnection;
    TDbClientConnection* FConnection;
    bool FOpen = true;
};

// ---------------------------------------------------------------------------
// Errors

// One diagnostic record of the server or driver.
struct TDbDiagnostic {
    String SqlState;        // five characters, "" when the driver gave none
    int32_t NativeCode = 0; // the server's error number (SQL Server: 1205, 1222, ...)
    String Text;
    friend bool operator==(const TDbDiagnostic&, const TDbDiagnostic&) = default;
};

enum class TDbErrorKind {
    Statement,        // the server refused a statement; the connection is fine
    ConnectFailed,    // Open did not reach or was refused by the server
    BrokenConnection, // the connection was lost; only Close/Open help
    Timeout,          // the statement or login timed out
    NotSupported,     // the driver cannot run this statement or call
    Usage             // wrong use of the client (not open, missing parameter, ...)
};
[[nodiscard]] String DbErrorKindName(TDbErrorKind kind);

// Message: Context, then ": " and the diagnostic records, each as
// "Text [SQLSTATE s, native n]", separated by " | ".
class EDbClientError : public Exception {
public:
    EDbClientError(TDbErrorKind kind, String context, std::vector<TDbDiagnostic> diagnostics = {},
                   String statement = {});

    [[nodiscard]] TDbErrorKind Kind() const { return FKind; }
    [[nodiscard]] bool IsConnectionBroken() const {
        return FKind == TDbErrorKind::BrokenConnection;
    }
    [[nodiscard]] const std::vector<TDbDiagnostic>& Diagnostics() const { return FDiagnostics; }
    // The first record's native code / SQLSTATE (0 / "" without records).
    [[nodiscard]] int32_t NativeCode() const;
    [[nodiscard]] String SqlState() const;
    // Whether any record carries this native code.
    [[nodiscard]] bool HasNativeCode(int32_t code) const;
    // The statement that failed, as the caller gave it ("" for calls that
    // are no statement).
    [[nodiscard]] const String& Statement() const { return FStatement; }
    [[nodiscard]] const String& Context() const { return FContext; }

private:
    TDbErrorKind FKind;
    String FContext;
    std::vector<TDbDiagnostic> FDiagnostics;
    String FStatement;
};

// ---------------------------------------------------------------------------
// The connection

class TDbClientConnection {
public:
    TDbClientConnection() = default;
    virtual ~TDbClientConnection();
    TDbClientConnection(const TDbClientConnection&) = delete;
    TDbClientConnection& operator=(const TDbClientConnection&) = delete;

    // The factory key of the driver ("odbc", "sqlite", "recording").
    [[nodiscard]] virtual String DriverName() const = 0;

    // Connects with the given parameters (the Driver entry is not needed).
    // Opening an open connection closes it first. Failure: ConnectFailed,
    // Timeout or Usage (missing parameters), with the masked parameters in
    // the message; the connection stays closed.
    virtual void Open(const TDbParams& params) = 0;
    // Closes result sets and the connection; an open transaction is lost
    // (the server rolls it back). Never throws; closing a closed or broken
    // connection does nothing harmful.
    virtual void Close() noexcept = 0;
    // Open was successful and Close has not been called (a broken connection
    // stays "connected" until closed; see IsBroken).
    [[nodiscard]] virtual bool Connected() const = 0;
    // A call found the connection lost; every further call fails with
    // BrokenConnection until Close and Open.
    [[nodiscard]] virtual bool IsBroken() const = 0;
    // The parameters of the last Open.
    [[nodiscard]] const TDbParams& Params() const { return FParams; }

    // Runs one statement (or batch) without a result set; returns the rows
    // affected by the last statement that reported a count, or -1.
    virtual int64_t Execute(StringView sql, const TDbStatementParams& params = {}) = 0;
    // Runs one statement once per row of parameter values, in order:
    // `params` gives the names and types, `values` the values, row after
    // row (params.size() values each). Stops after the first run that
    // raises (its error propagates) or affects no row; `counts` receives
    // what Execute would have answered for each run made before that (and
    // for the one that affected no row). The base runs Execute per row; a
    // driver that can keep one statement prepared for all of them does so.
    virtual void ExecuteRows(StringView sql, const TDbStatementParams& params,
                             const std::vector<Variant>& values, size_t rows,
                             std::vector<int64_t>& counts);
    // Opens the first result set of a statement.
    [[nodiscard]] virtual std::unique_ptr<TDbCursor>
    OpenQuery(StringView sql, const TDbStatementParams& params = {}) = 0;
    // OpenQuery read to the end.
    [[nodiscard]] TDbResult Query(StringView sql, const TDbStatementParams& params = {});
    // The first column of the first row, or Null when no row came back.
    [[nodiscard]] Variant QueryValue(StringView sql, const TDbStatementParams& params = {});

    // Calls the stored procedure `procName` (checked by CheckProcCall) with
    // `params` in the order of the procedure's declaration, and writes the
    // returned values into the output parameters. Result sets that the
    // procedure produces are read and dropped. Inside an open transaction
    // the call takes part in it.
    //   odbc       through the ODBC call escape "{? = call name(?, ...)}"
    //   sqlite     procedures written in C++ and registered with the driver
    //              (db/driver/sqlite/SqliteProcedures.h); any other name is
    //              refused (NotSupported) naming the procedure
    //   recording  recorded and answered from the recording's script
    // The base class refuses every call (NotSupported).
    virtual void ExecProc(StringView procName, TDbProcParams& params);

    // Starts a transaction at the read-uncommitted (dirty read) isolation
    // level, or the nearest stricter level the server offers. Usage error
    // when one is already open.
    virtual void BeginTransaction() = 0;
    // Usage error when none is open. InTransaction turns false only once the
    // commit has succeeded. After a failed Commit the transaction may still
    // be open (SQL Server keeps a doomed one): InTransaction then stays true
    // and the caller rolls back. A driver that can end it itself does so.
    virtual void Commit() = 0;
    // Rolls back the open transaction; does nothing when none is open.
    virtual void Rollback() = 0;
    // False also once the driver learns that the server ended the
    // transaction on its own (a deadlock victim) or the connection broke.
    [[nodiscard]] virtual bool InTransaction() const = 0;

    // Closes every open cursor of this connection.
    void CloseResultSets() noexcept;
    [[nodiscard]] size_t OpenResultSetCount() const { return FCursors.size(); }

protected:
    void SetParams(TDbParams params) { FParams = std::move(params); }
    // ExecuteRows' check that `values` holds every row (Usage error).
    static void CheckRowValues(StringView sql, const TDbStatementParams& params,
                               const std::vector<Variant>& values, size_t rows);

private:
    friend class TDbCursor;
    void Attach(TDbCursor* cursor) { FCursors.push_back(cursor); }
    void Detach(TDbCursor* cursor) noexcept;
    std::vector<TDbCursor*> FCursors;
    TDbParams FParams;
};

// ---------------------------------------------------------------------------
// The driver factory

using TDbClientFactory = std::function<std::unique_ptr<TDbClientConnection>()>;

// "odbc" and "recording" are always there; "sqlite" is registered by
// linking tesvora::dbsqlite (native builds). Registering a name again
// replaces its factory (tests use that to substitute a driver).
void RegisterDbClientDriver(StringView name, TDbClientFactory factory);
[[nodiscard]] std::vector<String> DbClientDriverNames();
// Driver names compare without regard to case. Unknown name: EDbClientError
// (Usage) naming the known drivers.
[[nodiscard]] std::unique_ptr<TDbClientConnection> CreateDbClient(StringView driverName);
// CreateDbClient(params' Driver, "odbc" when absent), then Open(params).
[[nodiscard]] std::unique_ptr<TDbClientConnection> OpenDbClient(const TDbParams& params);

} // namespace tesvora
