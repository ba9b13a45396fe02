// The rewriting of a SELECT, INSERT, UPDATE, DELETE or DDL statement token
// by token: table and plan hints, TOP, system variables, the T-SQL functions
// and operators that the engine spells or runs differently.
#include "db/driver/sqlite/SqliteRewriter.h"
#include <optional>

namespace tesvora {

using dbdriver::InList;
using dbdriver::IsOp;
using dbdriver::IsWord;
using dbdriver::NotSupported;
using dbdriver::TSqlToken;
using dbdriver::TSqlTokenKind;
using dbdriver::TTokens;
using dbdriver::UpperText;

namespace {

bool IsTableHint(const TSqlToken& t) {
    return t.Kind == TSqlTokenKind::Word &&
           InList(t.Text, {u"NOLOCK",         u"READUNCOMMITTED",
                           u"READCOMMITTED",  u"READCOMMITTEDLOCK",
                           u"READPAST",       u"REPEATABLEREAD",
                           u"SERIALIZABLE",   u"HOLDLOCK",
                           u"ROWLOCK",        u"PAGLOCK",
                           u"TABLOCK",        u"TABLOCKX",
                           u"UPDLOCK",        u"XLOCK",
                           u"NOWAIT",         u"NOEXPAND",
                           u"FORCESEEK",      u"FORCESCAN",
                           u"INDEX",          u"KEEPIDENTITY",
                           u"KEEPDEFAULTS",   u"IGNORE_CONSTRAINTS",
                           u"IGNORE_TRIGGERS"});
}

bool IsUpdateLockHint(const TSqlToken& t) {
    return t.Kind == TSqlTokenKind::Word && InList(t.Text, {u"UPDLOCK", u"XLOCK", u"TABLOCKX"});
}

bool IsPlanHint(const TSqlToken& t) {
    return t.Kind == TSqlTokenKind::Word &&
           InList(t.Text,
                  {u"FAST", u"MAXDOP", u"RECOMPILE", u"KEEP", u"KEEPFIXED", u"ROBUST", u"FORCE",
                   u"OPTIMIZE", u"LOOP", u"HASH", u"MERGE", u"CONCAT", u"EXPAND"});
}

// ---------------------------------------------------------------------------
// SELECT, INSERT, UPDATE, DELETE and DDL: token by token

class TRewriter {
public:
    explicit TRewriter(const TTokens& tokens) : FTokens(tokens) {}

    String Run() {
        for (FPos = 0; FPos < FTokens.size();) {
            const TSqlToken& t = FTokens[FPos];
            if (!t.IsSignificant()) {
                EmitSpace();
                ++FPos;
                continue;
            }
            Token(t);
        }
        FlushLimit(0);
        while (!FOut.empty() && FOut.back() == u' ')
            FOut.pop_back();
        return FOut;
    }

    // The table of the first update-lock hint (UPDLOCK, XLOCK, TABLOCKX);
    // empty without one. SQLite locks no single rows, so such a read takes
    // the database's write lock, which holds until the transaction ends:
    // the next reader with such a hint waits for it, as on the server.
    [[nodiscard]] const String& WriteLockTable() const { return FWriteLockTable; }

private:
    struct TLimit {
        int Depth;
        String Count;
    };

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
    // Whether any item of the parenthesised list at `open` satisfies `test`.
    template <class Test> [[nodiscard]] bool ListHas(size_t open, Test test) const {
        const size_t close = Closing(open);
        for (size_t i = NextSig(open); i < close; i = NextSig(i))
            if (test(FTokens[i]))
                return true;
        return false;
    }

