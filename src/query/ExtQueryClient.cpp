// The client side of TExtQuery: the client dataset and its provider,
// persistent fields, relations to detail queries and the operations that
// work on whichever dataset is open.
#include <random>

#include "dataset/DataSetText.h"
#include "db/XState.h"
#include "dictionary/TesvoraDef.h"
#include "notify/Observer.h"
#include "platform/UserInterface.h"
#include "query/BasicClient.h"
#include "query/DataSetProvider.h"
#include "query/ExtQuery.h"
#include "util/Format.h"

namespace tesvora {

namespace {

// "Provider" + the first 32 bits of a new GUID in decimal: a name that is
// unique among the query's components in practice.
String ProviderName() {
    // Each call draws a new value from std::random_device. If the resulting name clashes with
    // another component, Client() catches the error and falls back to the query's own name plus
    // "Provider".
    std::random_device device;
    return u"Provider" + IntText(static_cast<uint32_t>(device()));
}

// Only the integer, float, currency and BCD kinds count as numeric; booleans, dates and strings do
// not. CreateField applies currency and precision settings only to the numeric kinds.
bool IsNumeric(TFieldType type) {
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
    case ftFMTBcd:
    case ftByte:
        return true;
    default:
        return false;
    }
}

} // namespace

// --- field creation --------------------------------------------------------------

TField& CreateField(TDataSet& ADataSet, const TAttribute& AAttribute) {
    // A field that already has the attribute's name is returned unchanged and its type and size
    // are not compared, so repeated calls for one attribute yield one field.
    if (TField* existing = ADataSet.FindField(AAttribute.FieldName))
        return *existing;
    TFieldDef def;
    def.Name = AAttribute.FieldName;
    def.DataType = AAttribute.DataType;
    def.Size = AAttribute.FieldSize;
    def.Required = AAttribute.Required;
    switch (AAttribute.DataType) {
    // Example: FieldSize 4 gives ftInteger and FieldSize 2 gives ftSmallint, while FieldSize 8
    // throws before any field is made. Size is then reset to 0 because these fixed-width kinds
    // take no size.
    case ftAutoInc:
        // The client numbers new rows itself (-1, -2, ...), so the field is
        // a plain integer of the column's width.
        if (AAttribute.FieldSize == 4)
            def.DataType = ftInteger;
        else if (AAttribute.FieldSize == 2)
            def.DataType = ftSmallint;
        else
            throw Exception(u"DataComponents.CreateField: ftAutoInc. Unknown size (" +
                            IntText(AAttribute.FieldSize) + u"!");
        def.Size = 0;
        break;
    case ftSmallint:
    case ftInteger:
    case ftBoolean:
    case ftFloat:
    case ftTimeStamp:
    case ftByte:
        // These fixed-width kinds take no size, so any FieldSize from the attribute is dropped.
        def.Size = 0;
        break;
    case ftFMTBcd:
        // Precision is fixed at 19, and the attribute's FieldSize is kept as the scale-bearing
        // size.
        def.Precision = 19;
        break;
    case ftString:
    case ftWord:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftWideString:
    case ftLargeint:
    case ftADT:
    case ftArray:
    case ftReference:
    case ftDataSet:
    case ftVariant:
    case ftInterface:
    case ftIDispatch:
    case ftGuid:
        // These kinds keep the attribute's FieldSize as given.
        break;
    default:
        // Any kind not listed, ftShortint for example, throws here, so no field is created for it.
        throw Exception(u"DataComponents.CreateField: Unknown DataType (" +
                        IntText(AAttribute.DataType) + u"!");
    }
    // def.DataType may differ from the attribute's own type here (ftAutoInc becomes an integer
    // kind), and the IsNumeric test below sees that mapped type.
    TField& field = ADataSet.CreateField(def);
    field.SetVisible(true);
    // Only special numeric attributes get currency display. A negative Precision leaves the
    // field's default precision in place.
    if (AAttribute.IsSpecial && IsNumeric(def.DataType)) {
        field.SetCurrency(AAttribute.IsCurrency);
        if (AAttribute.Precision >= 0)
            field.SetPrecision(AAttribute.Precision);
    }
    return field;
}

