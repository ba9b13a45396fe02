/*
 * Implements the HotelSetup queries around one shared query, found in the component pool or made
 * there, whose client dataset holds the table. Setting looks keys up in that copy through a
 * case-insensitive index; SetSetting writes through a separate query on the caller's state and
 * then edits the copy with read-only and change logging switched off. Unit-level globals hold the
 * shared query's address, the lock query and the cached system date. The destructor and
 * FreeSetupLock clear the first two; the constructor and ReloadSystemDate clear the date.
 */
#include "settings/HotelSetupFX.h"

#include <cmath>
#include <memory>
#include <optional>

#include "db/DbProcess.h"
#include "db/Pool.h"
#include "db/XState.h"
#include "dictionary/TesvoraDef.h"
#include "query/BasicClient.h"
#include "settings/HotelSetupKL.h"
#include "settings/SettingValue.h"
#include "settings/SetupQueries.h"
#include "util/DateTime.h"
#include "util/TextCompare.h"
#include "util/UnitController.h"

namespace tesvora {

namespace {

constexpr StringView kClass = u"THotelSetupFX";
constexpr StringView kPoolName = u"HotelSetup";
constexpr StringView kKeyIndex = u"bySEARCHKEY";

// The remembered shared query and lock query; each forgets itself when it is
// destroyed (with the pool, or at unit shut-down).
THotelSetupFX* GSharedSetupQuery = nullptr;
// A function-local static: the lock query exists only from the first active Lock call until
// FreeSetupLock resets it.
std::unique_ptr<THotelSetupFX>& SetupLockQuery() {
    static std::unique_ptr<THotelSetupFX> query;
    return query;
}
// 0 means not read yet; GetSystemDate fills it, and each new THotelSetupFX and ReloadSystemDate
// set it back to 0, so the next read goes to table SYSTEM.
TDateTime GCachedSystemDate = 0;

// The lock query goes at shut-down, before the pool closes its state.
class TUnitController {
public:
    static void Finalization() { THotelSetupFX::FreeSetupLock(); }
};
// Only a finalization step is given, which frees the lock query.
const TUnitRegistration Registration{{u"HotelSetupFX", UnitPlace::HotelSetup + 1, nullptr,
                                      &TUnitController::Finalization, std::nullopt, std::nullopt}};

// Edits of the in-memory copy: neither logged as changes to apply nor
// refused because the copy's own state is read-only.
class TMemoryEdit {
public:
    // Saves ReadOnly and LogChanges and switches both off; the destructor cancels an edit or
    // insert left unposted (for example when a SetAsString throws) and restores both flags, so the
    // copy is not left writable or unlogged after an exception.
    explicit TMemoryEdit(TClientDataSet& data)
        : FData(data), FReadOnly(data.ReadOnly()), FLogChanges(data.LogChanges()) {
        data.SetReadOnly(false);
        data.SetLogChanges(false);
    }
    ~TMemoryEdit() {
        if (FData.State() == dsEdit || FData.State() == dsInsert)
            FData.Cancel();
        FData.SetLogChanges(FLogChanges);
        FData.SetReadOnly(FReadOnly);
    }
    TMemoryEdit(const TMemoryEdit&) = delete;
    TMemoryEdit& operator=(const TMemoryEdit&) = delete;

private:
    TClientDataSet& FData;
    bool FReadOnly;
    bool FLogChanges;
};

} // namespace

// Adds smAuto to the inherited select mode; clearing the cached date makes the next GetSystemDate
// read table SYSTEM again.
THotelSetupFX::THotelSetupFX(TXState* state) : TBaseHotelSetupFX(state) {
    SetSelectMode(SelectMode() + TSelectModeSet{smAuto});
    GCachedSystemDate = 0;
}

THotelSetupFX::~THotelSetupFX() {
    // Only the remembered pointer is dropped; a query still in the pool is found there again by
    // the next Shared call.
    if (GSharedSetupQuery == this)
        GSharedSetupQuery = nullptr;
}

// --- the shared table ----------------------------------------------------------

THotelSetupFX& THotelSetupFX::Shared() {
    TXState* defaultState = TXState::GetDefaultState();
    THotelSetupFX* query = GSharedSetupQuery;
    // The remembered query is reused only while it belongs to the current default state; otherwise
    // the pool is asked for "HotelSetup" on that state, and a new query is made, opened and put
    // there when the pool has none.
    if (query == nullptr || query->GetState() != defaultState) {
        TComponentCollection* components = ComponentPool();
        if (components == nullptr)
            throw ETesvoraException(kClass, u"Shared", u"The component pool is gone");
        query = components->Get<THotelSetupFX>(kPoolName, defaultState);
        if (query == nullptr) {
            query = &CreateExtQuery<THotelSetupFX>(*Pool(), defaultState);
            query->OpenClient();
            components->Put(kPoolName, query, true);
        }
    }
    // Called on every use because the copy may have been closed since; OpenClient returns at once
    // when the client is active.
    query->OpenClient();
    GSharedSetupQuery = query;
    return *query;
}

void THotelSetupFX::ReloadShared() {
    Shared().ReloadDataset(-1, -1, false);
}

void THotelSetupFX::CheckActive(StringView operation, StringView key) {
    if (HasClient() && Client().Active())
        return;
    // Only the operation "Setting" gives "getting": SetSetting for key X on a closed copy raises
    // "Error writing setting 'X'\rHotelSetup-component is not active!".
    const StringView what = operation == u"Setting" ? u"getting" : u"writing";
    throw ETesvoraException(kClass, operation,
                            u"Error " + String(what) + u" setting '" + String(key) +
                                u"'\rHotelSetup-component is not active!");
}

void THotelSetupFX::UseKeyIndex() {
    TClientDataSet& data = Client();
    // An index or index field list already chosen is left in place, so the copy keeps that order.
    if (!data.IndexName().empty() || !data.IndexFieldNames().empty())
        return;
    const String name(kKeyIndex);
    const String field = GlobalDatabaseDef().HotelSetup().SEARCHKEY();
    bool defined = false;
    // The definition is looked up by name, case ignored, so a second call reuses it rather than
    // adding it twice.
    for (const TIndexDef& index : data.IndexDefs())
        defined = defined || SameText(index.Name, name, TCaseFold::Latin1);
    if (!defined) {
        try {
            // A unique index is tried first; the catch below adds the non-unique one.
            data.AddIndex(name, field, ixUnique | ixCaseInsensitive);
        } catch (const EDatabaseError&) {
            // Rows that share a key (written by hand): still ordered by it.
            data.AddIndex(name, field, ixCaseInsensitive);
        }
    }
    data.SetIndexName(name);
}

bool THotelSetupFX::LocateKey(StringView AKey) {
    if (!HasClient() || !Client().Active())
        return false;
    TClientDataSet& data = Client();
    const String field = GlobalDatabaseDef().HotelSetup().SEARCHKEY();
    // The current row already has the key (Latin-1 case folding), so no index is set and the
    // cursor stays; an empty copy skips this test since it has no current row.
    if (!data.IsEmpty() && SameText(data.FieldByName(field).AsString(), AKey, TCaseFold::Latin1))
        return true;
    UseKeyIndex();
    return data.Locate(field, {Variant(String(AKey))}, loCaseInsensitive);
}

int32_t THotelSetupFX::RowNumber() {
    return Client().FieldByName(GlobalDatabaseDef().HotelSetup().HotelSetUpNumber()).AsInteger();
}

String THotelSetupFX::RowKeyValue() {
    return Client().FieldByName(GlobalDatabaseDef().HotelSetup().KeyValue()).AsString();
}

String THotelSetupFX::Setting(TSetting ASetting) {
    // Qualified because the unqualified name Setting would resolve to this member function, not
    // the catalogue.
    const TSettingRecord& record = tesvora::Setting[ASetting];
    return Setting(record.SearchKey, record.Default);
}

String THotelSetupFX::Setting(StringView AKey, StringView ADefault) {
    CheckActive(u"Setting", AKey);
    bool found = false;
    try {
        found = LocateKey(AKey);
    } catch (const std::exception& e) {
        throw ETesvoraException(kClass, u"Setting",
                                u"Error by locating searchkey '" + String(AKey) + u"'\r" +
                                    ExceptionMessage(e));
    }
    if (!found)
        return String(ADefault);
    String value = RowKeyValue();
    // An empty stored value counts as unset only when there is a default: KeyValue "" with default
    // "5" gives "5", with default "" gives "".
    if (value.empty() && !ADefault.empty())
        return String(ADefault);
    return value;
}

void THotelSetupFX::SetSetting(TSetting ASetting, StringView AKeyValue, StringView ALabelName,
                               StringView ATextValue, TXState* AState) {
    SetSetting(tesvora::Setting[ASetting].SearchKey, AKeyValue, ALabelName, ATextValue, AState);
}

void THotelSetupFX::SetSetting(StringView AKey, StringView AKeyValue, StringView ALabelName,
                               StringView ATextValue, TXState* AState) {
    CheckActive(u"SetSetting", AKey);
    if (!LocateKey(AKey)) {
        // Another program may have stored the setting since the copy was read.
        Client().Close();
        OpenClient();
    }
    // Asked again after the reload; when there is still no row, a new one is inserted below.
    if (LocateKey(AKey)) {
        // Database first, then the copy: when WriteRow throws, the copy keeps the old value.
        WriteRow(AKey, AKeyValue, ALabelName, ATextValue, AState);
        MirrorRow(AKeyValue, ALabelName, ATextValue);
        return;
    }
    // Runs the insert on AState and answers the new row's number, which goes into the copy so
    // RowNumber works on the new row.
    const int32_t number = setup::InsertWithIdentity<THotelSetupFX>(
        AState, kClass, u"SetSetting", [&](THotelSetupFX& insert) {
            insert.Properties().SetSEARCHKEY(AKey);
            insert.Properties().SetKeyValue(AKeyValue);
            insert.Properties().SetLabelName(ALabelName);
            insert.Properties().SetTextValue(ATextValue);
        });
    TClientDataSet& data = Client();
    // The appended row gets only key and number here; MirrorRow then writes the three values into
    // the current row.
    TMemoryEdit edit(data);
    data.Append();
    data.FieldByName(GlobalDatabaseDef().HotelSetup().SEARCHKEY()).SetAsString(String(AKey));
    data.FieldByName(GlobalDatabaseDef().HotelSetup().HotelSetUpNumber()).SetAsInteger(number);
    data.Post();
    MirrorRow(AKeyValue, ALabelName, ATextValue);
}

void THotelSetupFX::WriteRow(StringView AKey, StringView AKeyValue, StringView ALabelName,
                             StringView ATextValue, TXState* AState) {
    // A fresh query on AState: SEARCHKEY set while it is closed is a filter value, so the update
    // targets the row with that key.
    THotelSetupFX update(AState);
    update.Properties().SetSEARCHKEY(AKey);
    update.Edit(); // the row of that key; the values from here on are the new ones
    update.Properties().SetKeyValue(AKeyValue);
    update.Properties().SetLabelName(ALabelName);
    update.Properties().SetTextValue(ATextValue);
    update.ExecSQL(false, true);
}

void THotelSetupFX::MirrorRow(StringView AKeyValue, StringView ALabelName, StringView ATextValue) {
    // Edits the copy's current row, so the caller must have positioned it first (LocateKey, or the
    // Append in SetSetting).
    TClientDataSet& data = Client();
    TMemoryEdit edit(data);
    const auto& def = GlobalDatabaseDef().HotelSetup();
    data.Edit();
    data.FieldByName(def.KeyValue()).SetAsString(String(AKeyValue));
    data.FieldByName(def.LabelName()).SetAsString(String(ALabelName));
    data.FieldByName(def.TextValue()).SetAsString(String(ATextValue));
    data.Post();
}

void THotelSetupFX::OpenClient() {
    TClientDataSet& client = Client();
    if (client.Active())
        return;
    // Automatic select mode makes persistent fields from the table's
    // definition; they are made while the client is still closed.
    CreateCustomFields(false);
    client.Open();
}

void THotelSetupFX::AddPageNameField() {
    TClientDataSet& client = Client();
    // A field already present returns at once, so a second call neither closes the client nor
    // makes fields twice; otherwise the client is left closed for the caller to open.
    if (client.FindField(u"PageName") != nullptr)
        return;
    if (client.Active())
        client.Close();
    // Persistent fields for the table's columns first: a dataset with
    // persistent fields makes no others.
    CreateCustomFields(true);
    // An internal calculated field, tied to no column of the select; UpdatePageName writes it.
    client.CreateField(TFieldDef{u"PageName", ftString, 25}, fkInternalCalc);
}

// --- selects -------------------------------------------------------------------

void THotelSetupFX::SelectForHotelSetupReport(bool AOnlyPublic) {
    SetSelectMode(SelectMode() + TSelectModeSet{smAuto});
    SelectSQL().Clear();
    // PerHotel is a constant 0 bit in the select; the table definition gets a matching Boolean
    // entry below, added only when Exist answers below 0.
    SelectSQL().Add(u"/*THotelSetupFX.SelectForHotelSetupReport*/SELECT *, CONVERT(BIT, 0) AS "
                    u"PerHotel FROM HotelSetup WITH (NOLOCK)");
    WhereSQL().Clear();
    if (AOnlyPublic) {
        WhereSQL().Add(u"AND NOT (LabelName is NULL) AND (LabelName <> '')");
        WhereSQL().Add(u"AND ((UserGroup = 2) OR (UserGroup = 3) OR (UserGroup = 4))");
    }
    if (TableDef() != nullptr && TableDef()->Exist(u"PerHotel") < 0)
        (void)TableDef()->Add(u"PerHotel", ftBoolean, 1, false, true, false, 0, 0, u"", u"", u"",
                              u"");
}

void THotelSetupFX::SelectSystemDateTime() {
    SQL().Clear();
    SQL().Add(u"/*THotelSetupFX.GetSystemDateTime*/ SELECT getdate()");
}

// --- row lock ----------------------------------------------------------------------

bool THotelSetupFX::Lock(TXState* State, bool Active, TSetting ASetting) {
    std::unique_ptr<THotelSetupFX>& query = SetupLockQuery();
    // The lock query is made on the first active call and keeps that call's State afterwards; an
    // inactive call before it exists does nothing and answers true.
    if (!query && Active) {
        query = std::make_unique<THotelSetupFX>(State);
        query->SetTraceEnabled(true);
    }
    if (!query)
        return true;
    // Closing first ends the lock of the previous call, whether or not a new one is taken.
    query->Close();
    if (!Active)
        return true;
    query->Properties().SetSEARCHKEY(tesvora::Setting[ASetting].SearchKey);
    // Opens on the row whose SEARCHKEY is the setting's key, with the row-lock hint; the open's
    // result is the answer.
    return query->Open(TSQLTableHintSet{sthRowLock});
}

void THotelSetupFX::FreeSetupLock() {
    SetupLockQuery().reset();
}

TDbProcess* THotelSetupFX::GetSetupLockTrace() {
    const std::unique_ptr<THotelSetupFX>& query = SetupLockQuery();
    return query ? &query->Trace() : nullptr;
}

bool THotelSetupFX::LockRow(TXState* state, StringView AKey) {
    THotelSetupFX query(state);
    query.Properties().SetSEARCHKEY(AKey);
    // The lock belongs to the transaction on state, so closing this query at once does not give it
    // up.
    const bool granted = query.Open(TSQLTableHintSet{sthRowLock});
    query.Close();
    return granted;
}

// --- system date ---------------------------------------------------------------

TDateTime THotelSetupFX::GetSystemDate() {
    if (GCachedSystemDate != 0)
        return GCachedSystemDate;
    try {
        TExtQuery query;
        query.SetTableDef(GlobalDatabaseDef().TableByName(u"SYSTEM"));
        query.SetReconnectEnabled(false);
        query.Open();
        if (query.IsEmpty())
            throw ETesvoraException(kClass, u"GetSystemDate",
                                    u"No SystemDate found in SYSTEM table!");
        const Variant value = query.FieldByName(u"SYSTEMDATE").Value();
        // The column may arrive as a date-time or as text, which goes through ReadSettingDateTime;
        // floor drops the time of day, so 45123.75 becomes 45123.
        const TDateTime date = value.Type() == TVarType::DateTime
                                   ? value.AsDateTime()
                                   : ReadSettingDateTime(value.AsString());
        GCachedSystemDate = std::floor(date);
    } catch (const std::exception&) {
        // Without a business date the hotel works on the calendar's.
        GCachedSystemDate = Now();
    }
    return GCachedSystemDate;
}

TDateTime THotelSetupFX::GetSystemDateTime() {
    Variant now;
    (void)setup::SelectFirstValue(nullptr, u"/*TExtSQLQuery.GetSystemDateTime*/ SELECT getdate()",
                                  now);
    const TDateTime server = now.IsNullOrEmpty() ? Now() : now.AsDateTime();
    // Business date plus the server's fraction of a day: system date 45123 and server time
    // 45200.25 give 45123.25.
    return GetSystemDate() + (server - std::floor(server));
}

void THotelSetupFX::ReloadSystemDate() {
    GCachedSystemDate = 0;
}

// --- browser helpers -----------------------------------------------------------

void THotelSetupFX::UpdatePageName(TClientDataSet& AHotelSetupDataSet, TTabPageNameSet ADeleteTab) {
    TClientDataSet& data = AHotelSetupDataSet;
    const String keyField = GlobalDatabaseDef().HotelSetup().SEARCHKEY();
    // Controls stop following the cursor during the walk; the catch re-enables them before
    // rethrowing, so a failure does not leave them disabled.
    data.DisableControls();
    try {
        data.First();
        while (!data.Eof()) {
            const String key = data.FieldByName(keyField).AsString();
            const TTabPageName page = GetPageName(key);
            if (ADeleteTab.Contains(page)) {
                // The delete moves the cursor on to the following row, so the loop continues
                // without Next, which would skip one.
                data.Delete();
                continue;
            }
            data.Edit();
            data.FieldByName(u"PageName").SetAsString(String(TabPageCaption[page]));
            // FindField answers nullptr when the set lacks PerHotel, which is then left alone.
            if (TField* perHotel = data.FindField(u"PerHotel"))
                perHotel->SetAsBoolean(GetPerHotel(key));
            data.Post();
            data.Next();
        }
    } catch (...) {
        data.EnableControls();
        throw;
    }
    data.EnableControls();
    // The order by caption is set only after the walk, which went through the rows in the set's
    // previous order.
    data.SetIndexFieldNames(u"PageName");
}

namespace {
std::optional<TSetting> MemberOfSearchKey(StringView searchKey) {
    // Settings are catalogued under "hs" plus their search key: key "Currency" is looked up as
    // "hsCurrency".
    String name = u"hs";
    name += searchKey;
    return FindSetting(name);
}
} // namespace

TTabPageName THotelSetupFX::GetPageName(StringView ASearchkey) {
    const std::optional<TSetting> member = MemberOfSearchKey(ASearchkey);
    // Keys without a catalogue entry belong to no shown page.
    return member ? tesvora::Setting[*member].Tab : tpnNotShown;
}

bool THotelSetupFX::GetPerHotel(StringView ASearchkey) {
    const std::optional<TSetting> member = MemberOfSearchKey(ASearchkey);
    // A key without a catalogue entry counts as not per hotel.
    return member && tesvora::Setting[*member].PH;
}

} // namespace tesvora
