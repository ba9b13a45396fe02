// The token-by-token rewriting of SELECT, INSERT, UPDATE, DELETE and schema
// statements from T-SQL for PostgreSQL: type names, functions, names,
// lock hints and the clauses that move to the end of a SELECT.
#include <algorithm>
#include <optional>

#include "db/driver/PostgresTranslator.h"
#include "db/driver/PostgresTranslatorTokens.h"

namespace tesvora::pgtranslate {
namespace {

// The server's process and database lists as views with SQL Server's
// column names. "blocked" is the first process that blocks (0: none);
// hostprocess, the client's process id, is not known to the server: its
// port stands for it.

constexpr StringView ProcessView =
    u"(SELECT a.pid AS spid, COALESCE((pg_blocking_pids(a.pid))[1], 0) AS blocked, "
    u"COALESCE(CAST(a.client_port AS VARCHAR), '') AS hostprocess, "
    u"COALESCE(a.client_hostname, host(a.client_addr), '') AS hostname, "
    u"COALESCE(a.application_name, '') AS program_name, COALESCE(a.datid, 0) AS dbid, "
    u"COALESCE(a.usename, '') AS loginame FROM pg_stat_activity a WHERE a.backend_type = "
    u"'client backend')";
constexpr StringView DatabaseView =
    u"(SELECT CAST(d.oid AS INTEGER) AS dbid, d.datname AS name FROM pg_database d)";

// T-SQL type names with another name (or another meaning) here.
String PgTypeName(StringView type) {
    const std::pair<StringView, StringView> map[] = {
        {u"BIT", u"BOOLEAN"},         {u"DATETIME", u"TIMESTAMP(3)"},
        {u"DATETIME2", u"TIMESTAMP"}, {u"SMALLDATETIME", u"TIMESTAMP(0)"},
        {u"MONEY", u"NUMERIC(19,4)"}, {u"SMALLMONEY", u"NUMERIC(10,4)"},
        {u"TINYINT", u"SMALLINT"},    {u"FLOAT", u"DOUBLE PRECISION"},
        {u"NVARCHAR", u"VARCHAR"},    {u"NCHAR", u"CHAR"},
        {u"NTEXT", u"TEXT"},          {u"IMAGE", u"BYTEA"},
        {u"VARBINARY", u"BYTEA"},     {u"UNIQUEIDENTIFIER", u"UUID"}};
    for (const auto& [from, to] : map)
        if (SameText(type, from))
            return String(to);
    return String(type);
}

class TPgRewriter {
public:
    explicit TPgRewriter(const TTokens& tokens) : FTokens(tokens) {}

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
        FlushTail(0);
        while (!FOut.empty() && FOut.back() == u' ')
            FOut.pop_back();
        return FOut;
    }

    // A SELECT (locking clauses go to its end); other statements drop
    // their lock hints, since PostgreSQL locks the rows it writes.
    bool FQuery = false;
    // CREATE, DROP and ALTER: type names such as VARCHAR(20) are no calls.
    bool FSchemaStatement = false;

private:
    // What goes at the end of the SELECT at a nesting depth.
    struct TTail {
        int Depth = 0;
        String Limit;
        String Lock;
    };

