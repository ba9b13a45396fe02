// The rewriting of a SELECT, INSERT, UPDATE, DELETE or DDL statement token
// by token for the embedded engine: table hints (an update lock takes the
// database's write lock), system variables, the T-SQL functions the engine
// spells or runs differently. The walk itself is TTSqlRewriter's.
#include "db/driver/sqlite/SqliteRewriter.h"

#include <optional>

namespace tesvora {

using dbdriver::InList;
using dbdriver::IsOp;
using dbdriver::IsWord;
using dbdriver::TSqlToken;
using dbdriver::TSqlTokenKind;
using dbdriver::TTokens;
using dbdriver::UpperText;

namespace {

bool IsUpdateLockHint(StringView word) {
    return InList(word, {u"UPDLOCK", u"XLOCK", u"TABLOCKX"});
}

class TSqliteRewriter final : public dbdriver::TTSqlRewriter {
public:
    explicit TSqliteRewriter(const TTokens& tokens)
        : TTSqlRewriter(tokens, dbdriver::SqliteRefusal, u"TOP") {}

    // The table of the first update-lock hint (UPDLOCK, XLOCK, TABLOCKX);
    // empty without one. SQLite locks no single rows, so such a read takes
    // the database's write lock, which holds until the transaction ends:
    // the next reader with such a hint waits for it, as on the server.
    [[nodiscard]] const String& WriteLockTable() const { return FWriteLockTable; }

private:
    // The index of the significant token before `i`, or npos.
    [[nodiscard]] size_t PrevSig(size_t i) const {
        while (i > 0)
            if (FTokens[--i].IsSignificant())
                return i;
        return TTokens::size_type(-1);
    }
    // The table named before the hint at `with`: "dbo.T WITH", "T WITH",
    // "T alias WITH" or "T AS alias WITH".
    [[nodiscard]] String PrecedingTable(size_t with) const {
        const size_t npos = TTokens::size_type(-1);
        size_t name = PrevSig(with);
        if (name == npos)
            return {};
        size_t before = PrevSig(name);
        if (before != npos && !IsOp(FTokens[before], u".") &&
            (FTokens[before].Kind == TSqlTokenKind::Word ||
             FTokens[before].Kind == TSqlTokenKind::QuotedIdentifier) &&
            !InList(FTokens[before].Text, {u"FROM", u"JOIN", u"UPDATE", u"INTO"})) {
            name = IsWord(FTokens[before], u"AS") ? PrevSig(before) : before; // an alias
            before = name == npos ? npos : PrevSig(name);
        }
        if (name == npos)
            return {};
        String table = FTokens[name].Text;
        if (before != npos && IsOp(FTokens[before], u".")) {
            const size_t schema = PrevSig(before);
            if (schema != npos)
                table = FTokens[schema].Text + u"." + table;
        }
        return table;
    }

    // Table hints: nothing to say to SQLite, except that an update lock is
    // taken as the database's write lock (see WriteLockTable).
    void TableHints(size_t open) override {
        if (FWriteLockTable.empty()) {
            const std::vector<String> hints = ListWords(open);
            const size_t before = PrevSig(open); // WITH, or the table's name
            if (std::any_of(hints.begin(), hints.end(), IsUpdateLockHint))
                FWriteLockTable = PrecedingTable(IsWord(FTokens[before], u"WITH") ? before : open);
        }
        FPos = Closing(open) + 1;
    }

    bool Function(const TSqlToken& t, size_t open) override {
        if (IsWord(t, u"IsNull")) {
            if (ArgumentCount(open) != 2)
                Refuse(u"IsNull without exactly two arguments");
            Emit(u"ifnull");
            ++FPos;
            return true;
        }
        if (IsWord(t, u"getdate")) {
            Emit(u"tesvora_getdate");
            ++FPos;
            return true;
        }
        if (IsWord(t, u"CONVERT")) {
            Convert(open);
            return true;
        }
        if (IsUntranslatedFunction(t.Text))
            Refuse(u"The function " + UpperText(t.Text));
        return false;
    }

    String QuotedName(const TSqlToken& t) const override {
        return t.Text.front() == u'[' ? QuotedWith(t.Value(), u'"') : t.Text;
    }
    String HexLiteral(StringView hexDigits) const override {
        return u"X'" + String(hexDigits) + u"'";
    }
    // The server's local time, not UTC text.
    String CurrentTimestamp() const override { return u"tesvora_getdate()"; }