// --- the client and its provider ----------------------------------------------------

TBasicClient& TExtQuery::Client() {
    // The client and its provider are built on the first call; every later call returns the same
    // client.
    if (FClient != nullptr)
        return *FClient;
    // The provider reads from this query, so opening the client opens and closes the query
    // underneath it.
    auto provider = std::make_unique<TDataSetProvider>(*this);
    provider->SetOptions(poFetchDetailsOnDemand | poAutoRefresh | poPropogateChanges |
                         poRetainServerOrder);
    provider->SetUpdateMode(upWhereKeyOnly);
    // A name clash raises EComponentError, which is caught so that creating the client still
    // succeeds under the fallback name.
    try {
        provider->SetName(ProviderName());
    } catch (const EComponentError&) {
        provider->SetName(Name() + u"Provider");
    }
    provider->SetReadOnly(ProviderReadOnly());
    // With a table definition, updates go to that table, and the first ftAutoInc attribute becomes
    // the auto-increment field. Without a definition, FAutoIncFieldName keeps whatever value it
    // had.
    if (FTableDef) {
        provider->SetUpdateTableName(FTableDef->TableName());
        for (const TAttribute& a : *FTableDef)
            if (a.DataType == ftAutoInc) {
                FAutoIncFieldName = a.FieldName;
                break;
            }
    }
    provider->SetAutoIncFieldName(FAutoIncFieldName);
    // InsertComponent takes ownership of the provider; FProvider and FClient only point at
    // components the query owns.
    FProvider = &InsertComponent(std::move(provider));

    FClient = &InsertComponent(std::make_unique<TBasicClient>());
    FClient->SetProvider(FProvider);
    FAutoSync = true;
    // The hook runs before the observer below is attached, so events the client raises inside the
    // hook do not reach ClientEvent.
    DoAfterClientCreated(*FClient);
    // Every client event is forwarded to ClientEvent while FClientObserver holds the attachment;
    // ReleaseClient drops it.
    FClientObserver = FClient->EventSubject().CreateAttached(
        [this](TakObserver&, int msg, void*) { ClientEvent(msg, *FClient); });
    // Opening or closing the client is mirrored into the query's extended active state.
    FClient->SetOnClientActive([this](TDataSet& client) { SetActiveExt(client.Active()); });
    return *FClient;
}

// Does nothing here; it is the point where client events arrive.
void TExtQuery::ClientEvent(int, TBasicClient&) {}

void TExtQuery::DoAfterClientCreated(TDataSet& ADataSet) {
    if (FAfterClientCreated)
        FAfterClientCreated(*this, ADataSet);
}

// Successive new rows take FId, then FId-1, and so on. When the key name is empty or the client
// has no such field, nothing is written.
void TExtQuery::ClientNewRecord(TDataSet& AClient) {
    if (FAutoIncFieldName.empty())
        return;
    if (TField* field = AClient.FindField(FAutoIncFieldName))
        field->SetAsInteger(FId--);
}

// FNoRoute keeps RouteToClient from taking over, so this open and close reach the query itself and
// read its field definitions. The flag is cleared on both the normal and the throwing path.
void TExtQuery::FetchFieldDefs() {
    FNoRoute = true;
    try {
        SetActive(true);
        SetActive(false);
    } catch (...) {
        FNoRoute = false;
        throw;
    }
    FNoRoute = false;
}

// Detaches the active handler and the observer only; the client and provider stay owned by the
// query.
void TExtQuery::ReleaseClient() {
    if (FClient != nullptr)
        FClient->SetOnClientActive(nullptr);
    FClientObserver.reset();
}