    size_t NextSig(size_t i) const {
        for (++i; i < FTokens.size(); ++i)
            if (FTokens[i].IsSignificant())
                break;
        return i;
    }
    const TSqlToken* At(size_t i) const { return i < FTokens.size() ? &FTokens[i] : nullptr; }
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
    // The words at the start of each item of the list at `open`, or empty
    // when an item does not start with a word.
    std::vector<String> ListWords(size_t open) const {
        const size_t close = Closing(open);
        std::vector<String> words;
        if (close >= FTokens.size() || NextSig(open) >= close)
            return {};
        bool itemStart = true;
        int depth = 0;
        for (size_t i = NextSig(open); i < close; i = NextSig(i)) {
            const TSqlToken& t = FTokens[i];
            if (depth == 0 && itemStart) {
                if (t.Kind != TSqlTokenKind::Word)
                    return {};
                words.push_back(UpperText(t.Text));
            }
            itemStart = false;
            if (IsOp(t, u"("))
                ++depth;
            else if (IsOp(t, u")"))
                --depth;
            else if (depth == 0 && IsOp(t, u","))
                itemStart = true;
        }
        return words;
    }
    static bool IsTableHint(StringView w) {
        return InList(w, {u"NOLOCK",         u"READUNCOMMITTED",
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
    bool IsHintList(size_t open) const {
        const std::vector<String> words = ListWords(open);
        return !words.empty() && std::all_of(words.begin(), words.end(), IsTableHint);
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
    const TSqlToken* Last() const { return FHaveLast ? &FTokens[FLastSignificant] : nullptr; }
    bool LastIsString() const {
        const TSqlToken* last = Last();
        return last &&
               (last->Kind == TSqlTokenKind::String || last->Kind == TSqlTokenKind::NationalString);
    }
    TTail& TailAt(int depth) {
        if (FTails.empty() || FTails.back().Depth != depth)
            FTails.push_back({depth, {}, {}});
        return FTails.back();
    }
    void FlushTail(int depth) {
        if (FTails.empty() || FTails.back().Depth != depth)
            return;
        const TTail tail = FTails.back();
        FTails.pop_back();
        if (!tail.Limit.empty()) {
            EmitSpace();
            FOut += u"LIMIT " + tail.Limit;
        }
        if (!tail.Lock.empty()) {
            EmitSpace();
            FOut += tail.Lock;
        }
    }

    void Token(const TSqlToken& t) {
        switch (t.Kind) {
        case TSqlTokenKind::Word:
            return WordToken(t);
        case TSqlTokenKind::QuotedIdentifier:
            Emit(QuotedWith(LowerText(t.Value()), u'"'));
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
                Emit(u"decode('" + hex + u"', 'hex')");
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
        const std::pair<StringView, String> map[] = {
            {u"TRANCOUNT", u":" + String(pgparam::TranCount)},
            {u"IDENTITY", u":" + String(pgparam::Identity)},
            {u"ROWCOUNT", u":" + String(pgparam::RowCount)},
            {u"ERROR", u":" + String(pgparam::Error)},
            {u"SPID", u"pg_backend_pid()"},
            {u"VERSION", u"version()"}};
        for (const auto& [from, to] : map)
            if (name == from) {
                Emit(to);
                ++FPos;
                return;
            }
        NotSupported(FTokens, u"The system variable " + t.Text);
    }

    // master..sysprocesses / master..sysdatabases at FPos (the word
    // "master"): the view, or the alias name where the table qualifies a
    // column.
    bool ServerList(const TSqlToken& t) {
        const size_t dots = NextSig(FPos);
        const size_t table = NextSig(dots);
        if (!IsWord(t, u"master") || !At(dots) || !IsOp(FTokens[dots], u"..") || !At(table))
            return false;
        const bool processes = IsWord(FTokens[table], u"sysprocesses");
        if (!processes && !IsWord(FTokens[table], u"sysdatabases"))
            NotSupported(FTokens, u"The server catalogue master.." + FTokens[table].Text);
        const String alias = processes ? u"sysprocesses" : u"sysdatabases";
        const size_t after = NextSig(table);
        FPos = table;
        if (At(after) && IsOp(FTokens[after], u".")) {
            Emit(alias); // a column's qualifier
        } else {
            Emit(processes ? ProcessView : DatabaseView);
            const TSqlToken* n = At(after);
            const bool aliased = n && IsName(*n) &&
                                 !InList(n->Text, {u"WITH", u"WHERE", u"INNER", u"LEFT", u"RIGHT",
                                                   u"JOIN", u"ON", u"ORDER", u"GROUP", u"CROSS",
                                                   u"FULL", u"UNION", u"HAVING", u"OPTION"});
            if (!aliased)
                FOut += u" AS " + alias;
        }
        FPos = table + 1;
        return true;
    }

    void WordToken(const TSqlToken& t) {
        const size_t next = NextSig(FPos);
        const TSqlToken* n = At(next);
        if (t.Text.front() == u'#')
            NotSupported(FTokens, u"The temporary table " + t.Text);
        if (ServerList(t))
            return;
        if (InList(t.Text, {u"sysobjects", u"syscolumns", u"sysprocesses", u"sysdatabases",
                            u"sysindexes", u"syscomments"}))
            NotSupported(FTokens, u"The server catalogue " + t.Text);
        if (IsWord(t, u"TOP"))
            return Top();
        if (IsWord(t, u"WITH") && n && IsOp(*n, u"(") && IsHintList(next))
            return Hints(next);
        if (IsWord(t, u"OPTION") && n && IsOp(*n, u"(")) {
            const std::vector<String> words = ListWords(next);
            if (words.empty() || !std::all_of(words.begin(), words.end(), [](StringView w) {
                    return InList(w, {u"FAST", u"MAXDOP", u"RECOMPILE", u"KEEP", u"KEEPFIXED",
                                      u"ROBUST", u"FORCE", u"OPTIMIZE", u"LOOP", u"HASH", u"MERGE",
                                      u"CONCAT", u"EXPAND"});
                }))
                NotSupported(FTokens, u"The query option");
            FlushTail(FDepth);
            FPos = Closing(next) + 1;
            return;
        }
        if (InList(t.Text, {u"UNION", u"EXCEPT", u"INTERSECT"}) && !FTails.empty() &&
            FTails.back().Depth == FDepth)
            NotSupported(FTokens, u"TOP or a lock hint in a compound SELECT");
        if (n && IsOp(*n, u"(") && !FSchemaStatement && Function(t, next))
            return;
        if (IsWord(t, u"CURRENT_TIMESTAMP")) {
            Emit(u"CAST(statement_timestamp() AS TIMESTAMP(3))");
            ++FPos;
            return;
        }
        if (IsWord(t, u"IsNull") && !FSchemaStatement)
            NotSupported(FTokens, u"IsNull without its arguments");
        Emit(t.Text);
        ++FPos;
    }

    // A call of `t` whose "(" is at `open`: translated (true), refused, or
    // left to the server (false).
    bool Function(const TSqlToken& t, size_t open) {
        if (IsWord(t, u"IsNull")) {
            if (ArgumentCount(open) != 2)
                NotSupported(FTokens, u"IsNull without exactly two arguments");
            Emit(u"COALESCE");
            ++FPos;
            return true;
        }
        if (IsWord(t, u"getdate")) {
            if (ArgumentCount(open) != 0)
                NotSupported(FTokens, u"getdate with arguments");
            Emit(u"CAST(statement_timestamp() AS TIMESTAMP(3))");
            FPos = Closing(open) + 1;
            return true;
        }
        if (IsWord(t, u"SPACE")) {
            if (ArgumentCount(open) != 1)
                NotSupported(FTokens, u"SPACE without exactly one argument");
            Emit(u"repeat(' ', ");
            ++FDepth;
            FPos = NextSig(open);
            return true;
        }
        if (IsWord(t, u"CONVERT")) {
            Convert(open);
            return true;
        }
        if (IsWord(t, u"ROUND") && ArgumentCount(open) != 2)
            NotSupported(FTokens, u"ROUND without exactly two arguments");
        if (IsUntranslatedFunction(t.Text))
            NotSupported(FTokens, u"The function " + UpperText(t.Text));
        return false;
    }

    // CONVERT(type, expression) becomes CAST(expression AS type); the AS
    // part is written at the closing parenthesis. A style is refused.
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
            type += part.Kind == TSqlTokenKind::Word ? PgTypeName(part.Text) : part.Text;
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

    // T-SQL functions that PostgreSQL lacks or runs with another meaning
    // (LEN ignores trailing blanks, AVG of integers keeps no fraction there,
    // CHARINDEX and PATINDEX differ in their arguments, LOG has another
    // base, the date functions take other arguments, ...).
    static bool IsUntranslatedFunction(StringView name) {
        return InList(
            name,
            {u"DATEADD",       u"DATEDIFF",    u"DATEDIFF_BIG",  u"DATEPART",     u"DATENAME",
             u"DATEFROMPARTS", u"EOMONTH",     u"YEAR",          u"MONTH",        u"DAY",
             u"GETUTCDATE",    u"SYSDATETIME", u"TRY_CONVERT",   u"TRY_CAST",     u"PARSE",
             u"FORMAT",        u"STR",         u"AVG",           u"LEN",          u"DATALENGTH",
             u"CHARINDEX",     u"PATINDEX",    u"STUFF",         u"REPLICATE",    u"LOG",
             u"RAND",          u"NEWID",       u"ISDATE",        u"ISNUMERIC",    u"SCOPE_IDENTITY",
             u"IDENT_CURRENT", u"OBJECT_ID",   u"DB_NAME",       u"CHOOSE",       u"IIF",
             u"STRING_AGG",    u"XACT_STATE",  u"ERROR_MESSAGE", u"ERROR_NUMBER", u"SUSER_SNAME",
             u"HOST_NAME",     u"APP_NAME",    u"SQUARE",        u"ATN2",         u"DIFFERENCE",
             u"SOUNDEX"});
    }

    // TOP n | TOP (n), right after SELECT [ALL | DISTINCT].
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
        TailAt(FDepth).Limit = count;
        FPos = i;
    }

    // Table hints at the list `open`: dropped, or a locking clause at the
    // end of their SELECT.
    void Hints(size_t open) {
        const std::vector<String> hints = ListWords(open);
        const auto has = [&](StringView h) {
            return std::find(hints.begin(), hints.end(), String(h)) != hints.end();
        };
        if (has(u"TABLOCK") || has(u"TABLOCKX") || has(u"PAGLOCK"))
            NotSupported(FTokens, u"A table or page lock hint");
        String lock;
        if (has(u"UPDLOCK") || has(u"XLOCK"))
            lock = u"FOR UPDATE";
        else if (has(u"HOLDLOCK") || has(u"SERIALIZABLE") || has(u"REPEATABLEREAD"))
            lock = u"FOR SHARE";
        if (!lock.empty() && FQuery) {
            if (has(u"READPAST"))
                lock += u" SKIP LOCKED";
            else if (has(u"NOWAIT"))
                lock += u" NOWAIT";
            TTail& tail = TailAt(FDepth);
            if (!tail.Lock.empty() && tail.Lock != lock)
                NotSupported(FTokens, u"Different lock hints in one SELECT");
            tail.Lock = lock;
        } else if (has(u"NOWAIT") && FQuery) {
            NotSupported(FTokens, u"NOWAIT without a lock hint");
        }
        FPos = Closing(open) + 1;
    }

    void OperatorToken(const TSqlToken& t) {
        if (t.Text == u"..")
            NotSupported(FTokens, u"An object of another database");
        if (t.Text == u"(") {
            // An old-style hint: "Table (NOLOCK)" or "Table Alias (NOLOCK)".
            const TSqlToken* last = Last();
            if (last && IsName(*last) && IsHintList(FPos)) {
                Hints(FPos);
                return;
            }
            ++FDepth;
        } else if (t.Text == u")") {
            FlushTail(FDepth);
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
            // Between two columns, parameters or expressions SQL Server
            // concatenates texts and adds numbers; which one is meant is
            // not known here.
            const bool nextIsNumber = n && n->Kind == TSqlTokenKind::Number;
            const TSqlToken* last = Last();
            const bool lastIsNumber = last && last->Kind == TSqlTokenKind::Number;
            if (IsBinaryOperand(last) && !nextIsNumber && !lastIsNumber)
                NotSupported(FTokens, u"+ between two columns, parameters or expressions");
        }
        Emit(t.Text);
        ++FPos;
    }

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

    const TTokens& FTokens;
    size_t FPos = 0;
    String FOut;
    int FDepth = 0;
    std::vector<TTail> FTails;
    size_t FLastSignificant = 0;
    bool FHaveLast = false;
    struct TCast {
        int Depth;
        String Type;
    };
    std::vector<TCast> FCasts;
};

} // namespace

String RewriteForPostgres(const TTokens& tokens, bool query, bool schemaStatement) {
    TPgRewriter rewriter(tokens);
    rewriter.FQuery = query;
    rewriter.FSchemaStatement = schemaStatement;
    return rewriter.Run();
}

} // namespace tesvora::pgtranslate
