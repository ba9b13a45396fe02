/*
 * Keeps SQL Server session state for a PostgreSQL connection that receives translated T-SQL.
 * RunControl maps T-SQL transaction steps onto PostgreSQL statements, using TranCount as a nesting
 * counter. Succeeded and Failed record the row count, error number and last insert table.
 * WithSessionValues then hands these to translated statements as extra parameters. SpellingsOf
 * must run for a statement before ColumnName restores the case of its result columns, using the
 * statement's spellings first and then SchemaNames.
 */
#include "db/driver/OdbcPostgres.h"

#include <algorithm>

#include "db/driver/ClientText.h"
#include "db/driver/SqlTokenizer.h"

namespace tesvora::odbc {

void TPgSession::RunControl(const TPgStep& step, const TExec& exec) {
    // Steps marked OnlyInTransaction are dropped outside a transaction.
    if (step.OnlyInTransaction && TranCount == 0)
        return;
    const auto refuse = [&](StringView what) {
        throw EDbClientError(TDbErrorKind::Usage, String(what), {}, step.Render());
    };
    switch (step.Kind) {
    // Only the outermost BEGIN reaches the server. BEGIN, BEGIN, COMMIT, COMMIT counts 1, 2, 1, 0,
    // sending BEGIN once and COMMIT once.
    case TPgStepKind::BeginTran:
        if (TranCount == 0)
            exec(u"BEGIN");
        ++TranCount;
        return;
    case TPgStepKind::CommitTran:
        if (TranCount == 0)
            refuse(u"The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION");
        if (TranCount == 1)
            exec(u"COMMIT");
        --TranCount;
        return;
    case TPgStepKind::RollbackTran:
        if (TranCount == 0)
            refuse(u"The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION");
        // ROLLBACK always reaches the server and ends every nesting level at once.
        exec(u"ROLLBACK");
        TranCount = 0;
        return;
    case TPgStepKind::SavePoint:
        if (TranCount == 0)
            refuse(u"A save point needs an open transaction");
        // Save point names are sent double-quoted, so their spelling is kept.
        exec(u"SAVEPOINT " + QuotedWith(step.Text, u'"'));
        return;
    case TPgStepKind::RollbackToSavePoint:
        if (TranCount == 0)
            refuse(u"A roll-back to a save point needs an open transaction");
        exec(u"ROLLBACK TO SAVEPOINT " + QuotedWith(step.Text, u'"'));
        return;
    case TPgStepKind::Sql:
        return;
    }
}

void TPgSession::Succeeded(const TPgStep& step, int64_t rows) {
    Error = 0;
    // Negative driver counts become 0. IdentityTable changes only when the step inserted into a
    // table, so later steps keep the table of the last insert.
    RowCount = std::max<int64_t>(rows, 0);
    if (!step.InsertTable.empty())
        IdentityTable = step.InsertTable;
}

void TPgSession::Failed(const std::vector<TDbDiagnostic>& diagnostics) {
    // The first diagnostic with a listed SQLSTATE sets Error; if none matches, Error stays 50000.
    const std::pair<StringView, int> numbers[] = {
        {u"55P03", 1222}, {u"40P01", 1205}, {u"23505", 2627}, {u"23503", 547}, {u"23514", 547}};
    Error = 50000;
    RowCount = 0;
    for (const TDbDiagnostic& d : diagnostics)
        for (const auto& [state, number] : numbers)
            if (d.SqlState == state) {
                Error = number;
                return;
            }
}

TDbStatementParams TPgSession::WithSessionValues(const std::vector<String>& names,
                                                 const TDbStatementParams& params,
                                                 const std::function<Variant()>& identity) {
    TDbStatementParams all;
    for (const String& name : names) {
        // Only names starting with 'tesvora_' are session values, and each is added once. params
        // is copied only when the first such name appears, so a statement without one gets params
        // back unchanged.
        if (!dbdriver::StartsWithText(name, u"tesvora_") ||
            std::any_of(all.begin(), all.end(),
                        [&](const TDbStatementParam& p) { return p.Name == name; }))
            continue;
        if (all.empty())
            all = params;
        if (name == pgparam::TranCount)
            all.push_back({name, Variant(int32_t(TranCount)), TDbDataType::Integer});
        else if (name == pgparam::RowCount)
            all.push_back({name, Variant(int32_t(std::min<int64_t>(RowCount, INT32_MAX))),
                           TDbDataType::Integer});
        else if (name == pgparam::Error)
            all.push_back({name, Variant(int32_t(Error)), TDbDataType::Integer});
        else if (name == pgparam::Identity)
            all.push_back({name, IdentityTable.empty() ? Variant::Null() : identity(),
                           TDbDataType::Largeint});
    }
    return all.empty() ? params : all;
}

StringView TPgSession::IdentityQuery() {
    // The identity column's sequence in this session; a table without one
    // answers no row.
    return u"SELECT currval(pg_get_serial_sequence(CAST(c.oid AS regclass)::text, a.attname)) "
           u"FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
           u"WHERE c.oid = to_regclass(:t) AND a.attnum > 0 AND NOT a.attisdropped "
           u"AND (a.attidentity <> '' OR pg_get_serial_sequence(CAST(c.oid AS regclass)::text, "
           u"a.attname) IS NOT NULL) LIMIT 1";
}

namespace {
String LowerAscii(StringView text) {
    String lower(text);
    for (Char& c : lower)
        if (c >= u'A' && c <= u'Z')
            c = Char(c - u'A' + u'a');
    return lower;
}
} // namespace

void TPgSession::SpellingsOf(StringView sql) {
    StatementNames.clear();
    for (const dbdriver::TSqlToken& t : dbdriver::TokenizeSql(sql))
        if (t.Kind == dbdriver::TSqlTokenKind::Word ||
            t.Kind == dbdriver::TSqlTokenKind::QuotedIdentifier) {
            const String value = t.Value();
            // emplace keeps the first spelling seen for each lower-case name.
            StatementNames.emplace(LowerAscii(value), value);
        }
}

String TPgSession::ColumnName(const String& label) const {
    // A label with any upper-case ASCII letter was kept by the server and is used as it is.
    // Otherwise 'roomno' becomes 'RoomNo' when the statement, or failing that the schema, spells
    // it so.
    if (LowerAscii(label) != label)
        return label; // spelled by a quoted alias
    if (auto it = StatementNames.find(label); it != StatementNames.end())
        return it->second;
    if (auto it = SchemaNames.find(label); it != SchemaNames.end())
        return it->second;
    return label;
}

StringView TPgSession::SchemaNamesQuery() {
    // Pairs each commented column name in schema dbo with its comment, which is the spelling kept
    // in SchemaNames.
    return u"SELECT DISTINCT a.attname, CAST(col_description(a.attrelid, a.attnum) AS "
           u"VARCHAR(128)) FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
           u"JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'dbo' "
           u"AND a.attnum > 0 AND col_description(a.attrelid, a.attnum) IS NOT NULL";
}

} // namespace tesvora::odbc
