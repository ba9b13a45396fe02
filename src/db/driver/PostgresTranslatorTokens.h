// The token helpers that the T-SQL to PostgreSQL translation's files share:
// the statement shapes (PostgresTranslator.cpp) and the token-by-token
// rewriting of queries, data changes and schema statements
// (PostgresRewriter.cpp).
#pragma once

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "db/driver/ClientText.h"
#include "db/driver/DbClient.h"
#include "db/driver/SqlTokenizer.h"

namespace tesvora::pgtranslate {

using dbdriver::SameText;
using dbdriver::TSqlToken;
using dbdriver::TSqlTokenKind;
using dbdriver::UpperText;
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
inline bool IsName(const TSqlToken& t) {
    return t.Kind == TSqlTokenKind::Word || t.Kind == TSqlTokenKind::QuotedIdentifier;
}

inline String LowerText(StringView text) {
    String lower(text);
    for (Char& c : lower)
        if (c >= u'A' && c <= u'Z')
            c = Char(c - u'A' + u'a');
    return lower;
}
// The statement text for messages: comments and runs of blanks folded.
inline String StatementText(const TTokens& tokens) {
    String text;
    for (const TSqlToken& t : tokens) {
        if (!t.IsSignificant()) {
            if (!text.empty() && text.back() != u' ')
                text += u' ';
            continue;
        }
        text += t.Text;
    }
    while (!text.empty() && text.back() == u' ')
        text.pop_back();
    return text;
}

[[noreturn]] inline void NotSupported(const TTokens& statement, StringView what) {
    const String text = StatementText(statement);
    throw EDbClientError(TDbErrorKind::NotSupported,
                         String(what) + u" is not supported on PostgreSQL: " + text, {}, text);
}

// A SELECT, INSERT, UPDATE, DELETE or schema statement, token by token;
// `query` for a SELECT, `schemaStatement` for CREATE, DROP and ALTER.
[[nodiscard]] String RewriteForPostgres(const TTokens& tokens, bool query, bool schemaStatement);

} // namespace tesvora::pgtranslate
