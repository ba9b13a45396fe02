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

class TPgRewriter final : public dbdriver::TTSqlRewriter {
public:
    explicit TPgRewriter(const TTokens& tokens)
        : TTSqlRewriter(tokens, PostgresRefusal, u"TOP or a lock hint") {}

    // A SELECT (locking clauses go to its end); other statements drop
    // their lock hints, since PostgreSQL locks the rows it writes.
    bool FQuery = false;

private:
    String QuotedName(const TSqlToken& t) const override {
        return QuotedWith(LowerText(t.Value()), u'"');
    }
    String HexLiteral(StringView hexDigits) const override {
        return u"decode('" + String(hexDigits) + u"', 'hex')";
    }
    String CurrentTimestamp() const override {
        return u"CAST(statement_timestamp() AS TIMESTAMP(3))";
    }
    String TypeWord(const TSqlToken& t) const override { return PgTypeName(t.Text); }

    void SystemVariable(const TSqlToken& t) override {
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
        Refuse(u"The system variable " + t.Text);
    }

    // master..sysprocesses / master..sysdatabases at FPos (the word
    // "master"): the view, or the alias name where the table qualifies a
    // column.
    bool ServerList(const TSqlToken& t) override {
        const size_t dots = NextSig(FPos);
        const size_t table = NextSig(dots);
        if (!IsWord(t, u"master") || !At(dots) || !IsOp(FTokens[dots], u"..") || !At(table))
            return false;
        const bool processes = IsWord(FTokens[table], u"sysprocesses");
        if (!processes && !IsWord(FTokens[table], u"sysdatabases"))
            Refuse(u"The server catalogue master.." + FTokens[table].Text);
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

    // A call of `t` whose "(" is at `open`: translated (true), refused, or
    // left to the server (false).
    bool Function(const TSqlToken& t, size_t open) override {
        if (IsWord(t, u"IsNull")) {
            if (ArgumentCount(open) != 2)
                Refuse(u"IsNull without exactly two arguments");
            Emit(u"COALESCE");
            ++FPos;
            return true;
        }
        if (IsWord(t, u"getdate")) {
            if (ArgumentCount(open) != 0)
                Refuse(u"getdate with arguments");
            Emit(CurrentTimestamp());
            FPos = Closing(open) + 1;
            return true;
        }
        if (IsWord(t, u"SPACE")) {
            if (ArgumentCount(open) != 1)
                Refuse(u"SPACE without exactly one argument");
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
            Refuse(u"ROUND without exactly two arguments");
        if (IsUntranslatedFunction(t.Text))
            Refuse(u"The function " + UpperText(t.Text));
        return false;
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

    // Table hints at the list `open`: dropped, or a locking clause at the
    // end of their SELECT.
    void TableHints(size_t open) override {
        const std::vector<String> hints = ListWords(open);
        const auto has = [&](StringView h) {
            return std::find(hints.begin(), hints.end(), String(h)) != hints.end();
        };
        if (has(u"TABLOCK") || has(u"TABLOCKX") || has(u"PAGLOCK"))
            Refuse(u"A table or page lock hint");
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
                Refuse(u"Different lock hints in one SELECT");
            tail.Lock = lock;
        } else if (has(u"NOWAIT") && FQuery) {
            Refuse(u"NOWAIT without a lock hint");
        }
        FPos = Closing(open) + 1;
    }
};

} // namespace

String RewriteForPostgres(const TTokens& tokens, bool query, bool schemaStatement) {
    TPgRewriter rewriter(tokens);
    rewriter.FQuery = query;
    rewriter.FSchemaStatement = schemaStatement;
    return rewriter.Run();
}

} // namespace tesvora::pgtranslate
