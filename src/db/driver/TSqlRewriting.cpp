/*
 * Reads T-SQL token lists for the drivers. Helper functions split a batch at top-level semicolons,
 * match statements against token patterns to recognise transaction steps, accepted SET options and
 * a single procedure call with an output, and refuse statements by throwing EDbClientError
 * (NotSupported). TTSqlRewriter translates one statement in a single forward walk: FPos indexes
 * FTokens, FDepth follows parentheses, and each handler emits text into FOut and moves FPos past
 * what it consumed. TOP counts and lock text wait in a stack of tails keyed by depth, and CONVERT
 * types in FCasts, until the matching ")" or the end of the statement writes them.
 */
#include "db/driver/TSqlRewriting.h"

#include "db/driver/DbClient.h"

namespace tesvora::dbdriver {

namespace {

// TRANSACTION is read as TRAN on both sides, so a pattern written with TRAN also matches
// statements spelled with TRANSACTION; all words compare without regard to case.
bool SameShapeWord(StringView a, StringView b) {
    auto norm = [](StringView w) { return SameText(w, u"TRANSACTION") ? StringView(u"TRAN") : w; };
    return SameText(norm(a), norm(b));
}

// Only these words make a parenthesised list count as table hints (see IsHintList); a list with
// any other word is left as ordinary SQL.
bool IsTableHintWord(StringView w) {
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

// The words allowed at the start of each item of OPTION (...); any other word gets the option
// refused.
bool IsPlanHintWord(StringView w) {
    return InList(w, {u"FAST", u"MAXDOP", u"RECOMPILE", u"KEEP", u"KEEPFIXED", u"ROBUST", u"FORCE",
                      u"OPTIMIZE", u"LOOP", u"HASH", u"MERGE", u"CONCAT", u"EXPAND"});
}

// The nested-transaction roll-back as the framework sends it. Neither engine
// is SQL Server 2000 and neither has a doomed transaction: the save point is
// rolled back while a transaction is open.
constexpr StringView NestedRollbackScript =
    u"DECLARE @Version VARCHAR(60), @IX INT SELECT @Version = @@version "
    u"SELECT @IX =CHARINDEX('2000', @Version) IF @IX = 0 BEGIN "
    u"IF (SELECT @@trancount) >= 1 AND XACT_STATE() <> -1 Rollback Transaction :a END "
    u"ELSE IF (SELECT @@trancount) >= 1 Rollback Transaction :b";

} // namespace

// Drops whitespace and comments and keeps the order of the rest.
TTokens SignificantTokens(const TTokens& tokens) {
    TTokens s;
    for (const TSqlToken& t : tokens)
        if (t.IsSignificant())
            s.push_back(t);
    return s;
}

// Each run of whitespace and comments collapses to one space, and leading and trailing space is
// dropped: "SELECT\n  -- c\n  1" reads "SELECT 1".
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

// Always throws; both the message and the error carry the statement's compacted text.
void RefuseStatement(const TTokens& statement, StringView what, StringView where) {
    const String text = StatementText(statement);
    throw EDbClientError(TDbErrorKind::NotSupported,
                         String(what) + u" is not supported " + String(where) + u": " + text, {},
                         text);
}

// The pattern is tokenized the same way and compared token by token, so the counts must be equal.
// Each :name in the pattern takes a name, parameter or number, which is returned as a capture in
// order; every other token must match in kind and text. For example "SAVE TRAN :n" against "save
// transaction sp1" captures sp1.
std::optional<TTokens> MatchShape(const TTokens& significant, StringView pattern) {
    const TTokens wanted = SignificantTokens(TokenizeSql(pattern));
    if (wanted.size() != significant.size())
        return std::nullopt;
    TTokens captures;
    for (size_t i = 0; i < wanted.size(); ++i) {
        const TSqlToken& w = wanted[i];
        const TSqlToken& s = significant[i];
        if (w.Kind == TSqlTokenKind::Parameter) {
            if (!IsName(s) && s.Kind != TSqlTokenKind::Parameter && s.Kind != TSqlTokenKind::Number)
                return std::nullopt;
            captures.push_back(s);
        } else if (w.Kind != s.Kind || !SameShapeWord(w.Text, s.Text)) {
            return std::nullopt;
        }
    }
    return captures;
}

std::optional<TTranStep> TransactionShape(const TTokens& s) {
    using K = TTranStepKind;
    // A transaction or save point is named by an identifier.
    const auto named = [&](StringView pattern) -> std::optional<TTokens> {
        // All captures must be names, so "ROLLBACK TRAN 5" or "ROLLBACK TRAN :p" is not taken as a
        // save point.
        std::optional<TTokens> c = MatchShape(s, pattern);
        if (c && !std::all_of(c->begin(), c->end(), IsName))
            return std::nullopt;
        return c;
    };
    const auto step = [](K kind, String savePoint = {}, bool onlyInTransaction = false) {
        return TTranStep{kind, std::move(savePoint), onlyInTransaction};
    };
    // A name after BEGIN TRAN or COMMIT TRAN is accepted and dropped, while ROLLBACK TRAN with a
    // name is read further down as a roll-back to a save point.
    if (named(u"BEGIN TRAN") || named(u"BEGIN TRAN :n"))
        return step(K::BeginTran);
    if (named(u"COMMIT") || named(u"COMMIT TRAN") || named(u"COMMIT WORK") ||
        named(u"COMMIT TRAN :n"))
        return step(K::CommitTran);
    if (named(u"ROLLBACK") || named(u"ROLLBACK TRAN") || named(u"ROLLBACK WORK"))
        return step(K::RollbackTran);
    if (auto c = named(u"ROLLBACK TRAN :n"))
        return step(K::RollbackToSavePoint, (*c)[0].Value());
    if (auto c = named(u"SAVE TRAN :n"))
        return step(K::SavePoint, (*c)[0].Value());
    // The guarded forms set onlyInTransaction, so their step applies only while a transaction is
    // open.
    if (auto c = named(u"IF (SELECT @@trancount) >= 1 SAVE TRAN :n"))
        return step(K::SavePoint, (*c)[0].Value(), true);
    if (auto c = named(u"IF (SELECT @@trancount) >= 1 ROLLBACK TRAN :n"))
        return step(K::RollbackToSavePoint, (*c)[0].Value(), true);
    if (named(u"IF @@trancount > 0 ROLLBACK TRAN"))
        return step(K::RollbackTran, {}, true);
    if (named(u"IF @@trancount > 0 COMMIT TRAN"))
        return step(K::CommitTran, {}, true);
    // The script names the save point twice (:a and :b); it becomes one step only when both names
    // are the same.
    if (auto c = named(NestedRollbackScript); c && (*c)[0].Value() == (*c)[1].Value())
        return step(K::RollbackToSavePoint, (*c)[0].Value(), true);
    return std::nullopt;
}

// Accepts only SET statements of exactly three tokens: DEADLOCK_PRIORITY with any value, TEXTSIZE
// with a number, and listed ON/OFF options, some of them in one direction only; SET XACT_ABORT OFF
// returns true but SET XACT_ABORT ON returns false.
bool IsSetOptionInForce(const TTokens& s) {
    if (s.size() != 3 || !IsWord(s[0], u"SET"))
        return false;
    if (IsWord(s[1], u"DEADLOCK_PRIORITY"))
        return true;
    if (IsWord(s[1], u"TEXTSIZE"))
        return s[2].Kind == TSqlTokenKind::Number;
    // The value must be the word ON or OFF; a quoted or numeric value returns false.
    if (s[2].Kind != TSqlTokenKind::Word)
        return false;
    const bool on = IsWord(s[2], u"ON");
    if (!on && !IsWord(s[2], u"OFF"))
        return false;
    const StringView option = s[1].Text;
    return InList(option, {u"NOCOUNT", u"ARITHABORT", u"ANSI_WARNINGS", u"ANSI_PADDING",
                           u"NUMERIC_ROUNDABORT", u"ANSI_NULL_DFLT_ON"}) ||
           (on &&
            InList(option, {u"ANSI_NULLS", u"QUOTED_IDENTIFIER", u"CONCAT_NULL_YIELDS_NULL"})) ||
           (!on && InList(option, {u"XACT_ABORT", u"IMPLICIT_TRANSACTIONS"}));
}

// Splits at semicolons outside parentheses and drops the semicolons, while statements keep their
// whitespace. There is always at least one statement, and a trailing ";" leaves an empty last one:
// "A; B;" gives A, B and an empty list.
std::vector<TTokens> SplitBatch(const TTokens& all) {
    std::vector<TTokens> statements(1);
    int depth = 0;
    for (const TSqlToken& t : all) {
        if (IsOp(t, u"("))
            ++depth;
        else if (IsOp(t, u")"))
            --depth;
        if (depth == 0 && IsOp(t, u";")) {
            statements.emplace_back();
            continue;
        }
        statements.back().push_back(t);
    }
    return statements;
}

// Accepts only "DECLARE @v INT EXEC [schema.]proc args SELECT @v", with semicolons anywhere
// ignored. The args are comma-separated, at least one, each a parameter, a number, a negative
// number or "@v OUTPUT", and at least one must be an output. Outputs are stored in Arguments as
// the word OUTPUT.
std::optional<TProcedureCallShape> ProcedureCallShape(const TTokens& all) {
    TTokens s;
    for (const TSqlToken& t : all)
        if (t.IsSignificant() && !IsOp(t, u";"))
            s.push_back(t);
    size_t i = 0;
    const auto word = [&](StringView w) { return i < s.size() && IsWord(s[i], w); };
    const auto is = [&](TSqlTokenKind kind) { return i < s.size() && s[i].Kind == kind; };
    // The comma operator steps past DECLARE before the check for the variable.
    if (!word(u"DECLARE") || (++i, !is(TSqlTokenKind::Variable)))
        return std::nullopt;
    const String variable = s[i++].Text;
    if (!word(u"INT") && !word(u"INTEGER"))
        return std::nullopt;
    ++i;
    if (!word(u"EXEC") && !word(u"EXECUTE"))
        return std::nullopt;
    ++i;
    TProcedureCallShape call;
    if (i >= s.size() || !IsName(s[i]))
        return std::nullopt;
    call.Name.push_back(s[i++]);
    // A dot followed by a name gives a two-part name; any other dot fails the argument loop.
    if (i + 1 < s.size() && IsOp(s[i], u".") && IsName(s[i + 1])) {
        call.Name.push_back(s[i + 1]);
        i += 2;
    }
    while (true) {
        if (is(TSqlTokenKind::Parameter) || is(TSqlTokenKind::Number)) {
            call.Arguments.push_back(s[i++].Text);
        } else if (i + 1 < s.size() && IsOp(s[i], u"-") && s[i + 1].Kind == TSqlTokenKind::Number) {
            call.Arguments.push_back(u"-" + s[i + 1].Text);
            i += 2;
        } else if (is(TSqlTokenKind::Variable) && SameText(s[i].Text, variable) &&
                   i + 1 < s.size() && (IsWord(s[i + 1], u"OUTPUT") || IsWord(s[i + 1], u"OUT"))) {
            call.Arguments.push_back(u"OUTPUT");
            ++call.Outputs;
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
    // The SELECT of the declared variable must be the very last token.
    if (call.Outputs == 0 || !word(u"SELECT") || (++i, !is(TSqlTokenKind::Variable)) ||
        !SameText(s[i].Text, variable) || i + 1 != s.size())
        return std::nullopt;
    return call;
}

// ---------------------------------------------------------------------------
// The token walk

TTSqlRewriter::TTSqlRewriter(const TTokens& tokens, StringView where, StringView tailWhat)
    : FTokens(tokens), FWhere(where), FTailWhat(tailWhat) {}

// Whitespace and comments turn into at most one space, so comments are dropped. Each significant
// token goes to Token, which moves FPos forward by one or more tokens. The tail left at depth 0 is
// written last, then trailing spaces are trimmed.
String TTSqlRewriter::Run() {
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

// RefuseStatement always throws, so no call to Refuse returns.
void TTSqlRewriter::Refuse(StringView what) const {
    RefuseStatement(FTokens, what, FWhere);
}

// Returns FTokens.size() when no significant token follows i.
size_t TTSqlRewriter::NextSig(size_t i) const {
    for (++i; i < FTokens.size(); ++i)
        if (FTokens[i].IsSignificant())
            break;
    return i;
}

// open must index a "("; nesting is counted, so in "f(a(b))" the first "(" pairs with the last
// ")". An unclosed list returns FTokens.size().
size_t TTSqlRewriter::Closing(size_t open) const {
    int depth = 0;
    for (size_t i = open; i < FTokens.size(); ++i) {
        if (IsOp(FTokens[i], u"("))
            ++depth;
        else if (IsOp(FTokens[i], u")") && --depth == 0)
            return i;
    }
    return FTokens.size();
}

// Counts the top-level commas plus one: "()" gives 0 and "(a, g(b, c))" gives 2.
size_t TTSqlRewriter::ArgumentCount(size_t open) const {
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

// Collects the first token of each top-level item in upper case, e.g. "(NOLOCK, INDEX(ix))" gives
// NOLOCK and INDEX. An item that does not start with a Word empties the whole result.
std::vector<String> TTSqlRewriter::ListWords(size_t open) const {
    const size_t close = Closing(open);
    std::vector<String> words;
    if (close >= FTokens.size() || NextSig(open) >= close)
        return {}; // unclosed, or "()": a call without arguments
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

// True only when every item starts with a table-hint word; an empty or unclosed list is never a
// hint list.
bool TTSqlRewriter::IsHintList(size_t open) const {
    const std::vector<String> words = ListWords(open);
    return !words.empty() && std::all_of(words.begin(), words.end(), IsTableHintWord);
}

// Stores FPos in FLastSignificant and sets FHaveLast, so lookbacks know which source token
// produced the latest output.
void TTSqlRewriter::Emit(StringView text) {
    FOut += text;
    FLastSignificant = FPos;
    FHaveLast = true;
}

// Never doubles a space, and never adds one at the start of the output or after a newline.
void TTSqlRewriter::EmitSpace() {
    if (!FOut.empty() && FOut.back() != u' ' && FOut.back() != u'\n')
        FOut += u' ';
}

bool TTSqlRewriter::LastIsString() const {
    const TSqlToken* last = Last();
    return last &&
           (last->Kind == TSqlTokenKind::String || last->Kind == TSqlTokenKind::NationalString);
}

// Tails form a stack by depth: a new tail is pushed only when the top one belongs to another
// depth, so a second TOP at the same depth overwrites the same Limit.
TTSqlRewriter::TTail& TTSqlRewriter::TailAt(int depth) {
    if (FTails.empty() || FTails.back().Depth != depth)
        FTails.push_back({depth, {}, {}});
    return FTails.back();
}

// Writes nothing unless the top tail belongs to this depth; otherwise it emits "LIMIT n" followed
// by the lock text, so a TOP 5 at depth 0 ends the statement with "LIMIT 5".
void TTSqlRewriter::FlushTail(int depth) {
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

void TTSqlRewriter::Token(const TSqlToken& t) {
    switch (t.Kind) {
    case TSqlTokenKind::Word:
        return WordToken(t);
    case TSqlTokenKind::QuotedIdentifier:
        Emit(QuotedName(t));
        ++FPos;
        return;
    case TSqlTokenKind::NationalString:
        // N'abc' is written as 'abc': the N is dropped and the quoted text is kept.
        Emit(StringView(t.Text).substr(1));
        ++FPos;
        return;
    case TSqlTokenKind::Number:
        // A hex number loses its 0x and is padded to an even number of digits, so 0xABC gives the
        // digits 0ABC for HexLiteral. A bare "0x" is emitted as it stands.
        if (t.Text.size() > 2 && (t.Text[1] == u'x' || t.Text[1] == u'X')) {
            String hex = t.Text.substr(2);
            if (hex.size() % 2)
                hex.insert(hex.begin(), u'0');
            Emit(HexLiteral(hex));
        } else {
            Emit(t.Text);
        }
        ++FPos;
        return;
    case TSqlTokenKind::Variable:
        // Refuse throws, so this case never falls through to the next one.
        Refuse(u"The T-SQL variable " + t.Text);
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

// The checks run in a fixed order: temporary tables are refused, ServerList may consume the token,
// catalogue names are refused, then TOP, WITH hints, OPTION, function calls and CURRENT_TIMESTAMP
// are handled, and any other word passes unchanged.
void TTSqlRewriter::WordToken(const TSqlToken& t) {
    const size_t next = NextSig(FPos);
    const TSqlToken* n = At(next);
    if (t.Text.front() == u'#')
        Refuse(u"The temporary table " + t.Text);
    if (ServerList(t))
        return;
    if (InList(t.Text, {u"sysobjects", u"syscolumns", u"sysprocesses", u"sysdatabases",
                        u"sysindexes", u"syscomments"}))
        Refuse(u"The server catalogue " + t.Text);
    if (IsWord(t, u"TOP"))
        return Top();
    // WITH followed by a list that is not all table hints, such as a common table expression, goes
    // on as an ordinary word.
    if (IsWord(t, u"WITH") && n && IsOp(*n, u"(") && IsHintList(next))
        return TableHints(next);
    // The OPTION clause is dropped up to its ")". The current tail is flushed first, so the LIMIT
    // lands where the option stood.
    if (IsWord(t, u"OPTION") && n && IsOp(*n, u"(")) {
        const std::vector<String> words = ListWords(next);
        if (words.empty() || !std::all_of(words.begin(), words.end(), IsPlanHintWord))
            Refuse(u"The query option");
        FlushTail(FDepth);
        FPos = Closing(next) + 1;
        return;
    }
    // A TOP or lock still pending at this depth cannot be moved past UNION, EXCEPT or INTERSECT,
    // so "SELECT TOP 1 a FROM t UNION ..." is refused.
    if (InList(t.Text, {u"UNION", u"EXCEPT", u"INTERSECT"}) && !FTails.empty() &&
        FTails.back().Depth == FDepth)
        Refuse(String(FTailWhat) + u" in a compound SELECT");
    // Function is not tried in schema statements; when it returns true it has dealt with the call.
    if (n && IsOp(*n, u"(") && !FSchemaStatement && Function(t, next))
        return;
    if (IsWord(t, u"CURRENT_TIMESTAMP")) {
        Emit(CurrentTimestamp());
        ++FPos;
        return;
    }
    // Reached when IsNull was not handled as a call, e.g. with no "(" after it.
    if (IsWord(t, u"IsNull") && !FSchemaStatement)
        Refuse(u"IsNull without its arguments");
    Emit(t.Text);
    ++FPos;
}

// Rewrites CONVERT(type, expr) as CAST(expr AS type). The type tokens up to the first top-level
// comma are gathered into type, a third argument is refused, "CAST(" is emitted and the walk
// resumes after the comma. The ")" at the recorded depth later writes " AS type".
void TTSqlRewriter::Convert(size_t open) {
    const size_t close = Closing(open);
    String type;
    size_t i = NextSig(open);
    int depth = 0;
    for (; i < close; i = NextSig(i)) {
        const TSqlToken& part = FTokens[i];
        if (depth == 0 && IsOp(part, u","))
            break;
        depth += IsOp(part, u"(") ? 1 : IsOp(part, u")") ? -1 : 0;
        type += part.Kind == TSqlTokenKind::Word ? TypeWord(part) : part.Text;
    }
    // No comma, or no type before the closing parenthesis, means the form is not CONVERT(type,
    // expr).
    if (i >= close || type.empty())
        Refuse(u"This CONVERT");
    depth = 0;
    for (size_t k = NextSig(i); k < close; k = NextSig(k)) {
        const TSqlToken& part = FTokens[k];
        if (depth == 0 && IsOp(part, u","))
            Refuse(u"CONVERT with a style");
        depth += IsOp(part, u"(") ? 1 : IsOp(part, u")") ? -1 : 0;
    }
    Emit(u"CAST(");
    // Raising FDepth stands for the skipped "(", so the matching ")" in OperatorToken lowers it
    // again and finds this cast at its depth.
    ++FDepth;
    FCasts.push_back({FDepth, type});
    FPos = i + 1;
}

// TOP n | TOP (n), right after SELECT [ALL | DISTINCT].
void TTSqlRewriter::Top() {
    // The test reads the last emitted token, so a comment between SELECT and TOP makes no
    // difference.
    const TSqlToken* last = Last();
    if (!last || !(IsWord(*last, u"SELECT") || IsWord(*last, u"DISTINCT") || IsWord(*last, u"ALL")))
        Refuse(u"TOP outside a SELECT");
    size_t i = NextSig(FPos);
    String count;
    // TOP (n) may hold only numbers and parameters, whose texts are joined; "TOP (:n + 1)" is
    // refused.
    if (At(i) && IsOp(FTokens[i], u"(")) {
        const size_t close = Closing(i);
        if (close >= FTokens.size())
            Refuse(u"TOP");
        for (size_t k = NextSig(i); k < close; k = NextSig(k)) {
            if (FTokens[k].Kind != TSqlTokenKind::Number &&
                FTokens[k].Kind != TSqlTokenKind::Parameter)
                Refuse(u"TOP with an expression");
            count += FTokens[k].Text;
        }
        i = NextSig(close);
    } else if (At(i) && (FTokens[i].Kind == TSqlTokenKind::Number ||
                         FTokens[i].Kind == TSqlTokenKind::Parameter)) {
        count = FTokens[i].Text;
        i = NextSig(i);
    }
    // A TOP with nothing usable after it, e.g. "TOP x", is refused.
    if (count.empty())
        Refuse(u"TOP");
    if (At(i) && (IsWord(FTokens[i], u"PERCENT") || IsWord(FTokens[i], u"WITH")))
        Refuse(u"TOP PERCENT / WITH TIES");
    // Nothing is emitted now; the count waits in the tail, so "SELECT TOP 10 a FROM t" comes out
    // as "SELECT a FROM t LIMIT 10".
    TailAt(FDepth).Limit = count;
    FPos = i;
}

void TTSqlRewriter::OperatorToken(const TSqlToken& t) {
    // ".." appears in names such as db..table, which point into another database.
    if (t.Text == u"..")
        Refuse(u"An object of another database");
    // A "(" right after a name that holds only table hints is an old-style hint; any other "("
    // opens a new depth.
    if (t.Text == u"(") {
        // An old-style hint: "Table (NOLOCK)" or "Table Alias (NOLOCK)".
        const TSqlToken* last = Last();
        if (last && IsName(*last) && IsHintList(FPos))
            return TableHints(FPos);
        ++FDepth;
    } else if (t.Text == u")") {
        // The tail and any CAST at this depth are written before the ")" itself, so "(SELECT TOP 1
        // a FROM t)" becomes "(SELECT a FROM t LIMIT 1)".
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
        // With a string literal on either side the "+" becomes "||", e.g. 'a' + name gives 'a' ||
        // name.
        if (LastIsString() || nextIsString) {
            Emit(u"||");
            ++FPos;
            return;
        }
        // Between two columns, parameters or expressions SQL Server
        // concatenates texts and adds numbers; which one is meant is not
        // known from the tokens.
        const bool nextIsNumber = n && n->Kind == TSqlTokenKind::Number;
        const TSqlToken* last = Last();
        const bool lastIsNumber = last && last->Kind == TSqlTokenKind::Number;
        // A number on either side is taken as addition and passes. A "+" with no operand before
        // it, as after SELECT or "(", is a sign and also passes. Two other operands are refused.
        if (IsBinaryOperand(last) && !nextIsNumber && !lastIsNumber)
            Refuse(u"+ between two columns, parameters or expressions");
    }
    Emit(t.Text);
    ++FPos;
}

// Whether `last` ends an operand, so that a "+" after it is binary.
bool TTSqlRewriter::IsBinaryOperand(const TSqlToken* last) {
    if (!last)
        return false;
    switch (last->Kind) {
    case TSqlTokenKind::QuotedIdentifier:
    case TSqlTokenKind::Parameter:
    case TSqlTokenKind::SystemVariable:
        return true;
    // A word ends an operand unless it is one of the listed keywords after which an expression
    // begins; a column name, for example, does end one.
    case TSqlTokenKind::Word:
        return !InList(last->Text,
                       {u"SELECT", u"WHERE",  u"AND",     u"OR",     u"NOT",  u"THEN",
                        u"ELSE",   u"WHEN",   u"SET",     u"BY",     u"ON",   u"IN",
                        u"IS",     u"LIKE",   u"BETWEEN", u"RETURN", u"CASE", u"DISTINCT",
                        u"ALL",    u"VALUES", u"TOP",     u"HAVING"});
    case TSqlTokenKind::Operator:
        // Among operators, only a closing parenthesis ends an operand.
        return last->Text == u")";
    default:
        return false;
    }
}

} // namespace tesvora::dbdriver
