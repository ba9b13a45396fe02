// The token helpers that the T-SQL to PostgreSQL translation's files share:
// the statement shapes (PostgresTranslator.cpp) and the token-by-token
// rewriting of queries, data changes and schema statements
// (PostgresRewriter.cpp), on what the embedded engine's translation shares.
#pragma once

#include "db/driver/TSqlRewriting.h"

namespace tesvora::pgtranslate {

using dbdriver::InList;
using dbdriver::IsName;
using dbdriver::IsOp;
using dbdriver::IsWord;
using dbdriver::SameText;
using dbdriver::TSqlToken;
using dbdriver::TSqlTokenKind;
using dbdriver::TTokens;
using dbdriver::UpperText;

inline constexpr StringView PostgresRefusal = u"on PostgreSQL";

inline String LowerText(StringView text) {
    String lower(text);
    for (Char& c : lower)
        if (c >= u'A' && c <= u'Z')
            c = Char(c - u'A' + u'a');
    return lower;
}

[[noreturn]] inline void NotSupported(const TTokens& statement, StringView what) {
    dbdriver::RefuseStatement(statement, what, PostgresRefusal);
}

// A SELECT, INSERT, UPDATE, DELETE or schema statement, token by token;
// `query` for a SELECT, `schemaStatement` for CREATE, DROP and ALTER.
[[nodiscard]] String RewriteForPostgres(const TTokens& tokens, bool query, bool schemaStatement);

} // namespace tesvora::pgtranslate
