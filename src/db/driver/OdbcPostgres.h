// What the ODBC driver keeps for a connection that reached a PostgreSQL
// server and speaks T-SQL to it (db/driver/PostgresTranslator.h): the
// T-SQL transaction count, the last statement's row count and error number
// and the table of the last insert, which the translated statements read
// as parameters; and the transaction steps, carried out on the server as
// SQL Server would.
//
// Transactions: the first BEGIN TRAN (or BeginTransaction) begins the
// server's transaction, a nested one only counts; COMMIT counts down and
// commits at zero; ROLLBACK rolls everything back. The PostgreSQL ODBC
// driver rolls back a failed statement alone (its default level of
// roll-back on errors), so a transaction survives a failed statement as
// on SQL Server.
#pragma once

#include <functional>
#include <map>

#include "db/driver/DbClient.h"
#include "db/driver/PostgresTranslator.h"

namespace tesvora::odbc {

class TPgSession {
public:
    using TExec = std::function<void(StringView sql)>;

    int TranCount = 0;
    int64_t RowCount = 0;
    int Error = 0;
    String IdentityTable; // lower case; empty: the last insert had none

    // Carries out a transaction step through `exec` (a statement without a
    // result). Usage error for COMMIT or ROLLBACK without a transaction and
    // for a save point outside one, as SQL Server refuses them.
    void RunControl(const TPgStep& step, const TExec& exec);
    // After a successful statement step.
    void Succeeded(const TPgStep& step, int64_t rows);
    // After a failed one: @@error as SQL Server numbers the error (1222 a
    // lock time-out, 1205 a deadlock, 2627 a duplicate key, 547 a
    // constraint, 50000 any other).
    void Failed(const std::vector<TDbDiagnostic>& diagnostics);
    // `params` with the session values a translated statement reads, for
    // the names in `names`; `identity` answers @@identity when needed.
    [[nodiscard]] TDbStatementParams WithSessionValues(const std::vector<String>& names,
                                                       const TDbStatementParams& params,
                                                       const std::function<Variant()>& identity);
    // The statement that reads the identity of the last insert (parameter
    // :t, the table).
    static StringView IdentityQuery();

    // Result columns under the names SQL Server gives: the server folds
    // names to lower case, so a column is named as the statement spells it,
    // else as the schema spells it (its columns' comments, read once per
    // connection by SchemaNamesQuery), else as the server answers.
    std::map<String, String> SchemaNames;    // lower case -> spelling
    std::map<String, String> StatementNames; // of the statement being opened
    void SpellingsOf(StringView sql);
    [[nodiscard]] String ColumnName(const String& label) const;
    static StringView SchemaNamesQuery();
};

// "SqlDialect=native" in the connection parameters: statements reach a
// PostgreSQL server as they are (administration, the schema's own DDL).
inline constexpr StringView SqlDialectParam = u"SqlDialect";

} // namespace tesvora::odbc
