/*
 * Turns a T-SQL batch into a TSqliteProgram, a list of steps that the driver runs in order.
 * TranslateTSql tokenizes the text once. It first asks ProcedureBatch whether the whole batch has
 * the procedure-call shape; if not, it splits the batch into statements and lets
 * TranslateStatement map each one to zero, one or two steps. TranslateStatement dispatches on the
 * first significant token: transaction statements go to TransactionStatement, SET options to
 * SetStatement, and DML, queries and DDL to the SQLite rewriter, while anything else goes to
 * NotSupported. Render on a step or a program gives a readable text of the result.
 */
#include "db/driver/sqlite/SqliteTranslator.h"

#include <optional>

#include "db/driver/sqlite/SqliteRewriter.h"

namespace tesvora {

using dbdriver::InList;
using dbdriver::IsOp;
using dbdriver::IsWord;
using dbdriver::NotSupported;
using dbdriver::SameText;
using dbdriver::TSqlToken;
using dbdriver::TSqlTokenKind;
using dbdriver::TTokens;
using dbdriver::UpperText;

String TSqliteStep::Render() const {
    // The guard prefix goes in front of every kind's own text, ProcedureCall included, whenever
    // OnlyInTransaction is set.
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
        // Arguments are joined with ", " and nothing comes before the first: Text "dbo.Proc" with
        // Arguments {":a", "OUTPUT", "-1"} gives "CALL dbo.Proc(:a, OUTPUT, -1)".
        for (size_t i = 0; i < Arguments.size(); ++i)
            call += (i == 0 ? u"" : u", ") + Arguments[i];
        return call + u")";
    }
    }
    // Reached only for a Kind outside the listed enumerators; then only the guard prefix, if any,
    // is returned.
    return text;
}

String TSqliteProgram::Render() const {
    String text;
    for (const TSqliteStep& step : Steps)
        text += (text.empty() ? u"" : u"\n") + step.Render();
    return text;
}

