// What the T-SQL translation's files share: token tests, the refusal of a
// statement, and the rewriting of one statement's tokens
// (SqliteRewriter.cpp).
#pragma once

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "db/driver/ClientText.h"
#include "db/driver/SqlTokenizer.h"

namespace tesvora::dbdriver {

using TTokens = std::vector<TSqlToken>;

inline bool IsWord(const TSqlToken& t, StringView word) {
    return t.Kind == TSqlTokenKind::Word && SameText(t.Text, word);
}
inline bool IsOp(const TSqlToken& t, StringView op) {
    return t.Kind == TSqlTokenKind::Operator && t.Text == op;
}

inline bool InList(StringView word, std::initializer_list<StringView> list) {
    return std::any_of(list.begin(), list.end(), [&](StringView w) { return SameText(w, word); });
}

// Raises NotSupported naming `what` and the statement (SqliteTranslator.cpp).
[[noreturn]] void NotSupported(const TTokens& statement, StringView what);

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
