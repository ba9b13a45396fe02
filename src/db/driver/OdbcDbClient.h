// The ODBC driver: Microsoft SQL Server (production) or any ODBC data
// source, through unixODBC on Linux and the Windows driver manager in the
// DLL. Statements pass unchanged except that ":Name" markers become ODBC "?"
// markers bound in order.
//
// Connection parameters (see dbparam in DbClient.h) map onto the ODBC
// connection string: OdbcDriver -> DRIVER, OdbcDsn -> DSN, HostName ->
// SERVER, Port -> PORT, Database -> DATABASE, User_Name -> UID, Password ->
// PWD, ApplicationName -> APP, "Odbc.K" -> K. Values are braced wherever
// the ODBC grammar needs it, so a value can never add a keyword of its own;
// a keyword with characters the grammar does not allow is refused.
//
// Transactions are explicit T-SQL transactions on an autocommit connection
// ("BEGIN TRANSACTION" / "COMMIT TRANSACTION" / "ROLLBACK TRANSACTION"), so
// that @@trancount is 1 from the moment a transaction begins, as the
// framework's save points expect; the read-uncommitted level is set through
// SQL_ATTR_TXN_ISOLATION when the data source offers it.
//
// A connection is broken when a diagnostic has SQLSTATE class 08 (or a
// PostgreSQL shutdown state 57P0x) or the driver reports the connection
// dead (SQL_ATTR_CONNECTION_DEAD).
#pragma once

#include <memory>

#include "db/driver/DbClient.h"

namespace tesvora {

// The connection string for `params` (Usage error for a bad keyword or
// when neither OdbcDriver nor OdbcDsn is given).
[[nodiscard]] String OdbcConnectionString(const TDbParams& params);
// One "KEY=value" element, the value braced when needed.
[[nodiscard]] String OdbcConnectionAttribute(StringView keyword, StringView value);

// A statement with ":Name" markers replaced by "?", and the parameter names
// in marker order.
struct TOdbcStatement {
    String Sql;
    std::vector<String> ParamNames;
};
[[nodiscard]] TOdbcStatement ToOdbcStatement(StringView sql);

[[nodiscard]] std::unique_ptr<TDbClientConnection> CreateOdbcDbClient();

} // namespace tesvora
