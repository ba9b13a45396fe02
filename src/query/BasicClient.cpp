#include "query/BasicClient.h"

#include "db/DbProcess.h"
#include "db/XState.h"
#include "log/FileLog.h"
#include "query/ExtQuery.h"
#include "util/Format.h"

namespace tesvora {

namespace {

TBasicClient::TLastSqlReader& LastSqlReader() {
    static TBasicClient::TLastSqlReader reader;
    return reader;
}

TBasicClient::TDroppedChangesReporter& DroppedChangesReporter() {
    static TBasicClient::TDroppedChangesReporter reporter;
    return reporter;
}

// Restores a subject's enabled flag when the scope ends.
class TSubjectPause {
public:
    explicit TSubjectPause(TakSubject& subject) : FSubject(subject), FEnabled(subject.Enabled()) {
        FSubject.SetEnabled(false);
    }
    ~TSubjectPause() { FSubject.SetEnabled(FEnabled); }
    TSubjectPause(const TSubjectPause&) = delete;
    TSubjectPause& operator=(const TSubjectPause&) = delete;

private:
    TakSubject& FSubject;
    bool FEnabled;
};

bool Editing(const TDataSet& ds) {
    return ds.State() == dsEdit || ds.State() == dsInsert;
}

} // namespace

// --- TDataSetFieldClient --------------------------------------------------------------

TDataSetFieldClient::TDataSetFieldClient() = default;

TExtQuery* TDataSetFieldClient::OwnerQuery() const {
    return dynamic_cast<TExtQuery*>(Owner());
}

TExtQuery& TDataSetFieldClient::Query() const {
    TExtQuery* query = OwnerQuery();
    if (query == nullptr)
        throw Exception(u"Invalid class typecast: " + ClassName() + u".Query is no TExtQuery");
    return *query;
}

void TDataSetFieldClient::SetActive(bool value) {
    if (FMasterFX != nullptr && !FSettingDataSetField && value && !Active())
        BindToMaster();
    TClientDataSet::SetActive(value);
}

void TDataSetFieldClient::BindToMaster() {
    const TExtQuery& query = Query();
    if (query.Name().empty())
        throw Exception(
            u"TDataSetFieldClient..SetActive: Client.Query doesn't have a component name.");
    TField* field = FMasterFX->Client().FindField(query.Name());
    // A missing field and one of another type get the same message: either
    // way the master has no nested field for this detail.
    if (field == nullptr || field->DataType() != ftDataSet)
        throw Exception(
            u"TDataSetFieldClient..SetActive: Master Client doesn't have a TDataSetField.");
    FSettingDataSetField = true;
    try {
        SetDataSetField(field);
    } catch (...) {
        FSettingDataSetField = false;
        throw;
    }
    FSettingDataSetField = false;
}

// --- TBasicClient -----------------------------------------------------------------------

TBasicClient::TBasicClient() : FEventSubject(std::make_unique<TakSubject>()) {}

TBasicClient::~TBasicClient() {
    try {
        Close();
    } catch (...) {
        // Destruction goes on; the rows are lost with the client anyway.
    }
}

void TBasicClient::SetLastSqlReader(TLastSqlReader reader) {
    LastSqlReader() = std::move(reader);
}

void TBasicClient::Notify(int msg) {
    if (FEventSubject)
        FEventSubject->Notify(msg, this);
}

void TBasicClient::DoEvent(TDataSetEvent event) {
    const int msg = ClientMessage(event);
    if (event == TDataSetEvent::BeforeCancel) {
        // Observers hear of the cancel while the edit is still there.
        Notify(msg);
        TDataSetFieldClient::DoEvent(event);
        return;
    }
    if (event == TDataSetEvent::NewRecord) {
        if (TExtQuery* query = OwnerQuery())
            query->ClientNewRecord(*this);
        if (Master() != nullptr)
            FillNestedLink();
    }
    TDataSetFieldClient::DoEvent(event);
    if (event == TDataSetEvent::AfterScroll)
        if (TExtQuery* query = OwnerQuery())
            query->SyncronizeAll(query->AutoSync());
    Notify(msg);
}

void TBasicClient::SetDroppedChangesReporter(TDroppedChangesReporter reporter) {
    DroppedChangesReporter() = std::move(reporter);
}

void TBasicClient::ReportDroppedChanges() noexcept {
    try {
        // A nested detail's rows go back to its master: nothing is lost.
        if (!Active() || Master() != nullptr || ChangeCount() == 0)
            return;
        const TComponent* owner = Owner();
        const String line =
            Format(u"%s.Close: %d unapplied change(s) of %s %s dropped",
                   {ClassName(), ChangeCount(), owner ? owner->ClassName() : String(u"(none)"),
                    owner ? owner->Name() : Name()});
        if (DroppedChangesReporter())
            DroppedChangesReporter()(line);
        else
            (void)TryWriteLog(line);
    } catch (...) {
        // The close goes on: the note must never stop it.
    }
}

void TBasicClient::SetActive(bool value) {
    if (!value)
        ReportDroppedChanges();
    if (!value && !IndexName().empty())
        SetIndexName(u"");
    TDataSetFieldClient::SetActive(value);
    if (FOnClientActive)
        FOnClientActive(*this);
}

void TBasicClient::SetProvider(TDataSetProvider* value) {
    FProvider = value;
    if (value == nullptr) {
        SetRowSource(nullptr);
        return;
    }
    SetRowSource(
        [value](TFieldDefs& defs, const std::function<void(std::vector<Variant>)>& addRow) {
            value->GetRecords(defs, addRow);
        });
}

void TBasicClient::TApplyBatch::Collect() {
    // The provider's columns by name in the rows' value vectors.
    const TFieldDefs& defs = Rows->FieldDefs();
    const std::vector<TProviderColumn>& columns = Provider->Columns();
    std::vector<int> index(columns.size(), -1);
    for (size_t i = 0; i < columns.size(); ++i)
        index[i] = defs.IndexOf(columns[i].Name);
    auto pick = [&index](const std::vector<Variant>& values) {
        std::vector<Variant> out;
        if (values.empty())
            return out;
        out.reserve(index.size());
        for (int i : index)
            out.push_back(i >= 0 && static_cast<size_t>(i) < values.size() ? values[i]
                                                                           : Variant::Null());
        return out;
    };
    // The mask of the rows' value slots as the provider's columns.
    auto columnsOf = [&index](TColumnMask slots) {
        TColumnMask out = 0;
        for (size_t i = 0; i < index.size(); ++i)
            if (index[i] >= 0 && (slots & ColumnBit(static_cast<size_t>(index[i]))) != 0)
                out |= ColumnBit(i);
        return out;
    };
    // Normally the client's columns are the provider's, in its order: the
    // values are lent as they are (nothing can change them while the
    // provider sends them, unless its before-update handler edits this
    // client; they are copied then). A row's calculated slots after the
    // columns are not read. The rows themselves are not looked at here: the
    // provider is the first to read them, once.
    bool same =
        index.size() == static_cast<size_t>(defs.Count()) && !Provider->HasBeforeUpdateRecord();
    for (size_t i = 0; same && i < index.size(); ++i)
        same = index[i] == static_cast<int>(i);
    Changes.clear();
    Ids.clear();
    Changes.reserve(static_cast<size_t>(Rows->ChangeCount()));
    Ids.reserve(static_cast<size_t>(Rows->ChangeCount()));
    Rows->ForEachPendingChange([&](const TPendingChangeView& p) {
        if (Kinds != TKinds::All && (Kinds == TKinds::Deletes) != (p.Kind == ukDelete))
            return;
        TProviderChange& change = Changes.emplace_back();
        change.Kind = p.Kind;
        auto lend = [&](const std::vector<Variant>* values, const std::vector<Variant>*& lent,
                        std::vector<Variant>& copy) {
            if (values == nullptr)
                return;
            if (same)
                lent = values;
            else
                copy = pick(*values);
        };
        lend(p.OldValues, change.LentOld, change.OldValues);
        lend(p.NewValues, change.LentNew, change.NewValues);
        change.MayDiffer = same ? p.Changed : columnsOf(p.Changed);
        Ids.push_back(p.Id);
    });
}

void TBasicClient::TApplyBatch::MergeApplied() {
    const std::vector<TProviderChange>& changes = Changes;
    const std::vector<TChangeId>& ids = Ids;
    TClientDataSet& rows = *Rows;
    const int autoInc = Provider->AutoIncColumn();
    const int autoIncIndex =
        autoInc >= 0
            ? rows.FieldDefs().IndexOf(Provider->Columns()[static_cast<size_t>(autoInc)].Name)
            : -1;
    bool all = true;
    std::vector<bool> settled(changes.size(), false);
    for (size_t i = 0; i < changes.size(); ++i) {
        if (!changes[i].Applied) {
            all = false;
            continue;
        }
        // Values the server gave the row: its identity, the master key its
        // link columns were written with.
        std::vector<std::pair<int, Variant>> values;
        if (autoIncIndex >= 0 && !changes[i].Identity.IsNullOrEmpty())
            values.emplace_back(autoIncIndex, changes[i].Identity);
        if (i < LinkValues.size())
            values.insert(values.end(), LinkValues[i].begin(), LinkValues[i].end());
        if (!values.empty()) {
            rows.MarkApplied(ids[i], values);
            settled[i] = true;
        }
    }
    // The usual outcome: everything went through; the log is settled in
    // one step instead of row by row.
    if (all && Kinds == TKinds::All) {
        rows.MergeChangeLog();
        return;
    }
    for (size_t i = 0; i < changes.size(); ++i)
        if (changes[i].Applied && !settled[i])
            rows.MarkApplied(ids[i]);
}

bool TBasicClient::UpdatesPending() {
    if (!Active())
        return false;
    if (Editing(*this))
        Post();
    return ChangeCount() > 0;
}

bool TBasicClient::ExtApplyUpdates(int& RecErrCount) {
    if (Editing(*this))
        Post();
    RecErrCount = Active() ? ChangeCount() : 0;
    if (RecErrCount == 0)
        return true;
    const int errors = ApplyUpdates(0);
    if (errors > 0)
        RecErrCount = errors;
    return errors == 0;
}

int TBasicClient::ApplyUpdates(int MaxErrors) {
    // A nested detail's rows belong to its master: they go with the
    // master's apply step.
    if (auto* master = dynamic_cast<TBasicClient*>(Master())) {
        if (Editing(*this))
            Post();
        return master->ApplyUpdates(MaxErrors);
    }
    TExtQuery* query = OwnerQuery();
    TXState* state = query != nullptr ? query->GetState() : nullptr;
    if (state != nullptr && query->OnReadOnlyState())
        throw Exception(query->ClassName() + u"(" + ClassName() +
                        u").ApplyUpdates on ReadOnly state not permited!");
    if (Editing(*this))
        Post();
    if (!Active() || ChangeCount() == 0)
        return 0;
    try {
        return ApplyOnce();
    } catch (const std::exception& e) {
        String msg = ClassName() + u".ApplyUpdates: " + ExceptionMessage(e);
        if (query != nullptr && query->TableDef() != nullptr)
            msg += u"\r" + query->TableDef()->GetAssignedFieldValues();
        if (state != nullptr && query->ReconnectEnabled()) {
            if (state->IsAlive()) {
                if (!query->OnReadOnlyState())
                    msg += u"\rLast SQL: " + (LastSqlReader() ? LastSqlReader()(*state)
                                                              : GetLastSQL(state->GetSPID()));
                msg += u"\rTExtQuery.SQL (may be incorrect SQL): " + query->SQL().Text();
            } else if (state->InTransaction()) {
                // Only a caller's transaction gets here: the apply's own was
                // undone with the failure. The lost transaction is the news,
                // whether or not the server can be reached again.
                (void)Reconnected(*query, *state);
                throw EBrokenConnectionException(ClassName(), u"ApplyUpdates",
                                                 u"Broken connection (Command failed)\r" + msg);
            } else {
                // A server that cannot be reached again is what the caller
                // must learn: the reconnect's error goes to it.
                state->Reconnect();
                query->SetState(state);
                const bool reRaise = FReRaiseReconcileError;
                FReRaiseReconcileError = false;
                int errors = 0;
                try {
                    errors = ApplyOnce();
                } catch (...) {
                    FReRaiseReconcileError = reRaise;
                    throw;
                }
                FReRaiseReconcileError = reRaise;
                if (errors > 0 && reRaise)
                    throw Exception(FReconciledError +
                                    Format(u" (...After reconnect - Original Error: %s)", {msg}));
            }
        }
        throw Exception(msg);
    }
}

bool TBasicClient::Reconnected(TExtQuery& query, TXState& state) {
    try {
        state.Reconnect();
        query.SetState(&state);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int TBasicClient::ApplyOnce() {
    FReconciledError.clear();
    if (FProvider == nullptr)
        throw Exception(ClassName() + u".ApplyUpdates: No provider");
    std::vector<TApplyBatch> batches = NestedBatches();
    if (!batches.empty())
        return ApplyBatches(std::move(batches));
    TApplyBatch batch{this, FProvider, TApplyBatch::TKinds::All};
    // The lists of the last apply are used again: a large apply then needs
    // no fresh memory, and no large block is given back per apply (freeing
    // one makes the allocator sort out every small block freed before it).
    batch.Changes = std::move(FSpareChanges);
    batch.Ids = std::move(FSpareIds);
    batch.Collect();
    const int errors = SendBatch(batch);
    batch.MergeApplied();
    batch.Changes.clear();
    batch.Ids.clear();
    FSpareChanges = std::move(batch.Changes);
    FSpareIds = std::move(batch.Ids);
    return Outcome(errors);
}

int TBasicClient::Outcome(int errors) const {
    if (errors > 0 && FReRaiseReconcileError)
        throw Exception(FReconciledError);
    return errors;
}

int TBasicClient::SendBatch(TApplyBatch& batch) {
    // At most 0 errors: the apply is all or nothing, so the answer counts
    // the one change that stopped it, not changes that were never tried.
    return batch.Provider->ApplyUpdates(batch.Changes, 0, [&](const TReconcileError& e) {
        // The change stays in the change log with the server's message.
        FReconciledError = e.Message;
        batch.Rows->MarkFailed(batch.Ids[static_cast<size_t>(e.ChangeIndex)], e.Message);
        return raCancel;
    });
}

TDataSetProvider& TBasicClient::NestedProvider(const TNestedRows& nested) const {
    for (TClientDataSet* detail : nested.Details) {
        auto* client = dynamic_cast<TBasicClient*>(detail);
        TDataSetProvider* provider = client != nullptr ? client->Provider() : nullptr;
        if (provider == nullptr)
            continue;
        if (&provider->Connection() != &FProvider->Connection())
            throw Exception(ClassName() + u".ApplyUpdates: The rows of nested field '" +
                            nested.FieldName +
                            u"' are written on another connection than their master's");
        // The rows never came through this provider: it learns their
        // columns from its query's table definition.
        if (const TExtQuery* query = client->OwnerQuery(); query && query->TableDef()) {
            std::vector<TProviderColumn> columns;
            for (const TFieldDef& def : nested.Rows->FieldDefs())
                columns.push_back({def.Name, def.DataType, query->ProviderFlagsOf(def.Name)});
            provider->SetColumns(std::move(columns));
        }
        return *provider;
    }
    throw Exception(ClassName() + u".ApplyUpdates: No provider for the rows of nested field '" +
                    nested.FieldName + u"'");
}

std::vector<TBasicClient::TApplyBatch> TBasicClient::NestedBatches() {
    std::vector<TApplyBatch> deletes, others;
    for (const TNestedRows& nested : NestedRows()) {
        if (Editing(*nested.Rows))
            nested.Rows->Post();
        if (nested.Rows->ChangeCount() == 0)
            continue;
        TDataSetProvider& provider = NestedProvider(nested);
        deletes.push_back({nested.Rows, &provider, TApplyBatch::TKinds::Deletes});
        others.push_back({nested.Rows, &provider, TApplyBatch::TKinds::InsertsAndEdits});
        deletes.back().FieldName = nested.FieldName;
        others.back().FieldName = nested.FieldName;
    }
    if (deletes.empty())
        return {};
    // A nested row goes before its master row goes, and comes after its
    // master row came.
    std::vector<TApplyBatch> batches = std::move(deletes);
    batches.push_back({this, FProvider, TApplyBatch::TKinds::All});
    for (TApplyBatch& batch : others)
        batches.push_back(std::move(batch));
    return batches;
}

int TBasicClient::ApplyBatches(std::vector<TApplyBatch> batches) {
    for (TApplyBatch& batch : batches)
        batch.Collect();
    std::erase_if(batches, [this](const TApplyBatch& batch) {
        return batch.Changes.empty() && batch.Rows != this;
    });
    // One transaction for the master's rows and its nested rows: a failed
    // change leaves nothing of the apply on the server and every change
    // pending.
    TExtQuery* query = OwnerQuery();
    TApplyTransaction transaction(query != nullptr ? query->GetState() : nullptr,
                                  FProvider->Connection());
    transaction.Begin();
    int errors = 0;
    const TApplyBatch* master = nullptr;
    for (TApplyBatch& batch : batches) {
        // Nested inserts follow their master rows, whose keys are known now.
        if (batch.Rows == this)
            master = &batch;
        else if (master != nullptr && batch.Kinds == TApplyBatch::TKinds::InsertsAndEdits)
            LinkNestedBatch(batch, *master);
        if ((errors = SendBatch(batch)) > 0)
            break;
    }
    if (errors > 0) {
        transaction.Rollback();
        return Outcome(errors);
    }
    transaction.Commit();
    // The master's last: merging its log merges its nested rows' too.
    for (auto batch = batches.rbegin(); batch != batches.rend(); ++batch)
        if (batch->Rows != this)
            batch->MergeApplied();
    for (TApplyBatch& batch : batches)
        if (batch.Rows == this)
            batch.MergeApplied();
    return 0;
}

void TBasicClient::CreateFieldDefs(bool DoCreateSQL) {
    {
        TSubjectPause pause(*FEventSubject);
        TExtQuery& query = Query();
        if (DoCreateSQL)
            query.CreateSQL();
        query.FetchFieldDefs();
        FieldDefs().Clear();
        for (const TFieldDef& def : query.FieldDefs())
            FieldDefs().Add(def);
        for (const TFieldDef& def : FieldDefs())
            CreateField(def);
    }
    Notify(kClientFieldsCreated);
}

void TBasicClient::Assign(TDataSet& Source) {
    Close();
    FieldDefs().Clear();
    for (const TFieldDef& def : Source.FieldDefs())
        FieldDefs().Add(def);
    // An empty in-memory table: opening through the provider would read the
    // server's rows in front of the copies (over another table, fail).
    SetRowSource(nullptr);
    try {
        CreateDataSet();
    } catch (...) {
        SetProvider(FProvider);
        throw;
    }
    SetProvider(FProvider); // the next open reads from the server again
    const TBookmark position = Source.GetBookmark();
    auto restore = [&] {
        if (position != 0 && Source.BookmarkValid(position))
            Source.GotoBookmark(position);
    };
    try {
        const int count = std::min(Source.FieldDefs().Count(), FieldCount());
        for (Source.First(); !Source.Eof(); Source.Next()) {
            Append();
            for (int i = 0; i < count; ++i)
                Fields(i).SetValue(Source.Fields(i).Value());
            Post();
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TBasicClient::DeleteAll() {
    // Disabling is counted: this call gives back exactly the level it took,
    // so an outer section keeps the controls disabled until its own enable
    // (an unbalanced disable would leave them disabled for good).
    DisableControls();
    try {
        First();
        while (!IsEmpty())
            Delete();
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

String TBasicClient::GetValuesAsCSV(StringView AFieldName) {
    if (!Active() || IsEmpty())
        return {};
    const TField& field = FieldByName(AFieldName);
    String out;
    bool first = true;
    for (TDataSet::First(); !Eof(); Next()) {
        if (!first)
            out += u",";
        out += field.AsString();
        first = false;
    }
    return out;
}

bool TBasicClient::LocateByRecNo(int ARecNo, StringView AFunction) {
    String kept;
    if (RecNo() != ARecNo) {
        try {
            SetRecNo(ARecNo);
        } catch (const std::exception& e) {
            kept = ExceptionMessage(e);
        }
    }
    if (RecNo() == ARecNo)
        return RecordCount() > 0;
    const String owner = Owner() != nullptr ? Owner()->ClassName() : String();
    throw Exception(Format(u"%s.LocateByRecNo: %s: Unable to find %d RecId in %s dataset with %d "
                           u"records.\r(Filtered: %d Filter= \"%s\")\r\r%s",
                           {ClassName(), String(AFunction), ARecNo, owner, RecordCount(),
                            Filtered() ? 1 : 0, Filter(), kept}));
}

} // namespace tesvora
