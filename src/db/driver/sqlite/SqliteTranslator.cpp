#include "db/driver/sqlite/SqliteTranslator.h"

#include <algorithm>
#include <optional>

#include "db/driver/ClientText.h"
#include "db/driver/SqlTokenizer.h"

namespace tesvora {

using dbdriver::SameText;
using dbdriver::TSqlToken;
using dbdriver::TSqlTokenKind;
using dbdriver::UpperText;

String TSqliteStep::Render() const {
    String text = OnlyInTransaction ? u"IF @@trancount >= 1: " : u"";
    switch (Kind) {
    case TSqliteStepKind::Sql:
        return text + u"SQL: " + Text;
    case TSqliteStepKind::BeginTran:
        return text + u"BEGIN TRAN";
    case TSqliteStepKind::CommitTran:
        return text + u"COMMIT TRAN";
    case TSqliteStepKind::RollbackTran:
        return text + u"ROLLBACK TRAN";
    case TSqliteStepKind::SavePoint:
        return text + u"SAVEPOINT " + Text;
    case TSqliteStepKind::RollbackToSavePoint:
        return text + u"ROLLBACK TO " + Text;
    case TSqliteStepKind::ProcedureCall: {
        String call = text + u"CALL " + Text + u"(";
        for (size_t i = 0; i < Arguments.size(); ++i)
            call += (i == 0 ? u"" : u", ") + Arguments[i];
        return call + u")";
    }
    }
    return text;
}

String TSqliteProgram::Render() const {
    String text;
    for (const TSqliteStep& step : Steps)
        text += (text.empty() ? u"" : u"\n") + step.Render();
    return text;
}

namespace {

using TTokens = std::vector<TSqlToken>;

bool IsWord(const TSqlToken& t, StringView word) {
    return t.Kind == TSqlTokenKind::Word && SameText(t.Text, word);
}
bool IsOp(const TSqlToken& t, StringView op) {
    return t.Kind == TSqlTokenKind::Operator && t.Text == op;
}

bool InList(StringView word, std::initializer_list<StringView> list) {
    return std::any_of(list.begin(), list.end(), [&](StringView w) { return SameText(w, word); });
}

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

// The statement text for messages: comments and runs of blanks folded.
String StatementText(const TTokens& tokens) {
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

[[noreturn]] void NotSupported(const TTokens& statement, StringView what) {
    const String text = StatementText(statement);
    throw EDbClientError(TDbErrorKind::NotSupported,
                         String(what) + u" is not supported by the embedded engine: " + text, {},
                         text);
}

// ---------------------------------------------------------------------------
// Whole-statement patterns: the pattern's tokens against the statement's
// significant ones. Words and operators compare without regard to case
// (TRAN and TRANSACTION are the same word); ":name" in the pattern takes
// any identifier.

bool SameWord(StringView a, StringView b) {
    auto norm = [](StringView w) { return SameText(w, u"TRANSACTION") ? StringView(u"TRAN") : w; };
    return SameText(norm(a), norm(b));
}

std::optional<std::vector<String>> Match(const TTokens& significant, StringView pattern) {
    TTokens wanted;
    for (TSqlToken& t : dbdriver::TokenizeSql(pattern))
        if (t.IsSignificant())
            wanted.push_back(std::move(t));
    if (wanted.size() != significant.size())
        return std::nullopt;
    std::vector<String> captures;
    for (size_t i = 0; i < wanted.size(); ++i) {
        const TSqlToken& w = wanted[i];
        const TSqlToken& s = significant[i];
        if (w.Kind == TSqlTokenKind::Parameter) {
            if (s.Kind != TSqlTokenKind::Word && s.Kind != TSqlTokenKind::QuotedIdentifier)
                return std::nullopt;
            captures.push_back(s.Value());
        } else if (w.Kind != s.Kind || !SameWord(w.Text, s.Text)) {
            return std::nullopt;
        }
    }
    return captures;
}

TSqliteStep Step(TSqliteStepKind kind, String text = {}, bool onlyInTransaction = false) {
    TSqliteStep step;
    step.Kind = kind;
    step.Text = std::move(text);
    step.OnlyInTransaction = onlyInTransaction;
    return step;
}

constexpr StringView RollbackScript =
    u"DECLARE @Version VARCHAR(60), @IX INT SELECT @Version = @@version "
    u"SELECT @IX =CHARINDEX('2000', @Version) IF @IX = 0 BEGIN "
    u"IF (SELECT @@trancount) >= 1 AND XACT_STATE() <> -1 Rollback Transaction :a END "
    u"ELSE IF (SELECT @@trancount) >= 1 Rollback Transaction :b";

std::optional<TSqliteStep> TransactionStatement(const TTokens& s) {
    if (Match(s, u"BEGIN TRAN") || Match(s, u"BEGIN TRAN :n"))
        return Step(TSqliteStepKind::BeginTran);
    if (Match(s, u"COMMIT") || Match(s, u"COMMIT TRAN") || Match(s, u"COMMIT WORK") ||
        Match(s, u"COMMIT TRAN :n"))
        return Step(TSqliteStepKind::CommitTran);
    if (Match(s, u"ROLLBACK") || Match(s, u"ROLLBACK TRAN") || Match(s, u"ROLLBACK WORK"))
        return Step(TSqliteStepKind::RollbackTran);
    if (auto c = Match(s, u"ROLLBACK TRAN :n"))
        return Step(TSqliteStepKind::RollbackToSavePoint, (*c)[0]);
    if (auto c = Match(s, u"SAVE TRAN :n"))
        return Step(TSqliteStepKind::SavePoint, (*c)[0]);
    if (auto c = Match(s, u"IF (SELECT @@trancount) >= 1 SAVE TRAN :n"))
        return Step(TSqliteStepKind::SavePoint, (*c)[0], true);
    if (auto c = Match(s, u"IF (SELECT @@trancount) >= 1 ROLLBACK TRAN :n"))
        return Step(TSqliteStepKind::RollbackToSavePoint, (*c)[0], true);
    if (Match(s, u"IF @@trancount > 0 ROLLBACK TRAN"))
        return Step(TSqliteStepKind::RollbackTran, {}, true);
    if (Match(s, u"IF @@trancount > 0 COMMIT TRAN"))
        return Step(TSqliteStepKind::CommitTran, {}, true);
    // The nested-transaction roll-back: on this engine (not SQL Server 2000)
    // the save point is rolled back while a transaction is open; a doomed
    // transaction does not exist here.
    if (auto c = Match(s, RollbackScript); c && (*c)[0] == (*c)[1])
        return Step(TSqliteStepKind::RollbackToSavePoint, (*c)[0], true);
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// SET options

std::optional<std::vector<TSqliteStep>> SetStatement(const TTokens& s) {
    using TSteps = std::vector<TSqliteStep>;
    auto sql = [](StringView text) { return TSteps{Step(TSqliteStepKind::Sql, String(text))}; };
    if (Match(s, u"SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED"))
        return sql(u"PRAGMA read_uncommitted = 1");
    for (StringView level : {u"READ COMMITTED", u"REPEATABLE READ", u"SERIALIZABLE", u"SNAPSHOT"})
        if (Match(s, u"SET TRANSACTION ISOLATION LEVEL " + String(level)))
            return sql(u"PRAGMA read_uncommitted = 0");
    if (s.size() == 3 && IsWord(s[1], u"LOCK_TIMEOUT") && s[2].Kind == TSqlTokenKind::Number)
        return sql(u"PRAGMA busy_timeout = " + s[2].Text);
    if (s.size() == 4 && IsWord(s[1], u"LOCK_TIMEOUT") && IsOp(s[2], u"-") && s[3].Text == u"1")
        return sql(u"PRAGMA busy_timeout = 2147483647"); // -1: wait without limit
    // Options whose SQL Server setting the engine already has, or that
    // only shape messages and plans.
    if (s.size() == 3 && IsWord(s[1], u"DEADLOCK_PRIORITY"))
        return TSteps{};
    if (s.size() == 3 && IsWord(s[1], u"TEXTSIZE") && s[2].Kind == TSqlTokenKind::Number)
        return TSteps{};
    if (s.size() == 3 && s[2].Kind == TSqlTokenKind::Word) {
        const String option = UpperText(s[1].Text);
        const String value = UpperText(s[2].Text);
        const bool on = value == u"ON";
        if (!on && value != u"OFF")
            return std::nullopt;
        if (InList(option, {u"NOCOUNT", u"ARITHABORT", u"ANSI_WARNINGS", u"ANSI_PADDING",
                            u"NUMERIC_ROUNDABORT", u"ANSI_NULL_DFLT_ON"}))
            return TSteps{};
        if (on && InList(option, {u"ANSI_NULLS", u"QUOTED_IDENTIFIER", u"CONCAT_NULL_YIELDS_NULL"}))
            return TSteps{};
        if (!on && InList(option, {u"XACT_ABORT", u"IMPLICIT_TRANSACTIONS"}))
            return TSteps{};
        return std::nullopt;
    }
    return std::nullopt;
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

// ---------------------------------------------------------------------------
// Statements

// The table an INSERT writes to: INSERT [INTO] [schema.]table.
String InsertTarget(const TTokens& s) {
    size_t i = 1;
    if (i < s.size() && IsWord(s[i], u"INTO"))
        ++i;
    auto isName = [&](size_t k) {
        return k < s.size() &&
               (s[k].Kind == TSqlTokenKind::Word || s[k].Kind == TSqlTokenKind::QuotedIdentifier);
    };
    if (!isName(i))
        return {};
    if (i + 2 < s.size() && IsOp(s[i + 1], u".") && isName(i + 2))
        return s[i + 2].Value();
    return s[i].Value();
}

std::vector<TSqliteStep> TranslateStatement(const TTokens& tokens) {
    TTokens s;
    for (const TSqlToken& t : tokens)
        if (t.IsSignificant())
            s.push_back(t);
    if (s.empty())
        return {};
    const TSqlToken& first = s.front();
    const TSqlToken* second = s.size() > 1 ? &s[1] : nullptr;

    if (InList(first.Text, {u"BEGIN", u"COMMIT", u"ROLLBACK", u"SAVE", u"IF", u"DECLARE"})) {
        if (auto step = TransactionStatement(s))
            return {*step};
        NotSupported(tokens, u"This " + UpperText(first.Text) + u" statement");
    }
    if (IsWord(first, u"SET")) {
        if (auto steps = SetStatement(s))
            return *steps;
        NotSupported(tokens, u"This SET option");
    }
    const bool dml = InList(first.Text, {u"INSERT", u"UPDATE", u"DELETE"});
    const bool query = InList(first.Text, {u"SELECT", u"WITH"});
    const bool ddl =
        second &&
        ((IsWord(first, u"CREATE") &&
          InList(second->Text, {u"TABLE", u"INDEX", u"UNIQUE", u"VIEW"})) ||
         (IsWord(first, u"DROP") && InList(second->Text, {u"TABLE", u"INDEX", u"VIEW"})) ||
         (IsWord(first, u"ALTER") && IsWord(*second, u"TABLE")));
    if (!dml && !query && !ddl)
        NotSupported(tokens, u"The " + UpperText(first.Text) + u" statement");
    if (first.Kind != TSqlTokenKind::Word)
        NotSupported(tokens, u"This statement");
    TRewriter rewriter(tokens);
    rewriter.FSchemaStatement = ddl;
    TSqliteStep step = Step(TSqliteStepKind::Sql, rewriter.Run());
    step.CountsRows = dml;
    step.ChangesSchema = ddl;
    if (IsWord(first, u"INSERT"))
        step.InsertTable = InsertTarget(s);
    if (rewriter.WriteLockTable().empty())
        return {step};
    // A write that changes nothing takes the write lock (waiting for it up
    // to the busy time-out) inside a transaction; outside one there is
    // nothing to hold it for.
    return {
        Step(TSqliteStepKind::Sql, u"DELETE FROM " + rewriter.WriteLockTable() + u" WHERE 0", true),
        step};
}

} // namespace

namespace {

// "DECLARE @v INT [;] EXEC[UTE] [schema.]Proc args [;] SELECT @v [;]" as one
// ProcedureCall step; none for any other batch.
std::optional<TSqliteStep> ProcedureBatch(const TTokens& all) {
    TTokens s;
    for (const TSqlToken& t : all)
        if (t.IsSignificant() && !IsOp(t, u";"))
            s.push_back(t);
    size_t i = 0;
    const auto word = [&](StringView w) { return i < s.size() && IsWord(s[i], w); };
    const auto is = [&](TSqlTokenKind kind) { return i < s.size() && s[i].Kind == kind; };
    if (!word(u"DECLARE") || (++i, !is(TSqlTokenKind::Variable)))
        return std::nullopt;
    const String variable = s[i++].Text;
    if (!word(u"INT") && !word(u"INTEGER"))
        return std::nullopt;
    ++i;
    if (!word(u"EXEC") && !word(u"EXECUTE"))
        return std::nullopt;
    ++i;
    TSqliteStep step = Step(TSqliteStepKind::ProcedureCall);
    if (!is(TSqlTokenKind::Word) && !is(TSqlTokenKind::QuotedIdentifier))
        return std::nullopt;
    step.Text = s[i++].Text;
    if (i + 1 < s.size() && IsOp(s[i], u".")) {
        step.Text += u"." + s[i + 1].Text;
        i += 2;
    }
    bool output = false;
    while (true) {
        if (is(TSqlTokenKind::Parameter) || is(TSqlTokenKind::Number)) {
            step.Arguments.push_back(s[i++].Text);
        } else if (i + 1 < s.size() && IsOp(s[i], u"-") && s[i + 1].Kind == TSqlTokenKind::Number) {
            step.Arguments.push_back(u"-" + s[i + 1].Text);
            i += 2;
        } else if (is(TSqlTokenKind::Variable) && SameText(s[i].Text, variable) &&
                   i + 1 < s.size() && (IsWord(s[i + 1], u"OUTPUT") || IsWord(s[i + 1], u"OUT"))) {
            step.Arguments.push_back(u"OUTPUT");
            output = true;
            i += 2;
        } else {
            return std::nullopt;
        }
        if (i < s.size() && IsOp(s[i], u",")) {
            ++i;
            continue;
        }
        break;
    }
    if (!output || !word(u"SELECT") || (++i, !is(TSqlTokenKind::Variable)) ||
        !SameText(s[i].Text, variable) || i + 1 != s.size())
        return std::nullopt;
    return step;
}

} // namespace

TSqliteProgram TranslateTSql(StringView sql) {
    const TTokens all = dbdriver::TokenizeSql(sql);
    TSqliteProgram program;
    if (std::optional<TSqliteStep> call = ProcedureBatch(all)) {
        program.Steps.push_back(std::move(*call));
        return program;
    }
    TTokens statement;
    auto finish = [&] {
        for (TSqliteStep& step : TranslateStatement(statement))
            program.Steps.push_back(std::move(step));
        statement.clear();
    };
    int depth = 0;
    for (const TSqlToken& t : all) {
        if (IsOp(t, u"("))
            ++depth;
        else if (IsOp(t, u")"))
            --depth;
        if (depth == 0 && IsOp(t, u";")) {
            finish();
            continue;
        }
        statement.push_back(t);
    }
    finish();
    return program;
}

} // namespace tesvora