namespace {

// Sets only kind, text and guard; CountsRows, ChangesSchema, InsertTable and Arguments keep their
// defaults.
TSqliteStep Step(TSqliteStepKind kind, String text = {}, bool onlyInTransaction = false) {
    TSqliteStep step;
    step.Kind = kind;
    step.Text = std::move(text);
    step.OnlyInTransaction = onlyInTransaction;
    return step;
}

std::optional<TSqliteStep> TransactionStatement(const TTokens& s) {
    // The recognised transaction form's kind is mapped onto this driver's enumeration, and its
    // save point name and guard are carried over.
    const std::optional<dbdriver::TTranStep> tran = dbdriver::TransactionShape(s);
    if (!tran)
        return std::nullopt;
    return Step(dbdriver::StepKindOf<TSqliteStepKind>(tran->Kind), tran->SavePoint,
                tran->OnlyInTransaction);
}

// ---------------------------------------------------------------------------
// SET options

std::optional<std::vector<TSqliteStep>> SetStatement(const TTokens& s) {
    using TSteps = std::vector<TSqliteStep>;
    // Every recognised option becomes exactly one SQLite statement step.
    auto sql = [](StringView text) { return TSteps{Step(TSqliteStepKind::Sql, String(text))}; };
    if (dbdriver::MatchShape(s, u"SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED"))
        return sql(u"PRAGMA read_uncommitted = 1");
    // Every isolation level other than READ UNCOMMITTED turns dirty reads off again.
    for (StringView level : {u"READ COMMITTED", u"REPEATABLE READ", u"SERIALIZABLE", u"SNAPSHOT"})
        if (dbdriver::MatchShape(s, u"SET TRANSACTION ISOLATION LEVEL " + String(level)))
            return sql(u"PRAGMA read_uncommitted = 0");
    if (s.size() == 3 && IsWord(s[1], u"LOCK_TIMEOUT") && s[2].Kind == TSqlTokenKind::Number)
        return sql(u"PRAGMA busy_timeout = " + s[2].Text);
    // A negative value arrives as a minus operator plus a number, hence four tokens; only 1 after
    // the minus matches, and other negative values fall through to refusal.
    if (s.size() == 4 && IsWord(s[1], u"LOCK_TIMEOUT") && IsOp(s[2], u"-") && s[3].Text == u"1")
        return sql(u"PRAGMA busy_timeout = 2147483647"); // -1: wait without limit
    // An option already in force yields an empty step list, which the caller accepts; nullopt
    // instead means the option is refused.
    if (dbdriver::IsSetOptionInForce(s))
        return TSteps{};
    return std::nullopt;
}
// ---------------------------------------------------------------------------
// Statements

// The table an INSERT writes to: INSERT [INTO] [schema.]table.
String InsertTarget(const TTokens& s) {
    // Index 0 is the INSERT word itself; INTO is optional.
    size_t i = 1;
    if (i < s.size() && IsWord(s[i], u"INTO"))
        ++i;
    auto isName = [&](size_t k) {
        return k < s.size() &&
               (s[k].Kind == TSqlTokenKind::Word || s[k].Kind == TSqlTokenKind::QuotedIdentifier);
    };
    // Returns empty when no name token follows.
    if (!isName(i))
        return {};
    // With a schema prefix (name . name) the second name is taken, so dbo.Rooms gives Rooms.
    if (i + 2 < s.size() && IsOp(s[i + 1], u".") && isName(i + 2))
        return s[i + 2].Value();
    return s[i].Value();
}

std::vector<TSqliteStep> TranslateStatement(const TTokens& tokens,
                                            const std::vector<String>& dateTimeColumns) {
    // Classification uses only the significant tokens, while the rewriter and the NotSupported
    // messages receive the original tokens.
    const TTokens s = dbdriver::SignificantTokens(tokens);
    // A statement without significant tokens produces no steps.
    if (s.empty())
        return {};
    const TSqlToken& first = s.front();
    const TSqlToken* second = s.size() > 1 ? &s[1] : nullptr;

    // IF and DECLARE are accepted here only in the transaction shapes that TransactionShape
    // recognises; every other use goes to NotSupported.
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
    // CREATE UNIQUE covers CREATE UNIQUE INDEX; ALTER is accepted only for TABLE.
    const bool ddl =
        second &&
        ((IsWord(first, u"CREATE") &&
          InList(second->Text, {u"TABLE", u"INDEX", u"UNIQUE", u"VIEW"})) ||
         (IsWord(first, u"DROP") && InList(second->Text, {u"TABLE", u"INDEX", u"VIEW"})) ||
         (IsWord(first, u"ALTER") && IsWord(*second, u"TABLE")));
    // For example CREATE PROCEDURE, EXEC or TRUNCATE are refused here by their first word.
    if (!dml && !query && !ddl)
        NotSupported(tokens, u"The " + UpperText(first.Text) + u" statement");
    // The checks above compared only token text, so a first token that is not a word token is
    // refused as well.
    if (first.Kind != TSqlTokenKind::Word)
        NotSupported(tokens, u"This statement");
    dbdriver::TSqliteRewrite rewritten =
        dbdriver::RewriteSqliteStatement(tokens, ddl, dateTimeColumns);
    TSqliteStep step = Step(TSqliteStepKind::Sql, std::move(rewritten.Sql));
    step.CountsRows = dml;
    step.ChangesSchema = ddl;
    // InsertTarget reads the significant tokens, not the raw ones.
    if (IsWord(first, u"INSERT"))
        step.InsertTable = InsertTarget(s);
    // When the rewriter names no write-lock table, the statement runs as a single step.
    if (rewritten.WriteLockTable.empty())
        return {step};
    // A write that changes nothing takes the write lock (waiting for it up
    // to the busy time-out) inside a transaction; outside one there is
    // nothing to hold it for.
    return {
        Step(TSqliteStepKind::Sql, u"DELETE FROM " + rewritten.WriteLockTable + u" WHERE 0", true),
        step};
}

// The procedure call batch as one ProcedureCall step; none for any other.
std::optional<TSqliteStep> ProcedureBatch(const TTokens& all) {
    // Only a batch that matches the whole procedure-call shape yields a step.
    std::optional<dbdriver::TProcedureCallShape> call = dbdriver::ProcedureCallShape(all);
    if (!call)
        return std::nullopt;
    TSqliteStep step = Step(TSqliteStepKind::ProcedureCall);
    // A two-part name is joined with a dot, so the tokens dbo and Proc give dbo.Proc.
    step.Text = call->Name[0].Text;
    if (call->Name.size() > 1)
        step.Text += u"." + call->Name[1].Text;
    step.Arguments = std::move(call->Arguments);
    return step;
}

} // namespace

TSqliteProgram TranslateTSql(StringView sql, const std::vector<String>& dateTimeColumns) {
    // Both the procedure check and the statement split work on this single token list.
    const TTokens all = dbdriver::TokenizeSql(sql);
    TSqliteProgram program;
    // Tested first and on the whole batch, because this shape spans DECLARE, EXEC and SELECT
    // statements, each of which would be refused on its own.
    if (std::optional<TSqliteStep> call = ProcedureBatch(all)) {
        program.Steps.push_back(std::move(*call));
        return program;
    }
    // The steps of all statements are appended in batch order.
    for (const TTokens& statement : dbdriver::SplitBatch(all))
        for (TSqliteStep& step : TranslateStatement(statement, dateTimeColumns))
            program.Steps.push_back(std::move(step));
    return program;
}

} // namespace tesvora
