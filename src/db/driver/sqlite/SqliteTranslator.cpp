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

} // namespace

void dbdriver::NotSupported(const TTokens& statement, StringView what) {
    const String text = StatementText(statement);
    throw EDbClientError(TDbErrorKind::NotSupported,
                         String(what) + u" is not supported by the embedded engine: " + text, {},
                         text);
}

namespace {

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

std::vector<TSqliteStep> TranslateStatement(const TTokens& tokens,
                                            const std::vector<String>& dateTimeColumns) {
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
    dbdriver::TSqliteRewrite rewritten =
        dbdriver::RewriteSqliteStatement(tokens, ddl, dateTimeColumns);
    TSqliteStep step = Step(TSqliteStepKind::Sql, std::move(rewritten.Sql));
    step.CountsRows = dml;
    step.ChangesSchema = ddl;
    if (IsWord(first, u"INSERT"))
        step.InsertTable = InsertTarget(s);
    if (rewritten.WriteLockTable.empty())
        return {step};
    // A write that changes nothing takes the write lock (waiting for it up
    // to the busy time-out) inside a transaction; outside one there is
    // nothing to hold it for.
    return {
        Step(TSqliteStepKind::Sql, u"DELETE FROM " + rewritten.WriteLockTable + u" WHERE 0", true),
        step};
}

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

TSqliteProgram TranslateTSql(StringView sql, const std::vector<String>& dateTimeColumns) {
    const TTokens all = dbdriver::TokenizeSql(sql);
    TSqliteProgram program;
    if (std::optional<TSqliteStep> call = ProcedureBatch(all)) {
        program.Steps.push_back(std::move(*call));
        return program;
    }
    TTokens statement;
    auto finish = [&] {
        for (TSqliteStep& step : TranslateStatement(statement, dateTimeColumns))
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