// Clearing both the fields and the field definitions lets CreateCustomFields run again, since it
// returns early while either dataset has fields.
void TExtQuery::ResetClient() {
    if (FClient == nullptr)
        return;
    FClient->Close();
    FClient->DestroyFields();
    FClient->FieldDefs().Clear();
}

bool TExtQuery::IsOpen() const {
    return Active() || (FClient != nullptr && FClient->Active());
}

// Returns true when the client handled the change and false when the caller must act on the query
// itself.
bool TExtQuery::RouteToClient(bool value) {
    // While the client opens, its provider opens and closes the query
    // itself; that must not come back here.
    if (FClient == nullptr || FNoRoute || FClient->State() == dsOpening)
        return false;
    if (value) {
        // The client's persistent fields are made while it is still closed.
        if (!FClient->Active())
            CreateCustomFields(false);
        FClient->Open();
    } else {
        FClient->Close();
        // The base-class SetActive is called directly, which avoids coming back through routing.
        if (Active())
            TBaseQuery::SetActive(false);
        SetActiveExt(false);
    }
    return true;
}

TDataSet& TExtQuery::ActiveDataset() {
    if (FClient != nullptr && FClient->Active())
        return *FClient;
    return *this;
}

// Only pending updates of the client count; changes to the query itself are not reported.
bool TExtQuery::Modified() {
    return FClient != nullptr && FClient->UpdatesPending();
}

// --- persistent fields -------------------------------------------------------------

void TExtQuery::CreateCustomFields(bool ClientOnly) {
    // Nothing is created without a table definition or without smAuto in the select mode.
    if (!FTableDef || !FSelectMode.Contains(smAuto))
        return;
    if (FieldCount() > 0 || (FClient != nullptr && FClient->FieldCount() > 0))
        return;
    // An open (or opening) client takes no new fields.
    TBasicClient* client = FClient != nullptr && !FClient->Active() ? FClient : nullptr;
    const bool custom = FSelectMode.Contains(smCustom);
    for (TAttribute& a : *FTableDef) {
        if (!a.IsLookup()) {
            // A nested field's KeyNames declare its link (NestedLink.h): the
            // field is still made.
            if (custom || (!a.KeyNames.empty() && a.DataType != ftDataSet) ||
                a.DataType == ftUnknown)
                continue;
            if (client != nullptr)
                tesvora::CreateField(*client, a);
            // Nested-dataset fields exist only on the client, never on the query.
            if (!ClientOnly && a.DataType != ftDataSet)
                tesvora::CreateField(*this, a);
            continue;
        }
        // Lookup fields go only to a closed client, and only for visible attributes that do not
        // already have a field.
        if (!a.Visible || client == nullptr || client->FindField(a.FieldName) != nullptr)
            continue;
        TDataSet* source = a.BasicTab;
        // Looking up against another TExtQuery uses that query's client, which is created here if
        // it does not exist yet.
        if (auto* query = dynamic_cast<TExtQuery*>(source))
            source = &query->Client();
        // The lookup query made here is stored in BasicTab, so later calls reuse it instead of
        // creating another.
        if (source == nullptr) {
            const TTableDef* def = GlobalDatabaseDef().TableByName(a.FTableName);
            if (def == nullptr)
                throw Exception(ClassName() + u".CreateCustomFields: Table '" + a.FTableName +
                                u"' of lookup field '" + a.FieldName + u"' is not defined!");
            TExtQuery& lookup = CreateExtQuery<TExtQuery>(*this, GetState());
            lookup.SetTableDef(def);
            a.BasicTab = &lookup;
            source = &lookup;
        }
        TFieldDef def;
        def.Name = a.FieldName;
        def.DataType = a.DataType;
        // Only string kinds keep their size; every other lookup type gets 0.
        def.Size = a.DataType == ftString || a.DataType == ftWideString ? a.FieldSize : 0;
        TField& field = client->CreateField(def, fkLookup);
        field.SetLookup({source, a.KeyNames, a.FKeyNames, a.ResultField});
    }
    // Listeners are notified only when a client actually received fields.
    if (client != nullptr)
        client->EventSubject().Notify(kClientFieldsCreated, client);
}