    // Index of the next significant token after `i`, or the end.
    size_t NextSig(size_t i) const {
        for (++i; i < FTokens.size(); ++i)
            if (FTokens[i].IsSignificant())
                break;
        return i;
    }
    const TSqlToken* At(size_t i) const { return i < FTokens.size() ? &FTokens[i] : nullptr; }
    // Index of the ")" matching the "(" at `open`, or the end.
    size_t Closing(size_t open) const {
        int depth = 0;
        for (size_t i = open; i < FTokens.size(); ++i) {
            if (IsOp(FTokens[i], u"("))
                ++depth;
            else if (IsOp(FTokens[i], u")") && --depth == 0)
                return i;
        }
        return FTokens.size();
    }
    // The significant tokens of ( ... ) at `open` form a comma-separated
    // list whose items start with a word accepted by `accepts`.
    template <typename TAccept> bool ListOf(size_t open, TAccept accepts) const {
        const size_t close = Closing(open);
        if (close >= FTokens.size())
            return false;
        if (NextSig(open) >= close)
            return false; // "()": a call without arguments
        bool itemStart = true;
        int depth = 0;
        for (size_t i = NextSig(open); i < close; i = NextSig(i)) {
            const TSqlToken& t = FTokens[i];
            if (depth == 0 && itemStart && !accepts(t))
                return false;
            itemStart = false;
            if (IsOp(t, u"("))
                ++depth;
            else if (IsOp(t, u")"))
                --depth;
            else if (depth == 0 && IsOp(t, u","))
                itemStart = true;
        }
        return true;
    }

    void Emit(StringView text) {
        FOut += text;
        FLastSignificant = FPos;
        FHaveLast = true;
    }
    void EmitSpace() {
        if (!FOut.empty() && FOut.back() != u' ' && FOut.back() != u'\n')
            FOut += u' ';
    }
    [[nodiscard]] const TSqlToken* Last() const {
        return FHaveLast ? &FTokens[FLastSignificant] : nullptr;
    }
    [[nodiscard]] bool LastIsString() const {
        const TSqlToken* last = Last();
        return last &&
               (last->Kind == TSqlTokenKind::String || last->Kind == TSqlTokenKind::NationalString);
    }

    void FlushLimit(int depth) {
        if (!FLimits.empty() && FLimits.back().Depth == depth) {
            EmitSpace();
            FOut += u"LIMIT " + FLimits.back().Count;
            FLimits.pop_back();
        }
    }

    void Token(const TSqlToken& t) {
        switch (t.Kind) {
        case TSqlTokenKind::Word:
            return WordToken(t);
        case TSqlTokenKind::QuotedIdentifier:
            Emit(t.Text.front() == u'[' ? QuotedWith(t.Value(), u'"') : t.Text);
            ++FPos;
            return;
        case TSqlTokenKind::NationalString:
            Emit(StringView(t.Text).substr(1));
            ++FPos;
            return;
        case TSqlTokenKind::Number:
            if (t.Text.size() > 2 && (t.Text[1] == u'x' || t.Text[1] == u'X')) {
                String hex = t.Text.substr(2);
                if (hex.size() % 2)
                    hex.insert(hex.begin(), u'0');
                Emit(u"X'" + hex + u"'");
            } else {
                Emit(t.Text);
            }
            ++FPos;
            return;
        case TSqlTokenKind::Variable:
            NotSupported(FTokens, u"The T-SQL variable " + t.Text);
        case TSqlTokenKind::SystemVariable:
            return SystemVariable(t);
        case TSqlTokenKind::Operator:
            return OperatorToken(t);
        default:
            Emit(t.Text);
            ++FPos;
            return;
        }
    }

    void SystemVariable(const TSqlToken& t) {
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
        NotSupported(FTokens, u"The system variable " + t.Text);
    }