    void SystemVariable(const TSqlToken& t) override {
        const String name = UpperText(t.Value());
        const std::pair<StringView, StringView> map[] = {
            {u"TRANCOUNT", u"tesvora_trancount()"}, {u"SPID", u"tesvora_spid()"},
            {u"IDENTITY", u"tesvora_identity()"},   {u"ROWCOUNT", u"tesvora_rowcount()"},
            {u"ERROR", u"tesvora_error()"},         {u"VERSION", u"tesvora_version()"}};
        for (const auto& [from, to] : map)
            if (name == from) {
                Emit(to);
                ++FPos;
                return;
            }
        Refuse(u"The system variable " + t.Text);
    }

    // T-SQL functions that the engine lacks or that give another result
    // there (REPLACE and SUBSTRING compare or count differently, AVG of
    // integers keeps the fraction, LOG has another base, ...). CONVERT
    // without a style becomes CAST, which the engine runs as the server. Functions the engine
    // does not know at all fail when the statement is prepared.
    static bool IsUntranslatedFunction(StringView name) {
        return InList(name, {u"DATEADD",
                             u"DATEDIFF",
                             u"DATEDIFF_BIG",
                             u"DATEPART",
                             u"DATENAME",
                             u"DATEFROMPARTS",
                             u"EOMONTH",
                             u"YEAR",
                             u"MONTH",
                             u"DAY",
                             u"GETUTCDATE",
                             u"SYSDATETIME",
                             u"TRY_CONVERT",
                             u"TRY_CAST",
                             u"PARSE",
                             u"FORMAT",
                             u"STR",
                             u"AVG",
                             u"REPLACE",
                             u"SUBSTRING",
                             u"SUBSTR",
                             u"LEFT",
                             u"RIGHT",
                             u"STUFF",
                             u"PATINDEX",
                             u"REPLICATE",
                             u"REVERSE",
                             u"DATALENGTH",
                             u"CONCAT",
                             u"TRIM",
                             u"ROUND",
                             u"LOG",
                             u"RAND",
                             u"NEWID",
                             u"ISDATE",
                             u"ISNUMERIC",
                             u"SCOPE_IDENTITY",
                             u"IDENT_CURRENT",
                             u"OBJECT_ID",
                             u"DB_NAME",
                             u"CHOOSE",
                             u"STRING_AGG",
                             u"GROUP_CONCAT",
                             u"PRINTF",
                             u"INSTR"});
    }

