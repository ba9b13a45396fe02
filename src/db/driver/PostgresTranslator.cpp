/*
 * Turns a T-SQL batch into a TPgProgram, a list of PostgreSQL statements and transaction steps
 * that the driver runs in order. TranslateTSqlForPostgres tokenizes the batch and first tries to
 * read the whole batch as a procedure call with one output; if that fails, it splits the batch
 * into statements and passes each one to TranslateStatement. TranslateStatement tries, in this
 * order, the transaction shapes, the SET options, the whole-statement catalogue translations, and
 * finally SELECT, data changes and schema statements, which go token by token to
 * RewriteForPostgres. Anything it does not recognize raises through NotSupported, so a batch is
 * translated completely or not at all. Render gives a text listing of the steps.
 */
#include "db/driver/PostgresTranslator.h"

#include <algorithm>
#include <optional>

#include "db/driver/ClientText.h"
#include "db/driver/PostgresTranslatorTokens.h"
#include "db/driver/SqlTokenizer.h"

namespace tesvora {

String TPgStep::Render() const {
    // The guard prefix goes in front of every kind of step, so a guarded COMMIT renders as "IF
    // @@trancount >= 1: COMMIT TRAN".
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
    // Reached only for a Kind value outside the enumerators, and then only the guard prefix is
    // returned.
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

using dbdriver::MatchShape;
using dbdriver::SignificantTokens;

TPgStep Step(TPgStepKind kind, String text = {}, bool onlyInTransaction = false) {
    TPgStep step;
    step.Kind = kind;
    step.Text = std::move(text);
    step.OnlyInTransaction = onlyInTransaction;
    return step;
}

// The shape matching is shared with the embedded engine's translation; StepKindOf maps its kind
// onto the PostgreSQL step kind, and the save point name becomes the step's text.
std::optional<TPgStep> TransactionStatement(const TTokens& s) {
    const std::optional<dbdriver::TTranStep> tran = dbdriver::TransactionShape(s);
    if (!tran)
        return std::nullopt;
    return Step(dbdriver::StepKindOf<TPgStepKind>(tran->Kind), tran->SavePoint,
                tran->OnlyInTransaction);
}

// ---------------------------------------------------------------------------
// SET options

std::optional<std::vector<TPgStep>> SetStatement(const TTokens& s) {
    using TSteps = std::vector<TPgStep>;
    // Wraps one statement text in a one-step list, the form that every translated SET option
    // takes.
    auto sql = [](StringView text) { return TSteps{Step(TPgStepKind::Sql, String(text))}; };
    const std::pair<StringView, StringView> levels[] = {
        {u"READ UNCOMMITTED", u"READ UNCOMMITTED"},
        {u"READ COMMITTED", u"READ COMMITTED"},
        {u"REPEATABLE READ", u"REPEATABLE READ"},
        {u"SERIALIZABLE", u"SERIALIZABLE"},
        // PostgreSQL's repeatable read is snapshot isolation.
        {u"SNAPSHOT", u"REPEATABLE READ"}};
    // Each level must match the whole statement. The session characteristics change the level of
    // the transactions that start later, not of one that is already open.
    for (const auto& [level, pg] : levels)
        if (MatchShape(s, u"SET TRANSACTION ISOLATION LEVEL " + String(level)))
            return sql(u"SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL " + String(pg));
    // Three tokens, SET LOCK_TIMEOUT n: "SET LOCK_TIMEOUT 5000" gives "SET lock_timeout = 5000",
    // while a literal "0" gives "SET lock_timeout = 1".
    if (s.size() == 3 && IsWord(s[1], u"LOCK_TIMEOUT") && s[2].Kind == TSqlTokenKind::Number) {
        // 0 is "do not wait" on SQL Server but "no limit" here: the
        // shortest wait instead.
        return sql(u"SET lock_timeout = " + (s[2].Text == u"0" ? String(u"1") : s[2].Text));
    }
    if (s.size() == 4 && IsWord(s[1], u"LOCK_TIMEOUT") && IsOp(s[2], u"-") && s[3].Text == u"1")
        return sql(u"SET lock_timeout = 0"); // -1: wait without limit
    // An option whose SQL Server value the server already has gives an empty step list, so nothing
    // runs and the statement is still accepted.
    if (dbdriver::IsSetOptionInForce(s))
        return TSteps{};
    return std::nullopt;
}

// Statements of the catalogue that are translated as a whole.
std::optional<String> CatalogueStatement(const TTokens& s) {
    // Requires a captured token that is not a word. The captured text is spliced into the WHERE
    // clause, so "DBCC INPUTBUFFER (52)" ends in "WHERE a.pid = 52".
    if (auto c = MatchShape(s, u"DBCC INPUTBUFFER (:spid)");
        c && (*c)[0].Kind != TSqlTokenKind::Word)
        return u"SELECT CAST('Language Event' AS VARCHAR(14)) AS EventType, "
               u"CAST(0 AS SMALLINT) AS Parameters, a.query AS EventInfo "
               u"FROM pg_stat_activity a WHERE a.pid = " +
               (*c)[0].Text;
    // Names compare without regard to case, as in the hotel database's
    // collation on SQL Server; functions are the server's procedures.
    if (auto c =
            MatchShape(s, u"SELECT COUNT(*) FROM sysobjects WITH (NOLOCK) WHERE xtype = 'P' AND "
                          u"name = :p");
        c && (*c)[0].Kind == TSqlTokenKind::Parameter)
        return u"SELECT COUNT(*) FROM pg_proc p WHERE lower(p.proname) = lower(" + (*c)[0].Text +
               u")";
    // T-SQL parameter names carry '@' and PostgreSQL argument names do not, so '@' is put in front
    // before the lower-case comparison: :a bound to '@Id' matches an argument named "id".
    if (auto c =
            MatchShape(s, u"SELECT COUNT(*) FROM syscolumns WITH (NOLOCK) WHERE name = :a AND id = "
                          u"(SELECT id FROM sysobjects WITH (NOLOCK) WHERE name = :b)");
        c && (*c)[0].Kind == TSqlTokenKind::Parameter && (*c)[1].Kind == TSqlTokenKind::Parameter)
        return u"SELECT COUNT(*) FROM pg_proc p, unnest(p.proargnames) AS n(name) "
               u"WHERE lower('@' || n.name) = lower(" +
               (*c)[0].Text + u") AND lower(p.proname) = lower(" + (*c)[1].Text + u")";
    return std::nullopt;
}

// The table an INSERT writes to: INSERT [INTO] [schema.]table.
String InsertTarget(const TTokens& s) {
    // Index 0 is the INSERT keyword, so the search for the target begins at index 1.
    size_t i = 1;
    if (i < s.size() && IsWord(s[i], u"INTO"))
        ++i;
    // An empty name, for example for "INSERT (", leaves the step's InsertTable empty.
    if (i >= s.size() || !IsName(s[i]))
        return {};
    // With a schema, the table is the name after the dot, so "INSERT INTO dbo.Guest" gives
    // "guest".
    if (i + 2 < s.size() && IsOp(s[i + 1], u".") && IsName(s[i + 2]))
        return LowerText(s[i + 2].Value());
    return LowerText(s[i].Value());
}

std::vector<TPgStep> TranslateStatement(const TTokens& tokens) {
    // Shapes are matched on the significant tokens, but the full token list goes to the rewriter
    // and into the refusal messages.
    const TTokens s = SignificantTokens(tokens);
    if (s.empty())
        return {};
    const TSqlToken& first = s.front();
    const TSqlToken* second = s.size() > 1 ? &s[1] : nullptr;

    // IF and DECLARE are given to the transaction matcher too. Any statement that starts with one
    // of these words and that the matcher does not recognize is refused here, because NotSupported
    // does not return.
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
    // This check comes before the DBCC refusal so that DBCC INPUTBUFFER is translated while every
    // other DBCC command is refused.
    if (auto text = CatalogueStatement(s))
        return {Step(TPgStepKind::Sql, *text)};
    if (IsWord(first, u"DBCC"))
        NotSupported(tokens, u"This DBCC statement");
    const bool dml = InList(first.Text, {u"INSERT", u"UPDATE", u"DELETE"});
    const bool query = IsWord(first, u"SELECT");
    // CREATE UNIQUE is listed so that CREATE UNIQUE INDEX counts as a schema statement.
    const bool ddl =
        second &&
        ((IsWord(first, u"CREATE") &&
          InList(second->Text, {u"TABLE", u"INDEX", u"UNIQUE", u"VIEW"})) ||
         (IsWord(first, u"DROP") && InList(second->Text, {u"TABLE", u"INDEX", u"VIEW"})) ||
         (IsWord(first, u"ALTER") && IsWord(*second, u"TABLE")));
    if (!dml && !query && !ddl)
        NotSupported(tokens, u"The " + UpperText(first.Text) + u" statement");
    // InList compares text only, so a token that is not a word but whose text equals one of the
    // keywords is refused here.
    if (first.Kind != TSqlTokenKind::Word)
        NotSupported(tokens, u"This statement");
    TPgStep step = Step(TPgStepKind::Sql, RewriteForPostgres(tokens, query, ddl));
    // Marks the step so that the driver takes @@rowcount from it. A SELECT does not set this flag.
    step.CountsRows = dml;
    if (IsWord(first, u"INSERT"))
        step.InsertTable = InsertTarget(s);
    return {step};
}

// The procedure call batch as one call of the function (its output is the
// function's result); nothing for any other batch.
std::optional<TPgStep> ProcedureBatch(const TTokens& all) {
    const std::optional<dbdriver::TProcedureCallShape> shape = dbdriver::ProcedureCallShape(all);
    // Only a call shape with exactly one output becomes a function call; for any other batch the
    // statements are translated one by one.
    if (!shape || shape->Outputs != 1)
        return std::nullopt;
    // Names are lower-cased because the schema's names are folded; a two-part name keeps its dot,
    // as in "dbo.proc".
    String name = LowerText(shape->Name[0].Value());
    if (shape->Name.size() > 1)
        name += u"." + LowerText(shape->Name[1].Value());
    std::vector<String> arguments;
    // Arguments whose text is exactly OUTPUT are left out, so the call passes only the other
    // arguments and the function's result stands in for the output.
    for (const String& argument : shape->Arguments)
        if (argument != u"OUTPUT")
            arguments.push_back(argument);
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
    // The procedure-call shape is tried on the whole token list before the batch is split, because
    // that shape spans several statements.
    if (std::optional<TPgStep> call = ProcedureBatch(all)) {
        program.Steps.push_back(std::move(*call));
        return program;
    }
    for (const TTokens& statement : dbdriver::SplitBatch(all))
        for (TPgStep& step : TranslateStatement(statement))
            program.Steps.push_back(std::move(step));
    return program;
}

} // namespace tesvora
