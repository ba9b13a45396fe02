// What the embedded driver's files share: the stored date-time text,
// SQLite's errors as diagnostics, UTF-16 text, statement handles, the binding
// of parameter values and the driver's cursor. Internal to the driver: it
// includes SQLite's header, which nothing else of the framework sees.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <vector>

#include "db/driver/sqlite/SqliteDbClient.h"

namespace tesvora::dbdriver {

// Date-time text (SqliteDateTime.cpp): the stored form
// "YYYY-MM-DD HH:MM:SS.SSS".
[[nodiscard]] String DateTimeText(TDateTime value);
// "YYYY-MM-DD[( |T)HH:MM[:SS[.f...]]]" or "HH:MM[:SS[.f...]]".
[[nodiscard]] std::optional<TDateTime> ParseDateTime(StringView text);
// Exactly the stored form.
[[nodiscard]] bool IsCanonicalDateTime(StringView text);

// Errors (SqliteErrors.cpp): SQLite's codes as the SQL Server numbers the
// framework knows.
[[nodiscard]] TDbDiagnostic Diagnostic(int code, StringView message);
[[nodiscard]] String ErrorText(sqlite3* db);

inline String Utf16(const void* text, int bytes) {
    return text ? String(static_cast<const Char*>(text), size_t(bytes) / sizeof(Char)) : String();
}

inline String QuotedName(StringView name) {
    return QuotedWith(name, u'"');
}

// A prepared statement, finalized with its owner.
struct TStmt {
    sqlite3_stmt* Handle = nullptr;
    TStmt() = default;
    TStmt(const TStmt&) = delete;
    TStmt& operator=(const TStmt&) = delete;
    TStmt(TStmt&& other) noexcept : Handle(other.Handle) { other.Handle = nullptr; }
    ~TStmt() { Reset(); }
    void Reset() noexcept {
        if (Handle)
            sqlite3_finalize(Handle);
        Handle = nullptr;
    }
};

// Binding of parameter values (SqliteBinding.cpp).
// The parameter that marker `index` takes its value from: the one at the
// same place while the list follows the markers' own order and spelling (a
// provider's list does), else the first of that name without regard to
// case (`inOrder` turns false at the first name that differs).
TDbStatementParams::const_iterator ParamOf(const std::vector<String>& names, size_t index,
                                           const TDbStatementParams& params, bool& inOrder,
                                           StringView sql);
// Binds `v` to marker `i` (1-based) of `stmt`; `onlyNumbers` turns false
// when SQLite keeps a copy of the value (texts, dates, bytes).
void BindValue(sqlite3_stmt* stmt, int i, const Variant& v, const String& paramName,
               bool& onlyNumbers, StringView sql);
// Binds every marker of the leased statement from `params`.
void BindParams(const TSqliteStatementCache::TLease& lease, const TDbStatementParams& params,
                StringView sql);

// The cursor over a stepped statement (SqliteCursor.cpp); `hasRow`: the
// statement stands on its first row.
[[nodiscard]] std::unique_ptr<TDbCursor> NewSqliteCursor(TSqliteDbClient& owner,
                                                         TSqliteStatementCache::TLease stmt,
                                                         bool hasRow, String sql);

} // namespace tesvora::dbdriver