// --- relations ---------------------------------------------------------------------

TExtQuery* TExtQuery::Relation(StringView AFieldName) {
    return Relation(AFieldName, nullptr);
}

TExtQuery* TExtQuery::Relation(StringView AFieldName, TExtQuery* ABasicTab) {
    // A missing table definition and an unknown field name both show the same message and return
    // null.
    if (!FTableDef || FTableDef->Exist(AFieldName) < 0) {
        platform::ShowMessageBox(u"Relation: TableDef not assigned!");
        return nullptr;
    }
    TAttribute& a = FTableDef->Item(AFieldName);
    // A passed dataset replaces the relation's dataset. Otherwise a related query is created once
    // and kept in BasicTab.
    if (ABasicTab != nullptr) {
        a.BasicTab = ABasicTab;
    } else if (a.BasicTab == nullptr) {
        const TTableDef* def = GlobalDatabaseDef().TableByName(a.FTableName);
        if (def == nullptr) {
            platform::ShowMessageBox(u"Relation: TableDef not assigned!");
            return nullptr;
        }
        TExtQuery& related = CreateExtQuery<TExtQuery>(*this, GetState());
        // The related query shares this query's state; when there is no state, it is given this
        // query's connection instead.
        if (GetState() == nullptr && SQLConnection() != nullptr)
            related.SetSQLConnection(SQLConnection());
        related.SetTableDef(def);
        a.BasicTab = &related;
    }
    // A BasicTab that is not a TExtQuery yields null and is not synchronised.
    auto* related = dynamic_cast<TExtQuery*>(a.BasicTab);
    if (related != nullptr)
        Syncronize(a);
    return related;
}

// Returns the first attribute's related query whose table name matches, ignoring case, or null
// when none matches.
TExtQuery* TExtQuery::GetLookupDataset(StringView ATableName) {
    if (!FTableDef)
        return nullptr;
    for (TAttribute& a : *FTableDef)
        if (auto* related = dynamic_cast<TExtQuery*>(a.BasicTab))
            if (related->TableDef() != nullptr &&
                dbtext::SameText(related->TableDef()->TableName(), ATableName))
                return related;
    return nullptr;
}

