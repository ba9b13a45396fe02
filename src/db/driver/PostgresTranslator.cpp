#include "db/driver/PostgresTranslator.h"

#include <algorithm>
#include <optional>

#include "db/driver/ClientText.h"
#include "db/driver/PostgresTranslatorTokens.h"
#include "db/driver/SqlTokenizer.h"

namespace tesvora {

String TPgStep::Render() const {
    String text = OnlyInTransaction ? u"IF @@trancount >= 1: " : u"";
    switch (Kind) {
    case TPgStepKind::Sql:
        return text + u"SQL: " + Text;
    case TPgStepKind::BeginTran:
        return text + u"BEGIN TRAN";
    case TPgStepKind::CommitTran:
        return text + u"COMMIT TRAN";
    case TPgStepKind::RollbackTran:
        return text + u"ROLLBACK TRAN";
    case TPgStepKind::SavePoint:
        return text + u"SAVEPOINT " + Text;
    case TPgStepKind::RollbackToSavePoint:
        return text + u"ROLLBACK TO " + Text;
    }
    return text;
}

String TPgProgram::Render() const {
    String text;
    for (const TPgStep& step : Steps)
        text += (text.empty() ? u"" : u"\n") + step.Render();
    return text;
}

// The helpers live in a namespace of their own: the driver's files are
// compiled in unity batches.
namespace pgtranslate {
namespace {

TTokens Significant(const TTokens& tokens) {
    TTokens s;
    for (const TSqlToken& t : tokens)
        if (t.IsSignificant())
            s.push_back(t);
    return s;
}

// ---------------------------------------------------------------------------
// Whole-statement shapes: the pattern's significant tokens against the
// statement's. Words and operators compare without regard to case (TRAN and
// TRANSACTION are one word); ":name" in the pattern takes any identifier,
// parameter or number, which is captured.

bool SameWord(StringView a, StringView b) {
    auto norm = [](StringView w) { return SameText(w, u"TRANSACTION") ? StringView(u"TRAN") : w; };
    return SameText(norm(a), norm(b));
}

std::optional<std::vector<TSqlToken>> Match(const TTokens& significant, StringView pattern) {
    const TTokens wanted = Significant(dbdriver::TokenizeSql(pattern));
    if (wanted.size() != significant.size())
        return std::nullopt;
    std::vector<TSqlToken> captures;
    for (size_t i = 0; i < wanted.size(); ++i) {
        const TSqlToken& w = wanted[i];
        const TSqlToken& s = significant[i];
        if (w.Kind == TSqlTokenKind::Parameter) {
            if (!IsName(s) && s.Kind != TSqlTokenKind::Parameter && s.Kind != TSqlTokenKind::Number)
                return std::nullopt;
            captures.push_back(s);
        } else if (w.Kind != s.Kind || !SameWord(w.Text, s.Text)) {
            return std::nullopt;
        }
    }
    return captures;
}

TPgStep Step(TPgStepKind kind, String text = {}, bool onlyInTransaction = false) {
    TPgStep step;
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

std::optional<TPgStep> TransactionStatement(const TTokens& s) {
    if (Match(s, u"BEGIN TRAN") || Match(s, u"BEGIN TRAN :n"))
        return Step(TPgStepKind::BeginTran);
    if (Match(s, u"COMMIT") || Match(s, u"COMMIT TRAN") || Match(s, u"COMMIT WORK") ||
        Match(s, u"COMMIT TRAN :n"))
        return Step(TPgStepKind::CommitTran);
    if (Match(s, u"ROLLBACK") || Match(s, u"ROLLBACK TRAN") || Match(s, u"ROLLBACK WORK"))
        return Step(TPgStepKind::RollbackTran);
    if (auto c = Match(s, u"ROLLBACK TRAN :n"))
        return Step(TPgStepKind::RollbackToSavePoint, (*c)[0].Value());
    if (auto c = Match(s, u"SAVE TRAN :n"))
        return Step(TPgStepKind::SavePoint, (*c)[0].Value());
    if (auto c = Match(s, u"IF (SELECT @@trancount) >= 1 SAVE TRAN :n"))
        return Step(TPgStepKind::SavePoint, (*c)[0].Value(), true);
    if (auto c = Match(s, u"IF (SELECT @@trancount) >= 1 ROLLBACK TRAN :n"))
        return Step(TPgStepKind::RollbackToSavePoint, (*c)[0].Value(), true);
    if (Match(s, u"IF @@trancount > 0 ROLLBACK TRAN"))
        return Step(TPgStepKind::RollbackTran, {}, true);
    if (Match(s, u"IF @@trancount > 0 COMMIT TRAN"))
        return Step(TPgStepKind::CommitTran, {}, true);
    // The nested-transaction roll-back: the save point is rolled back while
    // a transaction is open. A PostgreSQL transaction is never doomed in
    // the SQL Server sense: rolling back to a save point recovers it.
    if (auto c = Match(s, RollbackScript); c && (*c)[0].Value() == (*c)[1].Value())
        return Step(TPgStepKind::RollbackToSavePoint, (*c)[0].Value(), true);
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// SET options

std::optional<std::vector<TPgStep>> SetStatement(const TTokens& s) {
    using TSteps = std::vector<TPgStep>;
    auto sql = [](StringView text) { return TSteps{Step(TPgStepKind::Sql, String(text))}; };
    const std::pair<StringView, StringView> levels[] = {
        {u"READ UNCOMMITTED", u"READ UNCOMMITTED"},
        {u"READ COMMITTED", u"READ COMMITTED"},
        {u"REPEATABLE READ", u"REPEATABLE READ"},
        {u"SERIALIZABLE", u"SERIALIZABLE"},
        // PostgreSQL's repeatable read is snapshot isolation.
        {u"SNAPSHOT", u"REPEATABLE READ"}};
    for (const auto& [level, pg] : levels)
        if (Match(s, u"SET TRANSACTION ISOLATION LEVEL " + String(level)))
            return sql(u"SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL " + String(pg));
    if (s.size() == 3 && IsWord(s[1], u"LOCK_TIMEOUT") && s[2].Kind == TSqlTokenKind::Number) {
        // 0 is "do not wait" on SQL Server but "no limit" here: the
        // shortest wait instead.
        return sql(u"SET lock_timeout = " + (s[2].Text == u"0" ? String(u"1") : s[2].Text));
    }
    if (s.size() == 4 && IsWord(s[1], u"LOCK_TIMEOUT") && IsOp(s[2], u"-") && s[3].Text == u"1")
        return sql(u"SET lock_timeout = 0"); // -1: wait without limit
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
    }
    return std::nullopt;
}

// Statements of the catalogue that are translated as a whole.
std::optional<String> CatalogueStatement(const TTokens& s) {
    if (auto c = Match(s, u"DBCC INPUTBUFFER (:spid)"); c && (*c)[0].Kind != TSqlTokenKind::Word)
        return u"SELECT CAST('Language Event' AS VARCHAR(14)) AS EventType, "
               u"CAST(0 AS SMALLINT) AS Parameters, a.query AS EventInfo "
               u"FROM pg_stat_activity a WHERE a.pid = " +
               (*c)[0].Text;
    // Names compare without regard to case, as in the hotel database's
    // collation on SQL Server; functions are the server's procedures.
    if (auto c = Match(s, u"SELECT COUNT(*) FROM sysobjects WITH (NOLOCK) WHERE xtype = 'P' AND "
                          u"name = :p");
        c && (*c)[0].Kind == TSqlTokenKind::Parameter)
        return u"SELECT COUNT(*) FROM pg_proc p WHERE lower(p.proname) = lower(" + (*c)[0].Text +
               u")";
    if (auto c = Match(s, u"SELECT COUNT(*) FROM syscolumns WITH (NOLOCK) WHERE name = :a AND id = "
                          u"(SELECT id FROM sysobjects WITH (NOLOCK) WHERE name = :b)");
        c && (*c)[0].Kind == TSqlTokenKind::Parameter && (*c)[1].Kind == TSqlTokenKind::Parameter)
        return u"SELECT COUNT(*) FROM pg_proc p, unnest(p.proargnames) AS n(name) "
               u"WHERE lower('@' || n.name) = lower(" +
               (*c)[0].Text + u") AND lower(p.proname) = lower(" + (*c)[1].Text + u")";
    return std::nullopt;
}

// The table an INSERT writes to: INSERT [INTO] [schema.]table.
String InsertTarget(const TTokens& s) {
    size_t i = 1;
    if (i < s.size() && IsWord(s[i], u"INTO"))
        ++i;
    if (i >= s.size() || !IsName(s[i]))
        return {};
    if (i + 2 < s.size() && IsOp(s[i + 1], u".") && IsName(s[i + 2]))
        return LowerText(s[i + 2].Value());
    return LowerText(s[i].Value());
}

std::vector<TPgStep> TranslateStatement(const TTokens& tokens) {
    const TTokens s = Significant(tokens);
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
    if (auto text = CatalogueStatement(s))
        return {Step(TPgStepKind::Sql, *text)};
    if (IsWord(first, u"DBCC"))
        NotSupported(tokens, u"This DBCC statement");
    const bool dml = InList(first.Text, {u"INSERT", u"UPDATE", u"DELETE"});
    const bool query = IsWord(first, u"SELECT");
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
    TPgStep step = Step(TPgStepKind::Sql, RewriteForPostgres(tokens, query, ddl));
    step.CountsRows = dml;
    if (IsWord(first, u"INSERT"))
        step.InsertTable = InsertTarget(s);
    return {step};
}

// "DECLARE @v INT [;] EXEC[UTE] [schema.]Proc args [;] SELECT @v [;]" as
// one call of the function; nothing for any other batch.
std::optional<TPgStep> ProcedureBatch(const TTokens& all) {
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
    if (i >= s.size() || !IsName(s[i]))
        return std::nullopt;
    String name = LowerText(s[i++].Value());
    if (i + 1 < s.size() && IsOp(s[i], u".") && IsName(s[i + 1])) {
        name += u"." + LowerText(s[i + 1].Value());
        i += 2;
    }
    std::vector<String> arguments;
    bool output = false;
    while (true) {
        if (is(TSqlTokenKind::Parameter) || is(TSqlTokenKind::Number)) {
            arguments.push_back(s[i++].Text);
        } else if (i + 1 < s.size() && IsOp(s[i], u"-") && s[i + 1].Kind == TSqlTokenKind::Number) {
            arguments.push_back(u"-" + s[i + 1].Text);
            i += 2;
        } else if (is(TSqlTokenKind::Variable) && SameText(s[i].Text, variable) &&
                   i + 1 < s.size() && (IsWord(s[i + 1], u"OUTPUT") || IsWord(s[i + 1], u"OUT"))) {
            if (output)
                return std::nullopt;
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
    String call = u"SELECT " + name + u"(";
    for (size_t k = 0; k < arguments.size(); ++k)
        call += (k == 0 ? u"" : u", ") + arguments[k];
    return Step(TPgStepKind::Sql, call + u")");
}

} // namespace
} // namespace pgtranslate

TPgProgram TranslateTSqlForPostgres(StringView sql) {
    using namespace pgtranslate;
    const TTokens all = dbdriver::TokenizeSql(sql);
    TPgProgram program;
    if (std::optional<TPgStep> call = ProcedureBatch(all)) {
        program.Steps.push_back(std::move(*call));
        return program;
    }
    TTokens statement;
    auto finish = [&] {
        for (TPgStep& step : TranslateStatement(statement))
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