    String FWriteLockTable;
};

} // namespace

namespace {

// Words and operators around a comparison that leave it a whole condition:
// before the column (or parameter) and after the parameter (or column).
bool OpensCondition(const TSqlToken& t) {
    return IsOp(t, u"(") ||
           (t.Kind == TSqlTokenKind::Word &&
            InList(t.Text, {u"WHERE", u"AND", u"OR", u"ON", u"NOT", u"WHEN", u"HAVING"}));
}
bool ClosesCondition(const TSqlToken* t) {
    return t == nullptr || IsOp(*t, u")") || IsOp(*t, u";") ||
           (t->Kind == TSqlTokenKind::Word &&
            InList(t->Text, {u"AND", u"OR", u"ORDER", u"GROUP", u"LIMIT", u"THEN", u"ELSE", u"END",
                             u"WHEN", u"UNION", u"EXCEPT", u"INTERSECT", u"HAVING"}));
}

bool IsRangeOperator(const TSqlToken& t) {
    return t.Kind == TSqlTokenKind::Operator &&
           (t.Text == u"<" || t.Text == u"<=" || t.Text == u">" || t.Text == u">=");
}

String Mirrored(const String& op) {
    return op == u"<" ? u">" : op == u"<=" ? u">=" : op == u">" ? u"<" : u"<=";
}

// The date-time comparisons of a statement made to compare by value: each
// "column op :p" (or ":p op column") that is a whole condition becomes
//   (column op tesvora_dt_bound(:p, 'op') AND tesvora_dt_compare(column, :p, 'op'))
// where column is a plain or qualified name of a date-time column. Anything
// else stays as it is.
// None when nothing changes.
std::optional<TTokens> CompareDateTimesByValue(const TTokens& tokens,
                                               const std::vector<String>& columns) {
    std::vector<size_t> sig;
    for (size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i].IsSignificant())
            sig.push_back(i);
    const auto isName = [&](size_t k) {
        return k < sig.size() && (tokens[sig[k]].Kind == TSqlTokenKind::Word ||
                                  tokens[sig[k]].Kind == TSqlTokenKind::QuotedIdentifier);
    };
    const auto isParam = [&](size_t k) {
        return k < sig.size() && tokens[sig[k]].Kind == TSqlTokenKind::Parameter;
    };
    // The significant tokens of a column name starting at k: 1 or 3 (a.b).
    const auto columnAt = [&](size_t k) -> size_t {
        if (!isName(k))
            return 0;
        const size_t n =
            k + 2 < sig.size() && IsOp(tokens[sig[k + 1]], u".") && isName(k + 2) ? 3 : 1;
        const String name = tokens[sig[k + n - 1]].Value();
        const bool dateTime = std::any_of(columns.begin(), columns.end(), [&](const String& c) {
            return SameText(c, name, TCaseFold::Ascii);
        });
        return dateTime ? n : 0;
    };
    TTokens out;
    size_t copied = 0; // tokens[copied...] not yet in `out`
    for (size_t k = 1; k + 1 < sig.size(); ++k) {
        if (!OpensCondition(tokens[sig[k - 1]]))
            continue;
        size_t colLen = columnAt(k), opAt = 0, paramAt = 0, colAt = k;
        bool paramFirst = false;
        if (colLen > 0 && k + colLen + 1 < sig.size() && IsRangeOperator(tokens[sig[k + colLen]]) &&
            isParam(k + colLen + 1)) {
            opAt = k + colLen;
            paramAt = opAt + 1;
        } else if (isParam(k) && k + 1 < sig.size() && IsRangeOperator(tokens[sig[k + 1]]) &&
                   (colLen = columnAt(k + 2)) > 0) {
            paramFirst = true;
            paramAt = k;
            opAt = k + 1;
            colAt = k + 2;
        } else {
            continue;
        }
        const size_t last = paramFirst ? colAt + colLen - 1 : paramAt;
        if (!ClosesCondition(last + 1 < sig.size() ? &tokens[sig[last + 1]] : nullptr))
            continue;
        String column;
        for (size_t c = colAt; c < colAt + colLen; ++c)
            column += tokens[sig[c]].Text;
        const String& param = tokens[sig[paramAt]].Text;
        const String op = paramFirst ? Mirrored(tokens[sig[opAt]].Text) : tokens[sig[opAt]].Text;
        const String text = u"(" + column + u" " + op + u" tesvora_dt_bound(" + param + u", '" +
                            op + u"') AND tesvora_dt_compare(" + column + u", " + param + u", '" +
                            op + u"'))";
        out.insert(out.end(), tokens.begin() + static_cast<std::ptrdiff_t>(copied),
                   tokens.begin() + static_cast<std::ptrdiff_t>(sig[k]));
        for (TSqlToken& t : dbdriver::TokenizeSql(text)) {
            t.Offset = tokens[sig[k]].Offset;
            out.push_back(std::move(t));
        }
        copied = sig[last] + 1;
        k = last;
    }
    if (copied == 0)
        return std::nullopt;
    out.insert(out.end(), tokens.begin() + static_cast<std::ptrdiff_t>(copied), tokens.end());
    return out;
}

} // namespace

dbdriver::TSqliteRewrite
dbdriver::RewriteSqliteStatement(const TTokens& tokens, bool schemaStatement,
                                 const std::vector<String>& dateTimeColumns) {
    if (!schemaStatement && !dateTimeColumns.empty()) {
        if (const std::optional<TTokens> byValue =
                CompareDateTimesByValue(tokens, dateTimeColumns)) {
            TSqliteRewriter rewriter(*byValue);
            String sql = rewriter.Run();
            return {std::move(sql), rewriter.WriteLockTable()};
        }
    }
    TSqliteRewriter rewriter(tokens);
    rewriter.FSchemaStatement = schemaStatement;
    String sql = rewriter.Run();
    return {std::move(sql), rewriter.WriteLockTable()};
}

} // namespace tesvora