    void WordToken(const TSqlToken& t) {
        const size_t next = NextSig(FPos);
        const TSqlToken* n = At(next);
        if (t.Text.front() == u'#')
            NotSupported(FTokens, u"The temporary table " + t.Text);
        if (InList(t.Text, {u"sysobjects", u"syscolumns", u"sysprocesses", u"sysdatabases"}))
            NotSupported(FTokens, u"The server catalogue " + t.Text);
        if (IsWord(t, u"TOP"))
            return Top();
        if (IsWord(t, u"WITH") && n && IsOp(*n, u"(") && ListOf(next, IsTableHint)) {
            // Table hints: nothing to say to SQLite, except that an update
            // lock is taken as the database's write lock (see WriteLockTable).
            if (FWriteLockTable.empty() && ListHas(next, IsUpdateLockHint))
                FWriteLockTable = PrecedingTable(FPos);
            FPos = Closing(next) + 1;
            return;
        }
        if (IsWord(t, u"OPTION") && n && IsOp(*n, u"(")) {
            if (!ListOf(next, IsPlanHint))
                NotSupported(FTokens, u"The query option");
            FlushLimit(FDepth);
            FPos = Closing(next) + 1;
            return;
        }
        if (InList(t.Text, {u"UNION", u"EXCEPT", u"INTERSECT"}) && !FLimits.empty() &&
            FLimits.back().Depth == FDepth)
            NotSupported(FTokens, u"TOP in a compound SELECT");
        if (n && IsOp(*n, u"(") && !FSchemaStatement) {
            if (IsWord(t, u"IsNull")) {
                if (ArgumentCount(next) != 2)
                    NotSupported(FTokens, u"IsNull without exactly two arguments");
                Emit(u"ifnull");
                ++FPos;
                return;
            }
            if (IsWord(t, u"getdate")) {
                Emit(u"tesvora_getdate");
                ++FPos;
                return;
            }
            if (IsWord(t, u"CONVERT"))
                return Convert(next);
            if (IsUntranslatedFunction(t.Text))
                NotSupported(FTokens, u"The function " + UpperText(t.Text));
        }
        if (IsWord(t, u"CURRENT_TIMESTAMP")) {
            Emit(u"tesvora_getdate()"); // the server's local time, not UTC text
            ++FPos;
            return;
        }
        if (IsWord(t, u"IsNull") && !FSchemaStatement)
            NotSupported(FTokens, u"IsNull without its arguments");
        Emit(t.Text);
        ++FPos;
    }

    // CONVERT(type, expression) becomes CAST(expression AS type); the AS
    // part is written at the closing parenthesis. A style argument is not
    // supported.
    void Convert(size_t open) {
        const size_t close = Closing(open);
        String type;
        size_t i = NextSig(open);
        int depth = 0;
        for (; i < close; i = NextSig(i)) {
            const TSqlToken& part = FTokens[i];
            if (depth == 0 && IsOp(part, u","))
                break;
            depth += IsOp(part, u"(") ? 1 : IsOp(part, u")") ? -1 : 0;
            type += part.Text;
        }
        if (i >= close || type.empty())
            NotSupported(FTokens, u"This CONVERT");
        depth = 0;
        for (size_t k = NextSig(i); k < close; k = NextSig(k)) {
            const TSqlToken& part = FTokens[k];
            if (depth == 0 && IsOp(part, u","))
                NotSupported(FTokens, u"CONVERT with a style");
            depth += IsOp(part, u"(") ? 1 : IsOp(part, u")") ? -1 : 0;
        }
        Emit(u"CAST(");
        ++FDepth;
        FCasts.push_back({FDepth, type});
        FPos = i + 1;
    }

