// The rewriting of a SELECT, INSERT, UPDATE, DELETE or DDL statement token
// by token for the embedded engine: table hints (an update lock takes the
// database's write lock), system variables, the T-SQL functions the engine
// spells or runs differently. The walk itself is TTSqlRewriter's.
#include "db/driver/sqlite/SqliteRewriter.h"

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

dbdriver::TSqliteRewrite dbdriver::RewriteSqliteStatement(const TTokens& tokens,
                                                          bool schemaStatement) {
    TSqliteRewriter rewriter(tokens);
    rewriter.FSchemaStatement = schemaStatement;
    String sql = rewriter.Run();
    return {std::move(sql), rewriter.WriteLockTable()};
}

} // namespace tesvora
