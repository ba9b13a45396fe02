// What the translations of the framework's T-SQL share, for the embedded
// engine (sqlite/SqliteTranslator.cpp) and for PostgreSQL
// (PostgresTranslator.cpp): token tests, the refusal of a statement, the
// whole-statement shapes of transactions, and the token-by-token walk over
// SELECT, INSERT, UPDATE, DELETE and schema statements, whose dialect hooks
// each translation fills in.
//
// A statement a translation cannot carry over faithfully is refused
// (EDbClientError of kind NotSupported naming the construct and the
// statement), never passed on with another meaning.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <optional>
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
inline bool IsName(const TSqlToken& t) {
    return t.Kind == TSqlTokenKind::Word || t.Kind == TSqlTokenKind::QuotedIdentifier;
}

[[nodiscard]] TTokens SignificantTokens(const TTokens& tokens);
// The statement text for messages: comments and runs of blanks folded.
[[nodiscard]] String StatementText(const TTokens& tokens);
// Raises NotSupported: "<what> is not supported <where>: <statement>".
[[noreturn]] void RefuseStatement(const TTokens& statement, StringView what, StringView where);

// ---------------------------------------------------------------------------
// Whole-statement shapes: the pattern's significant tokens against the
// statement's. Words and operators compare without regard to case (TRAN and
// TRANSACTION are one word); ":name" in the pattern takes any identifier,
// parameter or number, which is captured.
[[nodiscard]] std::optional<TTokens> MatchShape(const TTokens& significant, StringView pattern);

enum class TTranStepKind { BeginTran, CommitTran, RollbackTran, SavePoint, RollbackToSavePoint };

struct TTranStep {
    TTranStepKind Kind = TTranStepKind::BeginTran;
    String SavePoint; // SavePoint, RollbackToSavePoint
    // Runs only while a transaction is open (IF @@trancount >= 1 ...).
    bool OnlyInTransaction = false;
};

// The step of a translated program for `kind`: each translation's step kinds
// carry these names.
template <class TKind> [[nodiscard]] constexpr TKind StepKindOf(TTranStepKind kind) {
    switch (kind) {
    case TTranStepKind::BeginTran:
        return TKind::BeginTran;
    case TTranStepKind::CommitTran:
        return TKind::CommitTran;
    case TTranStepKind::RollbackTran:
        return TKind::RollbackTran;
    case TTranStepKind::SavePoint:
        return TKind::SavePoint;
    case TTranStepKind::RollbackToSavePoint:
        return TKind::RollbackToSavePoint;
    }
    return TKind::BeginTran;
}

// The transaction statements the framework sends (BEGIN / COMMIT / ROLLBACK
// / SAVE TRAN, the nested-transaction roll-back script); none for others.
[[nodiscard]] std::optional<TTranStep> TransactionShape(const TTokens& significant);

// A SET statement (its significant tokens) whose SQL Server setting both
// engines already have, or that only shapes messages and plans: nothing to
// run.
[[nodiscard]] bool IsSetOptionInForce(const TTokens& significant);

// The statements of a batch (all tokens): split at ";" outside parentheses.
[[nodiscard]] std::vector<TTokens> SplitBatch(const TTokens& all);

// "DECLARE @v INT [;] EXEC[UTE] [schema.]Proc args [;] SELECT @v [;]": how
// the framework calls a procedure for its result.
struct TProcedureCallShape {
    TTokens Name; // [schema,] procedure: identifiers
    // By position: a parameter, a number, or "OUTPUT" where @v is passed.
    std::vector<String> Arguments;
    int Outputs = 0;
};
[[nodiscard]] std::optional<TProcedureCallShape> ProcedureCallShape(const TTokens& all);

// ---------------------------------------------------------------------------
// The token-by-token rewriting of one SELECT, INSERT, UPDATE, DELETE or
// schema statement (all its tokens, comments included). Blanks and comments
// become one blank; TOP becomes LIMIT at the end of its SELECT, CONVERT
// without a style becomes CAST, "+" next to a string literal becomes "||";
// table and plan hints, functions, names and literals are the dialect's.
class TTSqlRewriter {
public:
    TTSqlRewriter(const TTSqlRewriter&) = delete;
    TTSqlRewriter& operator=(const TTSqlRewriter&) = delete;

    [[nodiscard]] String Run();

    // CREATE, DROP and ALTER: type names such as VARCHAR(20) are no calls.
    bool FSchemaStatement = false;

protected:
    // `where` ends every refusal ("by the embedded engine"); `tailWhat`
    // names what a SELECT's tail holds in the refusal of a compound SELECT.
    TTSqlRewriter(const TTokens& tokens, StringView where, StringView tailWhat);
    virtual ~TTSqlRewriter() = default;

    // A call of `t` whose "(" is at `open`: translated (true), refused, or
    // left as it stands (false).
    virtual bool Function(const TSqlToken& t, size_t open) = 0;
    // Table hints in the list at `open` (after WITH or a table name): taken
    // into account and skipped (FPos after the list).
    virtual void TableHints(size_t open) = 0;
    virtual void SystemVariable(const TSqlToken& t) = 0;
    virtual String QuotedName(const TSqlToken& t) const = 0;
    virtual String HexLiteral(StringView hexDigits) const = 0;
    virtual String CurrentTimestamp() const = 0;
    // A word at FPos that names a whole server list and is written
    // (true), or false.
    virtual bool ServerList(const TSqlToken&) { return false; }
    // The type name of a CONVERT, word by word.
    virtual String TypeWord(const TSqlToken& t) const { return t.Text; }

    [[noreturn]] void Refuse(StringView what) const;

    [[nodiscard]] size_t NextSig(size_t i) const;
    [[nodiscard]] const TSqlToken* At(size_t i) const {
        return i < FTokens.size() ? &FTokens[i] : nullptr;
    }
    // Index of the ")" matching the "(" at `open`, or the end.
    [[nodiscard]] size_t Closing(size_t open) const;
    // The number of arguments of the call whose "(" is at `open`.
    [[nodiscard]] size_t ArgumentCount(size_t open) const;
    // The words at the start of each item of the list at `open` (upper
    // case), or empty when an item does not start with a word.
    [[nodiscard]] std::vector<String> ListWords(size_t open) const;
    // Whether the list at `open` holds table hints only.
    [[nodiscard]] bool IsHintList(size_t open) const;

    void Emit(StringView text);
    void EmitSpace();
    [[nodiscard]] const TSqlToken* Last() const {
        return FHaveLast ? &FTokens[FLastSignificant] : nullptr;
    }
    // CONVERT(type, expression) at the call whose "(" is at `open` becomes
    // CAST(expression AS type); the AS part is written at the closing
    // parenthesis. A style is refused.
    void Convert(size_t open);

    // What goes at the end of the SELECT at a nesting depth.
    struct TTail {
        int Depth = 0;
        String Limit;
        String Lock;
    };
    TTail& TailAt(int depth);

    const TTokens& FTokens;
    size_t FPos = 0;
    String FOut;
    int FDepth = 0;

private:
    void Token(const TSqlToken& t);
    void WordToken(const TSqlToken& t);
    void OperatorToken(const TSqlToken& t);
    void Top();
    void FlushTail(int depth);
    [[nodiscard]] bool LastIsString() const;
    static bool IsBinaryOperand(const TSqlToken* last);

    StringView FWhere;
    StringView FTailWhat;
    std::vector<TTail> FTails;
    size_t FLastSignificant = 0;
    bool FHaveLast = false;
    struct TCast {
        int Depth;
        String Type;
    };
    std::vector<TCast> FCasts;
};

} // namespace tesvora::dbdriver