    // The number of arguments of the call whose "(" is at `open`.
    size_t ArgumentCount(size_t open) const {
        const size_t close = Closing(open);
        if (NextSig(open) >= close)
            return 0;
        size_t count = 1;
        int depth = 0;
        for (size_t i = NextSig(open); i < close; i = NextSig(i)) {
            if (IsOp(FTokens[i], u"("))
                ++depth;
            else if (IsOp(FTokens[i], u")"))
                --depth;
            else if (depth == 0 && IsOp(FTokens[i], u","))
                ++count;
        }
        return count;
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

    // TOP n | TOP (expression), right after SELECT [ALL | DISTINCT].
    void Top() {
        const TSqlToken* last = Last();
        if (!last ||
            !(IsWord(*last, u"SELECT") || IsWord(*last, u"DISTINCT") || IsWord(*last, u"ALL")))
            NotSupported(FTokens, u"TOP outside a SELECT");
        size_t i = NextSig(FPos);
        String count;
        if (At(i) && IsOp(FTokens[i], u"(")) {
            const size_t close = Closing(i);
            if (close >= FTokens.size())
                NotSupported(FTokens, u"TOP");
            for (size_t k = NextSig(i); k < close; k = NextSig(k)) {
                if (FTokens[k].Kind != TSqlTokenKind::Number &&
                    FTokens[k].Kind != TSqlTokenKind::Parameter)
                    NotSupported(FTokens, u"TOP with an expression");
                count += FTokens[k].Text;
            }
            i = NextSig(close);
        } else if (At(i) && (FTokens[i].Kind == TSqlTokenKind::Number ||
                             FTokens[i].Kind == TSqlTokenKind::Parameter)) {
            count = FTokens[i].Text;
            i = NextSig(i);
        }
        if (count.empty())
            NotSupported(FTokens, u"TOP");
        if (At(i) && (IsWord(FTokens[i], u"PERCENT") || IsWord(FTokens[i], u"WITH")))
            NotSupported(FTokens, u"TOP PERCENT / WITH TIES");
        FLimits.push_back({FDepth, count});
        FPos = i;
    }

    void OperatorToken(const TSqlToken& t) {
        if (t.Text == u"..")
            NotSupported(FTokens, u"An object of another database");
        if (t.Text == u"(") {
            // An old-style table hint: "Table (NOLOCK)" or "Table Alias (NOLOCK)".
            const TSqlToken* last = Last();
            if (last &&
                (last->Kind == TSqlTokenKind::Word ||
                 last->Kind == TSqlTokenKind::QuotedIdentifier) &&
                ListOf(FPos, IsTableHint)) {
                FPos = Closing(FPos) + 1;
                return;
            }
            ++FDepth;
        } else if (t.Text == u")") {
            FlushLimit(FDepth);
            if (!FCasts.empty() && FCasts.back().Depth == FDepth) {
                Emit(u" AS " + FCasts.back().Type);
                FCasts.pop_back();
            }
            --FDepth;
        } else if (t.Text == u"+") {
            const TSqlToken* n = At(NextSig(FPos));
            const bool nextIsString =
                n && (n->Kind == TSqlTokenKind::String || n->Kind == TSqlTokenKind::NationalString);
            if (LastIsString() || nextIsString) {
                Emit(u"||");
                ++FPos;
                return;
            }
            // Between two columns, parameters or expressions the server
            // concatenates texts and adds numbers; the engine only adds.
            const bool nextIsNumber = n && n->Kind == TSqlTokenKind::Number;
            const TSqlToken* last = Last();
            const bool lastIsNumber = last && last->Kind == TSqlTokenKind::Number;
            if (IsBinaryOperand(last) && !nextIsNumber && !lastIsNumber)
                NotSupported(FTokens, u"+ between two columns, parameters or expressions");
        }
        Emit(t.Text);
        ++FPos;
    }

    // Whether `last` ends an operand, so that a "+" after it is binary.
    static bool IsBinaryOperand(const TSqlToken* last) {
        if (!last)
            return false;
        switch (last->Kind) {
        case TSqlTokenKind::QuotedIdentifier:
        case TSqlTokenKind::Parameter:
        case TSqlTokenKind::SystemVariable:
            return true;
        case TSqlTokenKind::Word:
            return !InList(last->Text,
                           {u"SELECT", u"WHERE",  u"AND",     u"OR",     u"NOT",  u"THEN",
                            u"ELSE",   u"WHEN",   u"SET",     u"BY",     u"ON",   u"IN",
                            u"IS",     u"LIKE",   u"BETWEEN", u"RETURN", u"CASE", u"DISTINCT",
                            u"ALL",    u"VALUES", u"TOP",     u"HAVING"});
        case TSqlTokenKind::Operator:
            return last->Text == u")";
        default:
            return false;
        }
    }

public:
    // CREATE, DROP and ALTER: type names such as VARCHAR(20) are no calls.
    bool FSchemaStatement = false;

private:
    const TTokens& FTokens;
    size_t FPos = 0;
    String FOut;
    int FDepth = 0;
    std::vector<TLimit> FLimits;
    size_t FLastSignificant = 0;
    bool FHaveLast = false;
    String FWriteLockTable;
    struct TCast {
        int Depth;
        String Type;
    };
    std::vector<TCast> FCasts;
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
            TRewriter rewriter(*byValue);
            String sql = rewriter.Run();
            return {std::move(sql), rewriter.WriteLockTable()};
        }
    }
    TRewriter rewriter(tokens);
    rewriter.FSchemaStatement = schemaStatement;
    String sql = rewriter.Run();
    return {std::move(sql), rewriter.WriteLockTable()};
}

} // namespace tesvora