void TExtQuery::Syncronize(TAttribute& AAttribute) {
    auto* related = dynamic_cast<TExtQuery*>(AAttribute.BasicTab);
    if (related == nullptr || related->TableDef() == nullptr)
        return;
    try {
        // Pending detail updates are applied first, because the reopen below would otherwise
        // discard them.
        if (related->HasClient() && related->Client().UpdatesPending())
            related->Client().ApplyUpdates(0);
        const std::vector<String> keys = dbtext::SplitNames(AAttribute.KeyNames);
        const std::vector<String> foreignKeys = dbtext::SplitNames(AAttribute.FKeyNames);
        // Example: KeyNames "A;B" with FKeyNames "X" throws, and so does an empty pair. The catch
        // below rewraps the error.
        if (keys.size() != foreignKeys.size() || keys.empty())
            throw Exception(u"KeyNames '" + AAttribute.KeyNames + u"' and FKeyNames '" +
                            AAttribute.FKeyNames + u"' do not pair up");
        TDataSet& master = ActiveDataset();
        // When the master is closed or empty, every foreign key is set to Null and nullKey starts
        // out true.
        const bool masterEmpty = !master.Active() || master.IsEmpty();
        bool nullKey = masterEmpty;
        TTableDef& detail = *related->TableDef();
        for (size_t i = 0; i < keys.size(); ++i) {
            if (masterEmpty) {
                detail.SetValues(foreignKeys[i], Variant::Null());
                continue;
            }
            const TField& field = master.FieldByName(keys[i]);
            if (FSelectMode.Contains(smAllRelated)) {
                // Every master row's key, as an IN list of parameters. The
                // keys are read without moving the master: a walk would end
                // an insert or edit in progress (this runs on the scroll of
                // an Insert) and lose the master's position.
                std::vector<String> values;
                // Example: master keys 5, 7 and one null give the list '5','7'. If every key is
                // null, the value is Null and nullKey becomes true.
                for (const Variant& key : master.ColumnValues(field))
                    if (!key.IsNullOrEmpty())
                        values.push_back(key.AsString());
                // Quoted, so that a key holding a comma or a quote stays one
                // element of the list.
                String csv;
                for (const String& v : values)
                    csv += (csv.empty() ? u"" : u",") + QuotedWith(v, u'\'');
                nullKey = nullKey || values.empty();
                detail.SetValues(foreignKeys[i], values.empty() ? Variant::Null() : Variant(csv));
                detail.SetOperatorExt(foreignKeys[i], TOperatorInWhereSet{oiwIN});
            } else {
                // In single-row mode, the master's current row supplies the key.
                const Variant value = field.Value();
                nullKey = nullKey || value.IsNullOrEmpty();
                detail.SetValues(foreignKeys[i], value);
                detail.SetOperatorExt(foreignKeys[i], TOperatorInWhereSet{oiwEquals});
            }
        }
        TSelectModeSet mode = related->SelectMode();
        // When any key is null, smNone is set, so the detail's statement gets WHERE 1=2 and
        // returns no rows.
        if (nullKey)
            mode.Include(smNone);
        else
            mode.Exclude(smNone);
        related->SetSelectMode(mode);
        related->MarkChanged();

        // FClosedBySync remembers that an empty master closed a detail which was open. The next
        // synchronisation that finds master rows reopens it.
        const bool wasOpen = related->IsOpen() || related->FClosedBySync;
        if (masterEmpty) {
            if (related->IsOpen())
                related->Close();
            related->FClosedBySync = wasOpen;
        } else if (wasOpen) {
            related->Close();
            related->Open();
            related->FClosedBySync = false;
        }
        AAttribute.Syncronized = true;
    } catch (const std::exception& e) {
        throw Exception(Format(u"%s.Syncronize: Field definition not defined correctly!\r\r%s",
                               {ClassName(), ExceptionMessage(e)}));
    }
}

void TExtQuery::SyncronizeAll(bool AValue) {
    if (!FTableDef)
        return;
    for (TAttribute& a : *FTableDef) {
        // Relations only: a lookup's source dataset shows the whole table,
        // and a nested field's rows follow the master through the field.
        if (a.Visible || a.IsLookup() || a.DataType == ftDataSet ||
            dynamic_cast<TExtQuery*>(a.BasicTab) == nullptr)
            continue;
        if (AValue)
            Syncronize(a);
        else
            a.Syncronized = false;
    }
}

// --- reloading ----------------------------------------------------------------------

void TExtQuery::ReloadDataset(int AKeyValue1, int AKeyValue2, bool UseClient) {
    // The client is reopened when it exists and either UseClient is set or it is already active.
    // Otherwise the query itself is closed without routing and then opened.
    if (FClient != nullptr && (UseClient || FClient->Active())) {
        FClient->Close();
        FClient->Open();
    } else {
        TBaseQuery::SetActive(false);
        Open();
    }
    // A negative first key leaves the position as it is. A first key of 0 with a negative second
    // key moves to the first row. A positive first key locates on primary key 0.
    if (AKeyValue1 < 0)
        return;
    TDataSet& ds = ActiveDataset();
    if (AKeyValue2 < 0) {
        if (AKeyValue1 == 0)
            ds.First();
        else
            ds.Locate(GetPrimaryKey(0), {Variant(int32_t{AKeyValue1})});
        return;
    }
    // When both keys are given, the two primary key names are joined with a semicolon, as in
    // "K0;K1", and located with both values.
    ds.Locate(GetPrimaryKey(0) + u";" + GetPrimaryKey(1),
              {Variant(int32_t{AKeyValue1}), Variant(int32_t{AKeyValue2})});
}

} // namespace tesvora
