// SQLite's errors as the diagnostics of SQL Server that the framework
// reacts to.
#include "db/driver/ClientText.h"
#include "db/driver/sqlite/SqliteInternal.h"

namespace tesvora {

namespace dbdriver {

// Maps an extended SQLite code to a SQL Server diagnostic. Order matters: busy or locked wins
// first, then the specific constraint codes, then the generic constraint case, and only then is
// the message text searched. For example, SQLITE_CONSTRAINT_UNIQUE gives SQLSTATE 23000 with
// number 2627.
TDbDiagnostic Diagnostic(int code, StringView message) {
    const String text(message);
    // The low byte is the primary result code; an extended code adds its detail in the bits above
    // it.
    const int primary = code & 0xff;
    auto contains = [&](StringView part) { return dbdriver::ContainsText(text, part); };
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return {u"HYT00", 1222, u"Lock request time out period exceeded. (" + text + u")"};
    if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE)
        return {u"23000", 2627, text};
    if (code == SQLITE_CONSTRAINT_NOTNULL)
        return {u"23000", 515, text};
    if (code == SQLITE_CONSTRAINT_FOREIGNKEY || code == SQLITE_CONSTRAINT_CHECK)
        return {u"23000", 547, text};
    // Other constraint kinds keep SQLite's own extended code as their native number.
    if (primary == SQLITE_CONSTRAINT)
        return {u"23000", code, text};
    if (contains(u"no such table"))
        return {u"42S02", 208, text};
    if (contains(u"no such column"))
        return {u"42S22", 207, text};
    if (contains(u"syntax error"))
        return {u"42000", 102, text};
    return {u"HY000", code, text};
}

String ErrorText(sqlite3* db) {
    // A null handle gives the out-of-memory text.
    if (!db)
        return u"out of memory";
    const auto* text = static_cast<const Char*>(sqlite3_errmsg16(db));
    return text ? String(text) : String();
}

} // namespace dbdriver

using dbdriver::Diagnostic;
using dbdriver::ErrorText;
using dbdriver::UpperText;

void TSqliteDbClient::Fail(int code, StringView context, StringView sql) {
    TDbDiagnostic diagnostic = Diagnostic(code, ErrorText(FDb));
    // Recorded before throwing so that the connection's error function reports it afterwards.
    FLastError = diagnostic.NativeCode;
    // SQLite ends a transaction on some errors by itself.
    if (FDb && sqlite3_get_autocommit(FDb))
        FTranCount = 0;
    // A T-SQL function that the engine has no counterpart for.
    if (const size_t at = diagnostic.Text.find(u"no such function: "); at != String::npos) {
        // at + 18 skips the 18 characters of "no such function: ", leaving the function's name.
        const String message = u"The function " + UpperText(diagnostic.Text.substr(at + 18)) +
                               u" is not supported by the embedded engine: " + String(sql);
        throw EDbClientError(TDbErrorKind::NotSupported, message, {std::move(diagnostic)},
                             String(sql));
    }
    throw EDbClientError(TDbErrorKind::Statement, String(context), {std::move(diagnostic)},
                         String(sql));
}

} // namespace tesvora
