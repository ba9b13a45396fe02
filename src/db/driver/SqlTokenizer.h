// A tokenizer for the T-SQL that the framework sends.
//
// The drivers work on tokens, never on raw text: parameter markers, table
// hints and system variables inside string literals, quoted identifiers and
// comments are text and stay untouched. Joining the Text of all tokens gives
// back the input exactly.
#pragma once

#include <vector>

#include "util/Types.h"

namespace tesvora::dbdriver {

enum class TSqlTokenKind {
    Whitespace,
    LineComment,      // -- up to the end of the line
    BlockComment,     // /* ... */, nested as T-SQL nests them
    Word,             // keywords and plain identifiers (also #temp names)
    QuotedIdentifier, // [name] or "name"
    String,           // 'text' with '' for a quote
    NationalString,   // N'text'
    Number,           // 12, 1.5, .5, 1e3, 0x1F
    Parameter,        // :name (a statement parameter marker)
    Variable,         // @name (a T-SQL local variable)
    SystemVariable,   // @@name
    Operator          // punctuation; <> <= >= != !< !> :: .. are one token
};

struct TSqlToken {
    TSqlTokenKind Kind = TSqlTokenKind::Whitespace;
    String Text;       // exactly as in the input
    size_t Offset = 0; // position in the input

    // Comments and whitespace carry no meaning.
    [[nodiscard]] bool IsSignificant() const {
        return Kind != TSqlTokenKind::Whitespace && Kind != TSqlTokenKind::LineComment &&
               Kind != TSqlTokenKind::BlockComment;
    }
    // A word or operator equal to `text` without regard to case.
    [[nodiscard]] bool Is(StringView text) const;
    // Identifier of a Word or QuotedIdentifier without quotes; the name of a
    // Parameter, Variable or SystemVariable without its sigil; the content
    // of a string without quotes and with doubled quotes undone.
    [[nodiscard]] String Value() const;
};

// Throws EDbClientError (Usage) for an unterminated string, quoted
// identifier or comment, naming its position.
[[nodiscard]] std::vector<TSqlToken> TokenizeSql(StringView sql);

// The names of the parameter markers in order of appearance (repeats
// included).
[[nodiscard]] std::vector<String> SqlParameterNames(const std::vector<TSqlToken>& tokens);

} // namespace tesvora::dbdriver
