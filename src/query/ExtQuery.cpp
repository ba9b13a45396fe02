/*
 * Builds and runs SQL for a table definition, and reaches values either through the open dataset
 * or, while closed, through the definition's attributes. Setters that alter the statement only
 * call MarkChanged, and the next open or ExecSQL rebuilds it with CreateSQL. While closed, Insert,
 * Append, Edit and Delete only record an FExecSQLMode; ExecSQL then builds the INSERT, UPDATE or
 * DELETE from the attributes that carry values, runs it and can Reset everything. Opening retries
 * once after a lock timeout or a lost connection, then sets the provider flags that the provider
 * reads when it fetches rows. TExtSQLQuery only reconnects after a broken connection and always
 * passes the error on.
 */
#include "query/ExtQuery.h"

#include <algorithm>
#include <cstdlib>

#include "dataset/DataSetText.h"
#include "db/DbProcess.h"
#include "db/XState.h"
#include "db/driver/DbClient.h"
#include "db/driver/SqlTokenizer.h"
#include "query/BasicClient.h"
#include "util/Format.h"

namespace tesvora {

// --- construction --------------------------------------------------------------

TExtQuery::TExtQuery(TXState* state)
    : TBaseQuery(state), FSelectSQL(std::make_unique<TStringListFX>(*this)),
      FWhereSQL(std::make_unique<TStringListFX>(*this)) {
    // The statement a caller writes directly is the base of the build when
    // there is neither a head nor a table definition.
    SQL().OnChange = [this, base = SQL().OnChange] {
        // The handler that was installed before runs first, so the base class still reacts to
        // every change of the text.
        if (base)
            base();
        // FBuilding is true while this class writes SQL itself, so only text that a caller writes
        // is kept as FCallerSQL.
        if (!FBuilding)
            FCallerSQL = SQL().Lines();
    };
    AssignUniqueName();
}

// The trace is dropped before the client and the owned components go.
TExtQuery::~TExtQuery() {
    FDbProcess.reset();
    ReleaseClient();
    DestroyComponents();
    // The handler captures this and writes FCallerSQL, so it is cleared before any later change of
    // the text can reach members that are already destroyed.
    SQL().OnChange = nullptr;
}

// Takes the class name without its leading T, for example "ExtQuery". While this query or any
// owner up the chain already holds a different component of that name, it tries "ExtQuery1",
// "ExtQuery2" and so on.
void TExtQuery::AssignUniqueName() {
    String base = ClassName();
    if (!base.empty() && base.front() == u'T')
        base.erase(0, 1);
    // The base is empty when the class name is empty or only "T".
    if (base.empty())
        base = u"Dummy";
    auto taken = [this](StringView name) {
        for (const TComponent* c = this; c != nullptr; c = c->Owner())
            if (const TComponent* found = c->FindComponent(name); found != nullptr && found != this)
                return true;
        return false;
    };
    String name = base;
    for (int n = 1; taken(name); ++n)
        name = base + IntText(n);
    SetName(name);
}

// Copies the source into a definition that this query owns, reusing the one it already has, so the
// caller's object is never kept. Null drops the definition. Both cases mark the SQL for a rebuild.
void TExtQuery::SetTableDef(const TTableDef* source) {
    if (source == nullptr) {
        FTableDef.reset();
    } else {
        if (!FTableDef)
            FTableDef = std::make_unique<TTableDef>();
        FTableDef->CopyForQuery(*source);
    }
    MarkChanged();
}

// Nothing is rebuilt here; SetActive, ExecSQL and ExecSQLBuild test the flag and call CreateSQL
// only when it is set.
void TExtQuery::MarkChanged() {
    FSqlChanged = true;
}

void TExtQuery::SetOrderBySQL(String value) {
    FOrderBySQL = std::move(value);
    // The flag records that the caller set the order, even when the value is an empty text.
    FCustomOrderBy = true;
    MarkChanged();
}

void TExtQuery::SetHavingSQL(String value) {
    FHavingSQL = std::move(value);
    FCustomHaving = true;
    MarkChanged();
}

void TExtQuery::SetTableHintSet(TSQLTableHintSet value) {
    FTableHintSet = value;
    MarkChanged();
}

void TExtQuery::SetSelectMode(TSelectModeSet value) {
    FSelectMode = value;
    MarkChanged();
}

void TExtQuery::SetOptionFast(int value) {
    FOptionFast = value;
    MarkChanged();
}

// --- opening -------------------------------------------------------------------------

void TExtQuery::SetActive(bool value) {
    // When the client takes the call, nothing else happens here.
    if (RouteToClient(value))
        return;
    SetActiveExt(value);
    // Closing, or opening an already open query, goes straight to the base without building
    // anything.
    if (!value || Active()) {
        TBaseQuery::SetActive(value);
        return;
    }
    // FFieldsAdded makes AddFields run once; nothing in this file clears the flag again.
    if (!FFieldsAdded) {
        FFieldsAdded = true;
        AddFields();
    }
    if (FSqlChanged)
        CreateSQL();
    CreateCustomFields(false);
    // An open trace process is closed before the statement runs.
    if (FDbProcess && FDbProcess->Active())
        FDbProcess->Close();
    OpenWithRecovery();
    // Flags are set only after a successful open, from the table definition; the provider notes
    // them when it fetches rows.
    if (Active())
        SetProviderFlags();
    // SetActiveExt hears the real outcome, which can still be closed after OpenWithRecovery gave
    // up quietly.
    SetActiveExt(Active());
}

// Answers false when recovery dropped sthRowLock during the open, that is, when the rows were read
// without the row lock the caller asked for.
bool TExtQuery::Open(TSQLTableHintSet hints) {
    SetTableHintSet(hints);
    Open();
    return FTableHintSet == hints;
}

// The first matching text wins. A message that matches none of them gives 0 when the state is
// alive and -1 when there is no state or it is dead, and recovery treats -1 like a lost
// connection.
int TExtQuery::ErrorCode(StringView message) const {
    auto has = [&](StringView part) { return message.find(part) != StringView::npos; };
    if (has(u"Lock request time out"))
        return 1222;
    if (has(u"deadlock was detected"))
        return 1205;
    if (has(u"General network error") || has(u"SQL Server does not exist or access denied") ||
        has(u"Connection failure"))
        return 1200;
    if (has(u"Login failed for user"))
        return 1201;
    return GetState() != nullptr && GetState()->IsAlive() ? 0 : -1;
}

// Created on first use, with the state the query had at that moment.
TDbProcess& TExtQuery::Trace() {
    if (!FDbProcess)
        FDbProcess = std::make_unique<TDbProcess>(GetState());
    return *FDbProcess;
}

bool TExtQuery::TraceOpen() const {
    return FDbProcess && FDbProcess->Active();
}

// Makes at most one retry. Only the codes 1200, 1222 and -1 on a query with a state are
// candidates; anything else, deadlocks and failed logins included, rethrows the first exception
// unchanged.
void TExtQuery::OpenWithRecovery() {
    std::exception_ptr failure;
    String message;
    try {
        TBaseQuery::SetActive(true);
        return;
    } catch (const std::exception& e) {
        failure = std::current_exception();
        message = ExceptionMessage(e);
    }
    TXState* state = GetState();
    const int code = ErrorCode(message);
    if (state == nullptr || (code != 1200 && code != 1222 && code != -1))
        std::rethrow_exception(failure);

    bool reconnect = false;
    // Lock timeout with the row-lock hint: the hint is removed for good and the SQL rebuilt, so
    // the retry reads without it and Open(hints) answers false.
    if (code == 1222 && FTableHintSet.Contains(sthRowLock)) {
        FTableHintSet.Exclude(sthRowLock);
        CreateSQL();
    } else if ((code == 1200 || code == -1) && FReconnectEnabled) {
        reconnect = true;
    } else if (code == 1222 && TraceOpen()) {
        return; // the trace reports the lock
    } else {
        std::rethrow_exception(failure);
    }
    try {
        if (reconnect) {
            state->Reconnect();
            // After the reconnect the query is set to the same state again before the retry.
            SetState(state);
        }
        TBaseQuery::SetActive(true);
    } catch (const std::exception& e) {
        const String params = FTableDef ? FTableDef->GetAssignedFieldValues() : String();
        throw ETesvoraException(ClassName(), u"SetActive",
                                Format(u"(After recovery attempt)\rParams: %s\rOriginal SQL "
                                       u"Error (code=%d): %s",
                                       {params, code, ExceptionMessage(e)}));
    }
}

namespace {

// Key attributes, and any attribute named AddressTypeNumber, get pfInWhere and pfInKey, plus
// pfInUpdate unless they are ftAutoInc. Every other attribute gets pfInUpdate only. An ftAutoInc
// key Id therefore finds rows but is never written, and non-key columns never take part in a
// WHERE.
TProviderFlags ProviderFlagsOfColumn(const TAttribute& a) {
    if (a.KeyField || dbtext::SameText(a.FieldName, u"AddressTypeNumber")) {
        TProviderFlags flags = pfInWhere | pfInKey;
        if (a.DataType != ftAutoInc)
            flags |= pfInUpdate;
        return flags;
    }
    return pfInUpdate;
}

} // namespace

void TExtQuery::SetProviderFlags() {
    // Every field except nested datasets is cleared first, so a field with no Original attribute
    // ends up with no flags and the provider never writes it.
    for (int i = 0; i < FieldCount(); ++i)
        if (Fields(i).DataType() != ftDataSet)
            Fields(i).SetProviderFlags(0);
    // Without a table definition every field keeps the cleared flags.
    if (!FTableDef)
        return;
    for (const TAttribute& a : *FTableDef)
        if (a.Original)
            if (TField* field = FindField(a.FieldName))
                field->SetProviderFlags(ProviderFlagsOfColumn(a));
}

// When several Original attributes share the name, the last one decides. The answer is 0 without a
// definition or without a match.
TProviderFlags TExtQuery::ProviderFlagsOf(StringView AFieldName) const {
    if (!FTableDef)
        return 0;
    TProviderFlags flags = 0;
    for (const TAttribute& a : *FTableDef)
        if (a.Original && dbtext::SameText(a.FieldName, AFieldName))
            flags = ProviderFlagsOfColumn(a);
    return flags;
}

void TExtQuery::DoEvent(TDataSetEvent event) {
    // Each new record takes the current FId and the counter then drops by one, so two new records
    // in a row get different values.
    if (event == TDataSetEvent::NewRecord && !FAutoIncFieldName.empty())
        if (TField* field = FindField(FAutoIncFieldName))
            field->SetAsInteger(FId--);
    TBaseQuery::DoEvent(event);
}

// --- writing without a dataset ---------------------------------------------------------

void TExtQuery::Insert() {
    // While closed, only the mode is recorded; ExecSQL builds the INSERT from the attributes that
    // have values.
    if (IsOpen())
        ActiveDataset().Insert();
    else
        FExecSQLMode = esqlInsert;
}

void TExtQuery::Append() {
    if (IsOpen())
        ActiveDataset().Append();
    else
        FExecSQLMode = esqlInsert;
}

void TExtQuery::Edit() {
    if (IsOpen()) {
        ActiveDataset().Edit();
        return;
    }
    FExecSQLMode = esqlUpdate;
    // FUpdateWhere is emptied before CreateSQL, so the build does not see the lines of an earlier
    // edit.
    FUpdateWhere.clear();
    CreateSQL();
    // The whole statement built here becomes the lines that follow the SET part at ExecSQL.
    FUpdateWhere = SQL().Lines();
    // The values that select the row: a new value of the same column must
    // not replace them (UpdateWhereLines).
    FUpdateWhereParams.clear();
    for (int i = 0; i < Params().Count(); ++i)
        FUpdateWhereParams.push_back(Params()[i]);
    // Values are cleared after they were captured as parameters, so only values set after Edit
    // count as new values for the SET part.
    if (FTableDef)
        FTableDef->ClearValues(false);
}

void TExtQuery::Delete() {
    if (IsOpen()) {
        ActiveDataset().Delete();
        return;
    }
    // CreateSQL builds the condition from the current values; ExecSQLBuild later puts the DELETE
    // line in front of it.
    FExecSQLMode = esqlDelete;
    CreateSQL();
}

void TExtQuery::Post() {
    // While closed, Post does nothing; ExecSQL is what writes.
    if (IsOpen())
        ActiveDataset().Post();
}

void TExtQuery::ExecSQLBuild() {
    if (!FTableDef)
        throw Exception(ClassName() + u".ExecSQL: TableDef not assigned!");
    const String& table = FTableDef->TableName();
    // Attributes whose value is neither null nor empty, in the definition's order; only these are
    // written.
    std::vector<const TAttribute*> valued;
    for (const TAttribute& a : *FTableDef)
        if (!a.FieldValue.IsNullOrEmpty())
            valued.push_back(&a);

    switch (FExecSQLMode) {
    case esqlInsert: {
        if (valued.empty())
            throw Exception(ClassName() + u".ExecSQL: No values to insert into " + table + u"!");
        // Every later column goes in front, so the columns read backwards.
        std::vector<String> columns, markers;
        // With attributes A then B valued, this gives "(B,A) VALUES (:B,:A)".
        for (auto it = valued.rbegin(); it != valued.rend(); ++it) {
            columns.push_back((*it)->FieldName);
            markers.push_back(u":" + (*it)->FieldName);
        }
        // The statement itself, not the head: a head set for reading stays
        // the caller's.
        FBuilding = true;
        // FBuilding keeps the OnChange handler from taking this statement as the caller's text.
        SQL().Assign({Tag(u"ExecSQLBuild.SQLInsertBuild") + u" INSERT INTO dbo." + table +
                      u" WITH (ROWLOCK) (" + Join(columns, u",") + u") VALUES (" +
                      Join(markers, u",") + u")"});
        FBuilding = false;
        FExecSQLMode = esqlValues;
        CreateSQL();
        break;
    }
    case esqlUpdate: {
        if (valued.empty())
            throw Exception(ClassName() + u".ExecSQL: No values to update in " + table + u"!");
        std::vector<String> renamed;
        // The WHERE lines, with any parameter that is also a new value renamed to OLD_ (see
        // UpdateWhereLines).
        std::vector<String> lines = UpdateWhereLines(valued, renamed);
        lines.insert(lines.begin(), Tag(u"ExecSQLBuild.SQLUpdateBuild") + u" UPDATE dbo." + table +
                                        u" SET " + valued.front()->FieldName + u"=:" +
                                        valued.front()->FieldName);
        // Each further column goes in at position 1, so valued A, B, C gives "SET A=:A", then
        // ",C=:C", then ",B=:B", then the WHERE lines.
        for (size_t i = 1; i < valued.size(); ++i)
            lines.insert(lines.begin() + 1,
                         u"," + valued[i]->FieldName + u"=:" + valued[i]->FieldName);
        // Emptied and marked custom so the rebuild adds no ORDER BY or HAVING to the UPDATE.
        FOrderBySQL.clear();
        FHavingSQL.clear();
        FCustomOrderBy = FCustomHaving = true;
        FBuilding = true;
        SQL().Assign(std::move(lines));
        FBuilding = false;
        FExecSQLMode = esqlValues;
        CreateSQL();
        // Each OLD_ parameter gets the type and value captured at Edit, that is, the key the row
        // has now and not the new one.
        for (const String& name : renamed)
            for (const TParam& old : FUpdateWhereParams)
                if (dbtext::SameText(old.Name(), name)) {
                    TParam& param = Params().ParamByName(u"OLD_" + name);
                    param.SetDataType(old.DataType());
                    param.SetValue(old.Value());
                }
        break;
    }
    case esqlDelete:
        // Rebuilds the condition only if something changed since Delete; the DELETE line then goes
        // in front of the statement that was built.
        if (FSqlChanged)
            CreateSQL();
        FBuilding = true;
        SQL().Insert(0, Tag(u"ExecSQLBuild") + u" DELETE FROM dbo." + table + u" WITH (ROWLOCK)");
        FBuilding = false;
        break;
    default:
        break;
    }
}

// When no WHERE parameter captured at Edit shares a name, ignoring case, with a new value, the
// stored lines come back as they are. Otherwise the lines are joined with newlines, tokenized, and
// each such parameter becomes :OLD_name, each name noted once in renamed. With Id valued, "WHERE
// Id = :Id" becomes "WHERE Id = :OLD_Id" and renamed holds Id.
std::vector<String> TExtQuery::UpdateWhereLines(const std::vector<const TAttribute*>& valued,
                                                std::vector<String>& renamed) {
    auto isNewValue = [&valued](const String& name) {
        return std::any_of(valued.begin(), valued.end(), [&name](const TAttribute* a) {
            return dbtext::SameText(a->FieldName, name);
        });
    };
    bool shared = false;
    for (const TParam& param : FUpdateWhereParams)
        shared = shared || isNewValue(param.Name());
    if (!shared)
        return FUpdateWhere;
    // SET Id=:Id ... WHERE Id=:Id would look for the row under its new key
    // and update nothing: the condition keeps the key the row has now.
    String text;
    for (const dbdriver::TSqlToken& token : dbdriver::TokenizeSql(Join(FUpdateWhere, u"\n"))) {
        if (token.Kind != dbdriver::TSqlTokenKind::Parameter || !isNewValue(token.Value())) {
            text += token.Text;
            continue;
        }
        text += u":OLD_" + token.Value();
        if (std::none_of(renamed.begin(), renamed.end(),
                         [&token](const String& n) { return dbtext::SameText(n, token.Value()); }))
            renamed.push_back(token.Value());
    }
    std::vector<String> lines;
    // Splits at each newline; the last piece runs to the end, so "a\nb" gives two lines.
    for (size_t start = 0;;) {
        const size_t end = text.find(u'\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == String::npos)
            break;
        start = end + 1;
    }
    return lines;
}

int TExtQuery::ExecSQL(bool execDirect, bool doReset) {
    int rows = 0;
    try {
        // A read-only state is refused before anything is built.
        if (OnReadOnlyState())
            throw Exception(ClassName() + u".ExecSQL: Do not use ReadOnly connection!");
        if (FExecSQLMode == esqlInsert || FExecSQLMode == esqlUpdate || FExecSQLMode == esqlDelete)
            ExecSQLBuild();
        else if (FSqlChanged)
            CreateSQL();
        // Mode and captured WHERE are cleared before the statement runs, so a failed execute does
        // not build the same change again.
        FExecSQLMode = esqlNone;
        FUpdateWhere.clear();
        FUpdateWhereParams.clear();
        rows = TBaseQuery::ExecSQL(execDirect);
    } catch (...) {
        // An exception during the build may leave FBuilding set; it is cleared here before
        // rethrowing.
        FBuilding = false;
        if (doReset) {
            FExecSQLMode = esqlNone;
            Reset();
        }
        throw;
    }
    if (doReset)
        Reset();
    return rows;
}

// --- housekeeping ------------------------------------------------------------------------

void TExtQuery::Reset() {
    Close();
    ResetClient();
    DestroyFields();
    FieldDefs().Clear();
    if (FTableDef)
        FTableDef->ClearValues(false);
    ClearSQL(false);
}

void TExtQuery::ClearSQL(bool AClearSortOrder) {
    // Cleared under FBuilding so that the handler does not store the empty text; FCallerSQL is
    // then emptied explicitly.
    FBuilding = true;
    SQL().Clear();
    FBuilding = false;
    FCallerSQL.clear();
    FSelectSQL->Clear();
    FWhereSQL->Clear();
    FOrderBySQL.clear();
    FHavingSQL.clear();
    FCustomOrderBy = FCustomHaving = false;
    FUpdateWhere.clear();
    FUpdateWhereParams.clear();
    if (AClearSortOrder)
        ClearSortOrder();
    MarkChanged();
}

void TExtQuery::ClearSortOrder() {
    if (FTableDef)
        for (TAttribute& a : *FTableDef)
            a.SortNumber = 0;
    MarkChanged();
}

// Names are paired by position, and different counts throw. "Id,?" with "P1,P2" adds "AND Id =
// :P1" and "AND -1 <> :P2".
void TExtQuery::CreateParams(StringView AFieldNames, StringView AParamNames) {
    const std::vector<String> fields = dbtext::SplitNames(AFieldNames);
    const std::vector<String> names = dbtext::SplitNames(AParamNames);
    if (fields.size() != names.size())
        throw Exception(ClassName() + u".CreateParams: " + IntText(int64_t(fields.size())) +
                        u" field names but " + IntText(int64_t(names.size())) +
                        u" parameter names");
    for (size_t i = 0; i < fields.size(); ++i)
        FWhereSQL->Add(fields[i] == u"?" ? u"AND -1 <> :" + names[i]
                                         : u"AND " + fields[i] + u" = :" + names[i]);
}

// AFields names attributes to keep: every other non-key attribute is removed, and keys always
// stay. Names are collected first, so the loop does not delete while iterating.
void TExtQuery::DeleteAttributes(StringView AFields) {
    if (!FTableDef)
        return;
    const std::vector<String> keep = dbtext::SplitNames(AFields);
    std::vector<String> remove;
    for (const TAttribute& a : *FTableDef) {
        bool named = false;
        for (const String& k : keep)
            named = named || dbtext::SameText(k, a.FieldName);
        if (!a.KeyField && !named)
            remove.push_back(a.FieldName);
    }
    for (const String& name : remove)
        FTableDef->DeleteAttribute(name);
    MarkChanged();
}

// --- answers -----------------------------------------------------------------------------

int TExtQuery::Count() {
    if (!FTableDef)
        throw Exception(ClassName() + u".Count: TableDef not assigned!");
    // The select part becomes a COUNT(*) over the table with the current hints and stays so after
    // this call.
    Close();
    FSelectSQL->Assign(
        {Tag(u"SelectCount") + u" SELECT COUNT(*) FROM " + FTableDef->TableName() + HintText()});
    // A count has no order.
    const String orderBy = FOrderBySQL;
    const bool customOrderBy = FCustomOrderBy;
    FOrderBySQL.clear();
    FCustomOrderBy = true;
    try {
        CreateSQL();
    } catch (...) {
        FOrderBySQL = orderBy;
        FCustomOrderBy = customOrderBy;
        throw;
    }
    FOrderBySQL = orderBy;
    FCustomOrderBy = customOrderBy;
    Open();
    // No row or no field counts as 0.
    if (IsEmpty() || FieldCount() == 0)
        return 0;
    return Fields(0).AsInteger();
}

bool TExtQuery::GetIdentity(Variant& IdentityValue) {
    // The identity of the client's own inserts is the one asked for.
    if (Modified())
        Client().ApplyUpdates(0);
    if (!OnReadOnlyState())
        return TBaseQuery::GetIdentity(IdentityValue);
    // On a read-only state the identity is asked on the same connection, and only a positive
    // number counts; a value that does not convert answers false.
    IdentityValue = ValueOnSameConnection(u"/*TSQLQuery.GetIdentity*/ SELECT @@Identity");
    try {
        return !IdentityValue.IsNullOrEmpty() && IdentityValue.AsFloat() > 0;
    } catch (const EConvertError&) {
        return false;
    }
}

// Answers -1 when the dataset is not browsing. The maximum starts at 0, so an empty dataset or
// only negative values give 0. The record number is restored only when it was positive, and
// controls are enabled again on both paths.
int TExtQuery::GetMaxInt(StringView AFieldName) {
    TDataSet& ds = ActiveDataset();
    if (ds.State() != dsBrowse)
        return -1;
    const TField& field = ds.FieldByName(AFieldName);
    const int recNo = ds.RecNo();
    int result = 0;
    ds.DisableControls();
    try {
        for (ds.First(); !ds.Eof(); ds.Next())
            result = std::max(result, field.AsInteger());
    } catch (...) {
        ds.EnableControls();
        throw;
    }
    if (recNo > 0)
        ds.SetRecNo(recNo);
    ds.EnableControls();
    return result;
}

// Appends the column's values in brackets and unquoted: values 3 and 5 turn ACSV "x" into
// "x(3,5)". An inactive or empty dataset leaves ACSV unchanged.
bool TExtQuery::GetDSFieldCSV(StringView AFieldName, String& ACSV) {
    TDataSet& ds = ActiveDataset();
    if (!ds.Active() || ds.IsEmpty())
        return false;
    const TField& field = ds.FieldByName(AFieldName);
    std::vector<String> values;
    const int recNo = ds.RecNo();
    for (ds.First(); !ds.Eof(); ds.Next())
        values.push_back(field.AsString());
    if (recNo > 0)
        ds.SetRecNo(recNo);
    ACSV += u"(" + Join(values, u",") + u")";
    return false;
}

// Only key attributes advance n, because of the short-circuit, so with keys A and B index 1 gives
// B; a negative or too large index gives an empty text.
String TExtQuery::GetPrimaryKey(int AIndex) const {
    if (!FTableDef || AIndex < 0)
        return {};
    int n = 0;
    for (const TAttribute& a : *FTableDef)
        if (a.KeyField && n++ == AIndex)
            return a.FieldName;
    return {};
}

bool TExtQuery::FieldExist(StringView AFieldName) const {
    // With a table definition the definition alone decides, even for fields that the dataset
    // holds.
    if (FTableDef)
        return FTableDef->Exist(AFieldName) >= 0;
    return FindField(AFieldName) != nullptr;
}

void TExtQuery::AddMappingField(StringView ALookUpField) {
    if (!FTableDef)
        throw Exception(ClassName() + u".AddMappingField: TableDef not assigned!");
    const String key = GetPrimaryKey(0);
    const String table = FTableDef->TableName();
    // VirtMapping matches the NULL AS VirtMapping column of the select below.
    FTableDef->Add(u"VirtMapping", ftInteger, 4, false, true, false, 0, 0, u"", u"", u"", u"");
    // TABLE_MAPPING carries the first key column twice, the table name and ALookUpField.
    FTableDef->Add(u"TABLE_MAPPING", ftString, 4095, false, true, false, 0, 0, key, key, table,
                   ALookUpField);
    FSelectMode.Include(smAuto);
    FSelectSQL->Assign({Tag(u"AddMappingField") + u" SELECT *, NULL AS VirtMapping FROM dbo." +
                        table + HintText()});
}

void TExtQuery::AddMappingFieldStr() {
    if (!FTableDef)
        throw Exception(ClassName() + u".AddMappingFieldStr: TableDef not assigned!");
    FTableDef->Add(u"TABLE_MAPPING", ftString, 4095, false, true, false, 0, 0, u"", u"", u"", u"");
    // The SPACE width equals the size of 4095 given to the TABLE_MAPPING attribute.
    FSelectSQL->Assign({Format(u"/*%s.AddMappingFieldStr*/ SELECT *,SPACE(%d) AS TABLE_MAPPING "
                               u"FROM dbo.%s%s",
                               {ClassName(), 4095, FTableDef->TableName(), HintText()})});
}

// --- typed values ------------------------------------------------------------------------

TAttribute& TExtQuery::ClosedAttribute(StringView AFieldName, const Variant& AValue) {
    // The error text carries the value that was being set.
    if (!FTableDef || FTableDef->Exist(AFieldName) < 0)
        throw Exception(Format(u"%s.SetValues: Attribute '%s' doesn't exist! (Value = %s)",
                               {ClassName(), String(AFieldName), AValue.AsString()}));
    return FTableDef->Item(AFieldName);
}

TAttribute& TExtQuery::ReadAttribute(StringView AFieldName) {
    if (!FTableDef)
        throw Exception(ClassName() + u".GetValues: TableDef not assigned! (Field = " +
                        String(AFieldName) + u")");
    // Only the definition's presence is checked here; an unknown name is left to Item.
    return FTableDef->Item(AFieldName);
}

void TExtQuery::StoreValue(TAttribute& attribute, const Variant& AValue) {
    attribute.FieldValue = AValue;
    // While not prepared, the SQL is marked for a rebuild; when prepared, the bound parameter of
    // the same name is updated in place and nothing is rebuilt.
    if (!Prepared()) {
        MarkChanged();
        return;
    }
    if (TParam* param = Params().FindParam(attribute.FieldName))
        CreateParamSQL(*param, attribute, AValue);
}

// Always throws; it returns to no caller.
void TExtQuery::NotWhileOpen(StringView operation, StringView AFieldName) const {
    throw Exception(Format(u"%s.%s (%s table, %s field does not exist.",
                           {ClassName(), String(operation),
                            FTableDef ? FTableDef->TableName() : String(), String(AFieldName)}));
}

Variant TExtQuery::Values(StringView AFieldName) {
    if (IsOpen())
        return ActiveDataset().FieldByName(AFieldName).Value();
    return ReadAttribute(AFieldName).FieldValue;
}

void TExtQuery::SetValues(StringView AFieldName, const Variant& AValue) {
    if (IsOpen()) {
        ActiveDataset().FieldByName(AFieldName).SetValue(AValue);
        return;
    }
    StoreValue(ClosedAttribute(AFieldName, AValue), AValue);
}

String TExtQuery::AsString(StringView AFieldName) {
    if (IsOpen())
        return ActiveDataset().FieldByName(AFieldName).AsString();
    const TAttribute& a = ReadAttribute(AFieldName);
    return FieldValueText(a.FieldValue, a.DataType);
}

void TExtQuery::SetAsString(StringView AFieldName, StringView AValue) {
    if (IsOpen()) {
        ActiveDataset().FieldByName(AFieldName).SetAsString(AValue);
        return;
    }
    const Variant value{String(AValue)};
    TAttribute& a = ClosedAttribute(AFieldName, value);
    // A text set while closed also makes the attribute's operator an equality.
    a.FieldOperator = TOperatorInWhereSet{oiwEquals};
    StoreValue(a, value);
}

bool TExtQuery::AsBoolean(StringView AFieldName) {
    if (IsOpen())
        return ActiveDataset().FieldByName(AFieldName).AsBoolean();
    const Variant& v = ReadAttribute(AFieldName).FieldValue;
    return !v.IsNullOrEmpty() && v.AsBoolean();
}

void TExtQuery::SetAsBoolean(StringView AFieldName, bool AValue) {
    // Goes through SetValues, so the attribute's operator stays as it was.
    SetValues(AFieldName, Variant(AValue));
}

int32_t TExtQuery::AsInteger(StringView AFieldName) {
    if (IsOpen())
        return ActiveDataset().FieldByName(AFieldName).AsInteger();
    const Variant& v = ReadAttribute(AFieldName).FieldValue;
    // A null or empty value reads as 0, here and in the other numeric getters.
    return v.IsNullOrEmpty() ? 0 : v.AsInteger();
}

void TExtQuery::SetAsInteger(StringView AFieldName, int32_t AValue) {
    SetValues(AFieldName, Variant(AValue));
}

Currency TExtQuery::AsCurrency(StringView AFieldName) {
    if (IsOpen())
        return ActiveDataset().FieldByName(AFieldName).AsCurrency();
    const Variant& v = ReadAttribute(AFieldName).FieldValue;
    return v.IsNullOrEmpty() ? Currency() : v.AsCurrency();
}

void TExtQuery::SetAsCurrency(StringView AFieldName, Currency AValue) {
    SetValues(AFieldName, Variant(AValue));
}

double TExtQuery::AsFloat(StringView AFieldName) {
    if (IsOpen())
        return ActiveDataset().FieldByName(AFieldName).AsFloat();
    const Variant& v = ReadAttribute(AFieldName).FieldValue;
    return v.IsNullOrEmpty() ? 0.0 : v.AsFloat();
}

void TExtQuery::SetAsFloat(StringView AFieldName, double AValue) {
    SetValues(AFieldName, Variant(AValue));
}

TDateTime TExtQuery::AsDateTime(StringView AFieldName) {
    if (IsOpen())
        return ActiveDataset().FieldByName(AFieldName).AsDateTime();
    return ReadAttribute(AFieldName).FieldValue.AsDateTime();
}

void TExtQuery::SetAsDateTime(StringView AFieldName, TDateTime AValue) {
    SetValues(AFieldName, Variant::FromDateTime(AValue));
}

TDateTime TExtQuery::AsSQLTimeStamp(StringView AFieldName) {
    return AsDateTime(AFieldName);
}

void TExtQuery::SetAsSQLTimeStamp(StringView AFieldName, TDateTime AValue) {
    SetValues(AFieldName, Variant::FromDateTime(AValue));
}

TBytes TExtQuery::AsBlob(StringView AFieldName) {
    if (IsOpen())
        return ActiveDataset().FieldByName(AFieldName).AsBytes();
    const Variant& v = ReadAttribute(AFieldName).FieldValue;
    // A value that does not hold bytes reads as an empty blob.
    return v.Type() == TVarType::Bytes ? v.AsBytes() : TBytes();
}

void TExtQuery::SetAsBlob(StringView AFieldName, TBytes AValue) {
    SetValues(AFieldName, Variant(std::move(AValue)));
}

String TExtQuery::AsCSV(StringView AFieldName) {
    return AsString(AFieldName);
}

void TExtQuery::SetAsCSV(StringView AFieldName, StringView AValue) {
    if (IsOpen()) {
        ActiveDataset().FieldByName(AFieldName).SetAsString(AValue);
        return;
    }
    const Variant value{String(AValue)};
    TAttribute& a = ClosedAttribute(AFieldName, value);
    // Like SetAsString, except that the operator becomes oiwIN, so the text is used as a list.
    a.FieldOperator = TOperatorInWhereSet{oiwIN};
    StoreValue(a, value);
}

bool TExtQuery::IsNull(StringView AFieldName) {
    if (IsOpen())
        return ActiveDataset().FieldByName(AFieldName).IsNull();
    return ReadAttribute(AFieldName).FieldValue.IsNullOrEmpty();
}

TNullInWhere TExtQuery::AsNULL(StringView AFieldName) {
    // An open query always answers niwNone, whatever the attribute holds.
    if (IsOpen())
        return niwNone;
    return ReadAttribute(AFieldName).FieldNull;
}

void TExtQuery::SetAsNULL(StringView AFieldName, TNullInWhere AValue) {
    // Setting this while open always throws.
    if (IsOpen())
        NotWhileOpen(u"SetAsNULL", AFieldName);
    ReadAttribute(AFieldName).FieldNull = AValue;
    MarkChanged();
}

TOperatorInWhereSet TExtQuery::Operator(StringView AFieldName) {
    // An open query always answers equality.
    if (IsOpen())
        return TOperatorInWhereSet{oiwEquals};
    return ReadAttribute(AFieldName).FieldOperator;
}

void TExtQuery::SetOperator(StringView AFieldName, TOperatorInWhereSet AValue) {
    if (IsOpen())
        NotWhileOpen(u"SetOperator", AFieldName);
    ReadAttribute(AFieldName).FieldOperator = AValue;
    MarkChanged();
}

// --- TExtSQLQuery ------------------------------------------------------------------------

void TExtSQLQuery::SetActive(bool value) {
    try {
        TBaseQuery::SetActive(value);
    } catch (const std::exception& e) {
        // Only a lost connection is reopened: a statement the server (or the
        // embedded engine) refused leaves the connection as good as it was,
        // and a reconnect that no observer allows would leave it dead.
        const auto* client = dynamic_cast<const EDbClientError*>(&e);
        // Both the driver's own broken-connection error and EBrokenConnectionException count as a
        // lost connection.
        const bool lost = (client != nullptr && client->IsConnectionBroken()) ||
                          dynamic_cast<const EBrokenConnectionException*>(&e) != nullptr;
        TXState* state = GetState();
        // A read-only state is never reconnected.
        if (state != nullptr && lost && !OnReadOnlyState()) {
            try {
                state->Reconnect();
                SetState(state);
            } catch (const std::exception&) {
                // The failure of the statement is the one to report.
            }
        }
        // The original error is always rethrown, so the query stays closed even after a good
        // reconnect and the caller must open it again.
        throw;
    }
}

} // namespace tesvora
