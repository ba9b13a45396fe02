// What the embedded engine's T-SQL translation files share: its refusal of
// a statement and the rewriting of one statement's tokens
// (SqliteRewriter.cpp), on the walk that the PostgreSQL translation shares.
#pragma once

#include "db/driver/TSqlRewriting.h"

namespace tesvora::dbdriver {

inline constexpr StringView SqliteRefusal = u"by the embedded engine";

[[noreturn]] inline void NotSupported(const TTokens& statement, StringView what) {
    RefuseStatement(statement, what, SqliteRefusal);
}

struct TSqliteRewrite {
    String Sql;
    // The table of the first update-lock hint (UPDLOCK, XLOCK, TABLOCKX);
    // empty without one.
    String WriteLockTable;
};

// A SELECT, INSERT, UPDATE, DELETE or DDL statement (all its tokens) in the
// engine's SQL; `schemaStatement`: CREATE, DROP or ALTER, whose type names
// such as VARCHAR(20) are no calls.
// `dateTimeColumns`: the names of the database's date-time columns (any
// case); a comparison of such a column with a parameter marker (<, <=, >,
// >=) is made to compare by value (see tesvora_dt_compare).
[[nodiscard]] TSqliteRewrite
RewriteSqliteStatement(const TTokens& tokens, bool schemaStatement,
                       const std::vector<String>& dateTimeColumns = {});

} // namespace tesvora::dbdriver
