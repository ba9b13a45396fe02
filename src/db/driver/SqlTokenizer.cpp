/*
 * Splits T-SQL text into tokens that cover the input without gaps. TScanner walks the text once:
 * each Scan call consumes one token starting at FPos and returns its kind, and Run cuts the
 * token's text from the span between the old and the new position. Strings, quoted identifiers and
 * block comments throw EDbClientError when the input ends before they close. TSqlToken::Is,
 * TSqlToken::Value and SqlParameterNames then read keywords, names and literal contents out of the
 * scanned tokens.
 */
#include "db/driver/SqlTokenizer.h"

#include "db/driver/ClientText.h"
#include "db/driver/DbClient.h"

namespace tesvora::dbdriver {

namespace {

// Every character above 0x7F counts as a letter, so identifiers with non-ASCII characters scan as
// words.
bool IsLetter(Char c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c > 0x7F;
}
bool IsDigit(Char c) {
    return c >= u'0' && c <= u'9';
}
bool IsHexDigit(Char c) {
    return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
bool IsSpace(Char c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v';
}
bool IsIdentStart(Char c) {
    return IsLetter(c) || c == u'_';
}
// @, # and $ may continue an identifier, but only some token kinds may start with them (see Scan).
bool IsIdentPart(Char c) {
    return IsLetter(c) || IsDigit(c) || c == u'_' || c == u'@' || c == u'#' || c == u'$';
}

// Reports the position counted from 1: a quote at offset 0 gives position 1. The whole statement
// goes with the error.
[[noreturn]] void Unterminated(StringView what, size_t offset, StringView sql) {
    throw EDbClientError(TDbErrorKind::Usage,
                         u"Unterminated " + String(what) + u" at position " +
                             IntText(int64_t(offset) + 1) + u" of the statement",
                         {}, String(sql));
}

class TScanner {
public:
    explicit TScanner(StringView sql) : FSql(sql) {}

    // Each token's Offset is its start and its Text the exact slice consumed, so joining all Text
    // values gives back sql.
    std::vector<TSqlToken> Run() {
        std::vector<TSqlToken> tokens;
        while (FPos < FSql.size()) {
            const size_t start = FPos;
            const TSqlTokenKind kind = Scan();
            tokens.push_back({kind, String(FSql.substr(start, FPos - start)), start});
        }
        return tokens;
    }

private:
    // Reading past the end yields character 0, which no test in Scan accepts, so lookahead needs
    // no bounds checks.
    Char At(size_t i) const { return i < FSql.size() ? FSql[i] : Char(0); }

    // The order of the tests matters: "--" is seen before "-" as an operator, N' before a word
    // starting with N, and @@ before @. For example "N'x'" gives one NationalString rather than
    // the word N followed by a string.
    TSqlTokenKind Scan() {
        const Char c = At(FPos);
        const Char n = At(FPos + 1);
        if (IsSpace(c)) {
            while (FPos < FSql.size() && IsSpace(FSql[FPos]))
                ++FPos;
            return TSqlTokenKind::Whitespace;
        }
        if (c == u'-' && n == u'-') {
            while (FPos < FSql.size() && FSql[FPos] != u'\n' && FSql[FPos] != u'\r')
                ++FPos;
            return TSqlTokenKind::LineComment;
        }
        if (c == u'/' && n == u'*')
            return BlockComment();
        // Skips the N so that Quoted starts on the quote.
        if ((c == u'N' || c == u'n') && n == u'\'') {
            ++FPos;
            Quoted(u'\'', u"string");
            return TSqlTokenKind::NationalString;
        }
        if (c == u'\'') {
            Quoted(u'\'', u"string");
            return TSqlTokenKind::String;
        }
        if (c == u'"') {
            Quoted(u'"', u"quoted identifier");
            return TSqlTokenKind::QuotedIdentifier;
        }
        if (c == u'[') {
            Quoted(u']', u"bracketed identifier");
            return TSqlTokenKind::QuotedIdentifier;
        }
        // @@ needs an identifier character after it; a bare "@@" or "@" falls through to Operator
        // as single characters.
        if (c == u'@' && n == u'@' && IsIdentPart(At(FPos + 2))) {
            FPos += 2;
            Identifier();
            return TSqlTokenKind::SystemVariable;
        }
        if (c == u'@' && IsIdentPart(n)) {
            ++FPos;
            Identifier();
            return TSqlTokenKind::Variable;
        }
        // A colon followed by an identifier start is a parameter marker; "::" is left to Operator.
        if (c == u':' && IsIdentStart(n)) {
            ++FPos;
            Identifier();
            return TSqlTokenKind::Parameter;
        }
        if (IsDigit(c) || (c == u'.' && IsDigit(n)))
            return Number();
        // # may start a word so that a #temp name is one token.
        if (IsIdentStart(c) || c == u'#') {
            Identifier();
            return TSqlTokenKind::Word;
        }
        return Operator();
    }

    void Identifier() {
        while (FPos < FSql.size() && IsIdentPart(FSql[FPos]))
            ++FPos;
    }

    // From the opening character to the closing one; the closing character
    // written twice stands for itself.
    void Quoted(Char close, StringView what) {
        // start is the opening character, used for the error position. In 'it''s' the doubled
        // quote is skipped in one step and the scan ends after the final quote.
        const size_t start = FPos;
        ++FPos;
        for (;;) {
            if (FPos >= FSql.size())
                Unterminated(what, start, FSql);
            if (FSql[FPos] == close) {
                if (At(FPos + 1) == close) {
                    FPos += 2;
                    continue;
                }
                ++FPos;
                return;
            }
            ++FPos;
        }
    }

    TSqlTokenKind BlockComment() {
        const size_t start = FPos;
        int depth = 0;
        while (FPos < FSql.size()) {
            if (At(FPos) == u'/' && At(FPos + 1) == u'*') {
                ++depth;
                FPos += 2;
            } else if (At(FPos) == u'*' && At(FPos + 1) == u'/') {
                --depth;
                FPos += 2;
                if (depth == 0)
                    return TSqlTokenKind::BlockComment;
            } else {
                ++FPos;
            }
        }
        // Reached only when the text ends while depth is still above zero.
        Unterminated(u"comment", start, FSql);
    }

    TSqlTokenKind Number() {
        // The hex form takes any number of hex digits after "0x", possibly none, so "0x" alone is
        // a Number token.
        if (At(FPos) == u'0' && (At(FPos + 1) == u'x' || At(FPos + 1) == u'X')) {
            FPos += 2;
            while (IsHexDigit(At(FPos)))
                ++FPos;
            return TSqlTokenKind::Number;
        }
        while (IsDigit(At(FPos)))
            ++FPos;
        // A dot followed by another dot is left for the ".." operator, so "1..2" gives 1, .., 2.
        if (At(FPos) == u'.' && At(FPos + 1) != u'.') {
            ++FPos;
            while (IsDigit(At(FPos)))
                ++FPos;
        }
        // The exponent is taken only when digits follow, optionally after a sign: "1e3" and "1e-3"
        // are one number, while in "1e" the e starts a new word.
        if ((At(FPos) == u'e' || At(FPos) == u'E') &&
            (IsDigit(At(FPos + 1)) ||
             ((At(FPos + 1) == u'+' || At(FPos + 1) == u'-') && IsDigit(At(FPos + 2))))) {
            // Skips the e and either the sign or the first digit; the loop takes the rest.
            FPos += 2;
            while (IsDigit(At(FPos)))
                ++FPos;
        }
        return TSqlTokenKind::Number;
    }

    // Only the listed pairs are taken whole; any other character becomes a one-character operator,
    // e.g. ";" or "*".
    TSqlTokenKind Operator() {
        static constexpr StringView pairs[] = {u"<>", u"<=", u">=", u"!=",
                                               u"!<", u"!>", u"::", u".."};
        for (StringView pair : pairs)
            if (FSql.substr(FPos, 2) == pair) {
                FPos += 2;
                return TSqlTokenKind::Operator;
            }
        ++FPos;
        return TSqlTokenKind::Operator;
    }

    StringView FSql;
    size_t FPos = 0;
};

} // namespace

// Only Word and Operator tokens can match, so a string or quoted identifier with the same text
// never does.
bool TSqlToken::Is(StringView text) const {
    return (Kind == TSqlTokenKind::Word || Kind == TSqlTokenKind::Operator) && SameText(Text, text);
}

String TSqlToken::Value() const {
    switch (Kind) {
    case TSqlTokenKind::QuotedIdentifier:
        // The closing character passed depends on how the identifier opened.
        return Unquoted(Text, Text.front() == u'[' ? u']' : u'"');
    case TSqlTokenKind::String:
        return Unquoted(Text, u'\'');
    case TSqlTokenKind::NationalString:
        // Drops the N prefix first, leaving only the quoted part.
        return Unquoted(StringView(Text).substr(1), u'\'');
    case TSqlTokenKind::Parameter:
    case TSqlTokenKind::Variable:
        return Text.substr(1);
    case TSqlTokenKind::SystemVariable:
        // A system variable loses both @ characters.
        return Text.substr(2);
    default:
        return Text;
    }
}

std::vector<TSqlToken> TokenizeSql(StringView sql) {
    return TScanner(sql).Run();
}

// Keeps order and repeats: ":a = :b OR :a" gives a, b, a. Markers inside strings or comments are
// not Parameter tokens and are not listed.
std::vector<String> SqlParameterNames(const std::vector<TSqlToken>& tokens) {
    std::vector<String> names;
    for (const TSqlToken& token : tokens)
        if (token.Kind == TSqlTokenKind::Parameter)
            names.push_back(token.Value());
    return names;
}

} // namespace tesvora::dbdriver
