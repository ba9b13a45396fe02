/*
 * Reads and writes setting values through the one-slot cache in each Setting record. Reads fall
 * back to the shared THotelSetupFX copy and the per-hotel linked values. Each write first locks
 * the setting's row, then writes the shared row or the hotel's linked value, and logs the change
 * through LogChange into LogTesvora and HotelSetupLog. Finally it leaves the new value in the
 * cache. The class also drives the setup browser. That browser has a master dataset of settings
 * and two details, the hotel values and the change log, which are filtered to the master's current
 * row whenever it scrolls. Search rebuilds the master from the shared copy and the defaults table.
 */
#include "settings/HotelSetupMX.h"

#include <cmath>
#include <optional>
#include <vector>

#include "dictionary/TesvoraDef.h"
#include "query/BasicClient.h"
#include "query/LogTesvoraFX.h"
#include "settings/HotelSetupContext.h"
#include "settings/HotelSetupFX.h"
#include "settings/HotelSetupKL.h"
#include "settings/HotelSetupLogFX.h"
#include "settings/HotelSetupValueFX.h"
#include "settings/HotelSetupValueXTabFX.h"
#include "settings/HotelSetup_DefaultValuesFX.h"
#include "settings/SettingValue.h"
#include "util/DateTime.h"

namespace tesvora {

// While true, LogChange writes nothing and returns -1, and SetSetting skips its logged-in check.
bool SuppressSetupLog = false;

namespace {

constexpr StringView kClass = u"THotelSetupMX";
constexpr StringView kNotAvailable = u"N/A";

// Always throws; the caller's record supplies the search key that the message names.
[[noreturn]] void NotPerHotel(StringView operation, StringView verb, const TSettingRecord& r) {
    throw ETesvoraException(kClass, operation,
                            u"Setting is " + String(verb) +
                                u" per hotel, but is not marked as a per hotel setting in "
                                u"HotelSetupKL.Setting.SearchKey: " +
                                r.SearchKey);
}

void CheckUserLoggedIn() {
    if (LoggedInUserIdNumber() < 1)
        throw ETesvoraException(kClass, u"Log", u"No user is logged in!");
}

// The hotel value of a setting, from the shared copy's row and the hotel's
// linked value: the linked value when there is one (even empty), else the
// row's value (even empty), else the default.
String HotelValue(TSetting s, int32_t customer) {
    const TSettingRecord& record = Setting[s];
    THotelSetupFX& shared = THotelSetupFX::Shared();
    // LocateKey moves the shared copy's current row to the key; RowNumber and RowKeyValue below
    // read that row. A setting with no stored row gives its default.
    if (!shared.LocateKey(record.SearchKey))
        return record.Default;
    String value;
    // No transaction state is passed, so the linked value is read outside any write in progress.
    if (THotelSetupValueFX::GetValue(nullptr, shared.RowNumber(), customer, value))
        return value;
    return shared.RowKeyValue();
}

String Masked(TSetting s, StringView text) {
    return IsSecretSetting(s) ? String(kMaskedSettingValue) : String(text);
}

// The change log with the old value given (a row made by this write had no
// value before it) or read from the database.
int32_t LogChange(TXState* state, int32_t row, int32_t customer, TSetting s, StringView newText,
                  const std::optional<String>& knownOld) {
    // Returning before the login check lets suppressed writes run without a user.
    if (SuppressSetupLog)
        return -1;
    // The old value is a stored value unless the caller knows there was none.
    const int32_t user = LoggedInUserIdNumber();
    if (user < 1)
        throw ETesvoraException(kClass, u"Log", u"No user is logged in!");
    String old;
    if (knownOld)
        old = *knownOld;
    else if (THotelSetupValueFX::GetValue(state, row, customer, old))
        old = Masked(s, old);
    else
        old = kNotAvailable;
    const String text = u"Hotel-setting \"" + Setting[s].SearchKey + u"\" changed value from \"" +
                        old + u"\" to \"" + Masked(s, newText) + u"\"";
    const TDateTime now = Now();
    // Combines the date part of the system date with the clock's time of day: a system date of
    // 45000.0 and a Now of 45002.75 give 45000.75.
    const TDateTime stamp = std::floor(THotelSetupFX::GetSystemDate()) + (now - std::floor(now));
    const int32_t logNumber = TLogTesvoraFX::Log(state, stamp, user, text);
    // A negative row makes THotelSetupLogFX::Log write nothing, although the LogTesvora entry
    // above is already written.
    THotelSetupLogFX::Log(state, row, customer, logNumber, old);
    return logNumber;
}

} // namespace

THotelSetupMX::THotelSetupMX() = default;

THotelSetupMX::~THotelSetupMX() {
    // The browser's queries are owned components; free them while the
    // pointers to them still exist.
    DestroyComponents();
}

// --- values ---------------------------------------------------------------------

String THotelSetupMX::GetSetting(TSetting ASetting, int32_t ACustomerNumber,
                                 TSettingOptionSet ASettingOptionSet) {
    TSettingRecord& record = Setting[ASetting];
    // Only settings marked PH accept a hotel number; 0 and negatives always mean the shared value.
    if (ACustomerNumber > 0 && !record.PH)
        NotPerHotel(u"GetSetting", u"called", record);
    // Negative customers fold to 0, so -1 never appears as a request and an emptied cache (Loaded
    // -1) never matches.
    const int32_t customer = ACustomerNumber < 0 ? 0 : ACustomerNumber;
    if (record.Loaded == customer)
        return record.Cached;
    if (customer >= 1) {
        // The hotel value replaces the single slot, so alternating reads for two hotels reload
        // each time.
        String value = HotelValue(ASetting, customer);
        record.Cached = value;
        record.Loaded = customer;
        return value;
    }
    // Returns the first hotel value that differs from the default, else the last hotel's value;
    // with no hotels it gives an empty string. This result is never cached.
    if (ASettingOptionSet.Contains(shoBreakOnFirstDiffDefault)) {
        String value;
        for (int32_t hotel : SharedHotels()) {
            value = HotelValue(ASetting, hotel);
            if (value != record.Default)
                break;
        }
        return value;
    }
    String value = THotelSetupFX::Shared().Setting(ASetting);
    record.Cached = value;
    record.Loaded = customer;
    return value;
}

bool THotelSetupMX::GetSettingBool(TSetting ASetting, int32_t ACustomerNumber,
                                   TSettingOptionSet ASettingOptionSet) {
    // Falls back to the default when the stored text does not parse, and to false when the default
    // does not parse either; the integer and float readers below follow the same chain with 0.
    if (auto value = ReadSettingBool(GetSetting(ASetting, ACustomerNumber, ASettingOptionSet)))
        return *value;
    return ReadSettingBool(Setting[ASetting].Default).value_or(false);
}

int32_t THotelSetupMX::GetSettingInt(TSetting ASetting, int32_t ACustomerNumber) {
    if (auto value = ReadSettingInt(GetSetting(ASetting, ACustomerNumber)))
        return *value;
    return ReadSettingInt(Setting[ASetting].Default).value_or(0);
}

double THotelSetupMX::GetSettingFloat(TSetting ASetting, int32_t ACustomerNumber) {
    if (auto value = ReadSettingFloat(GetSetting(ASetting, ACustomerNumber)))
        return *value;
    return ReadSettingFloat(Setting[ASetting].Default).value_or(0.0);
}

bool THotelSetupMX::SetSetting(TXState* AState, TSetting ASetting, StringView AKeyValue,
                               int32_t ACustomerNumber, StringView ALabelName,
                               StringView ATextValue) {
    TSettingRecord& record = Setting[ASetting];
    // Kept on purpose: a hotel value of a setting that is not per hotel could
    // never be read back (the read refuses it), so the write is refused too.
    if (ACustomerNumber > 0 && !record.PH)
        NotPerHotel(u"SetSetting", u"written", record);
    // The check runs before the row lock and every write, so a missing user leaves the database
    // untouched.
    if (!SuppressSetupLog)
        CheckUserLoggedIn(); // before anything is written
    const String& key = record.SearchKey;
    // Whoever comes second waits here until the first write is committed,
    // then reads the value it left.
    (void)THotelSetupFX::LockRow(AState, key);

    THotelSetupFX& shared = THotelSetupFX::Shared();
    bool found = shared.LocateKey(key);
    // Reloading replaces the shared copy and may move its current row, so the key is located
    // again.
    if (!found) {
        // Another program may have stored the setting since the copy was read.
        THotelSetupFX::ReloadShared();
        found = shared.LocateKey(key);
    }
    if (ACustomerNumber >= 1) {
        if (found) {
            const int32_t row = shared.RowNumber();
            // The change is logged before the linked value is written, so the old value it reads
            // is still the previous one.
            LogChange(AState, row, ACustomerNumber, ASetting, AKeyValue, std::nullopt);
            int32_t valueNumber = 0;
            if (THotelSetupValueFX::GetValueNumber(AState, row, ACustomerNumber, valueNumber)) {
                THotelSetupValueFX::EditValue(AState, valueNumber, AKeyValue);
            } else {
                // A hotel without a linked value gets a new value row, which is then linked to the
                // setting row and hotel.
                valueNumber = THotelSetupValueFX::AppendValue(AState, AKeyValue);
                THotelSetupValueXTabFX::AppendValue(AState, row, ACustomerNumber, valueNumber);
            }
        } else {
            // With no setting row at all, the hotel's value becomes the new shared row's value,
            // with empty label and text.
            shared.SetSetting(key, AKeyValue, u"", u"", AState);
            LogChange(AState, shared.RowNumber(), ACustomerNumber, ASetting, AKeyValue,
                      std::nullopt);
        }
    } else if (found) {
        // Customer -1 marks a change of the value for all hotels; logging before the write keeps
        // the old value readable.
        LogChange(AState, shared.RowNumber(), -1, ASetting, AKeyValue, std::nullopt);
        shared.SetSetting(key, AKeyValue, ALabelName, ATextValue, AState);
    } else {
        shared.SetSetting(key, AKeyValue, ALabelName, ATextValue, AState);
        // The row is created first so that RowNumber exists for the log; its old value is known
        // not to exist.
        LogChange(AState, shared.RowNumber(), -1, ASetting, AKeyValue, String(kNotAvailable));
    }
    record.Cached = String(AKeyValue);
    // Loaded takes the customer as given, while GetSetting folds negatives to 0. After a write
    // with a negative customer, the next shared read therefore goes back to the shared copy.
    record.Loaded = ACustomerNumber;
    return true;
}

int32_t THotelSetupMX::Log(TXState* AState, int32_t AHotelSetupNumber, int32_t ACustomerNumber,
                           TSetting ASetting, StringView ANewText) {
    return LogChange(AState, AHotelSetupNumber, ACustomerNumber, ASetting, ANewText, std::nullopt);
}

TDateTime THotelSetupMX::SystemDate() {
    return THotelSetupFX::GetSystemDate();
}

TDateTime THotelSetupMX::SystemDateTime() {
    return THotelSetupFX::GetSystemDateTime();
}

void THotelSetupMX::SystemDateReload() {
    THotelSetupFX::ReloadSystemDate();
}

void THotelSetupMX::CacheClear() {
    // Iterates every record through the table, which starts the units if needed, then reloads the
    // shared copy so the next reads see the database.
    for (TSettingRecord& record : Setting) {
        record.Loaded = -1;
        record.Cached.clear();
    }
    THotelSetupFX::ReloadShared();
}

// --- setup browser ----------------------------------------------------------------

TClientDataSet* THotelSetupMX::GetMasterDataset() {
    if (FHotelSetup == nullptr) {
        // The query is created once and owned by this module. Its AfterScroll hook keeps both
        // details filtered to the current setting.
        FHotelSetup = &CreateExtQuery<THotelSetupFX>(*this);
        FHotelSetup->SelectForHotelSetupReport(false);
        FHotelSetup->AddPageNameField();
        FHotelSetup->OpenClient();
        FHotelSetup->Client().SetEvent(TDataSetEvent::AfterScroll,
                                       [this](TDataSet&) { MasterAfterScroll(); });
    }
    // Runs on every call, not only at creation, so page names are refreshed each time the master
    // is handed out.
    THotelSetupFX::UpdatePageName(FHotelSetup->Client(), {});
    return &FHotelSetup->Client();
}

TClientDataSet* THotelSetupMX::GetDetailDataset() {
    if (FHotelSetupHotelDetail == nullptr) {
        FHotelSetupHotelDetail = &CreateExtQuery<THotelSetupValueXTabFX>(*this);
        FHotelSetupHotelDetail->SelectForHotelSearchDetail();
        FHotelSetupHotelDetail->Client().Open();
    }
    return &FHotelSetupHotelDetail->Client();
}

TClientDataSet* THotelSetupMX::HotelSetupLogDataSet() {
    if (FHotelSetupLogDetail == nullptr) {
        FHotelSetupLogDetail = &CreateExtQuery<THotelSetupLogFX>(*this);
        FHotelSetupLogDetail->SelectForHotelSearchLog();
        FHotelSetupLogDetail->Client().Open();
    }
    return &FHotelSetupLogDetail->Client();
}

void THotelSetupMX::ValidateRowData(TDataSet&) {}

void THotelSetupMX::FilterDetail(TClientDataSet& detail) {
    const String field = GlobalDatabaseDef().HotelSetup().HotelSetUpNumber();
    TClientDataSet& master = FHotelSetup->Client();
    // Controls are disabled around the refilter so bound views redraw once; an inactive detail is
    // left unfiltered.
    detail.DisableControls();
    if (detail.Active()) {
        detail.SetFiltered(false);
        // A number no row has when the master shows nothing.
        detail.SetFilter(field + u"=" +
                         (master.Active() && !master.IsEmpty()
                              ? Ascii(std::to_string(master.FieldByName(field).AsInteger()))
                              : String(u"-666")));
        detail.SetFiltered(true);
    }
    detail.EnableControls();
}

void THotelSetupMX::MasterAfterScroll() {
    // Scrolls that happen before the master and both details exist are ignored.
    if (FHotelSetup == nullptr || FHotelSetupHotelDetail == nullptr ||
        FHotelSetupLogDetail == nullptr)
        return;
    // While the shared copy's controls are disabled, the details are not refiltered.
    if (THotelSetupFX* shared = &THotelSetupFX::Shared(); shared->Client().ControlsDisabled())
        return;
    FilterDetail(FHotelSetupHotelDetail->Client());
    FilterDetail(FHotelSetupLogDetail->Client());
}

void THotelSetupMX::Search(StringView AString, bool ASearchKey, bool ALabelName, bool ATextValue) {
    TClientDataSet& master = *GetMasterDataset();
    const auto& def = GlobalDatabaseDef().HotelSetup();
    // Matching is a case-folded substring test; an empty search text matches every row of each
    // enabled column.
    const String wanted = detail::FoldCase(AString);
    auto contains = [&](const String& text) {
        return detail::FoldCase(text).find(wanted) != String::npos;
    };
    master.DisableControls();
    struct TEnable {
        TClientDataSet& Data;
        // Re-enables the master's controls on every exit, including an exception thrown from the
        // loops.
        ~TEnable() { Data.EnableControls(); }
    } enable{master};
    master.EmptyDataSet();

    TClientDataSet& shared = THotelSetupFX::Shared().Client();
    // The loop below moves the shared copy's cursor, so its position is restored afterwards when
    // the bookmark is still valid.
    const TBookmark position = shared.GetBookmark();
    for (shared.First(); !shared.Eof(); shared.Next()) {
        const String key = shared.FieldByName(def.SEARCHKEY()).AsString();
        if (!((ASearchKey && contains(key)) ||
              (ALabelName && contains(shared.FieldByName(def.LabelName()).AsString())) ||
              (ATextValue && contains(shared.FieldByName(def.TextValue()).AsString()))))
            continue;
        master.Append();
        for (StringView field : {def.HotelSetUpNumber(), def.SEARCHKEY(), def.KeyValue(),
                                 def.LabelName(), def.TextValue(), def.UserGroup()})
            master.FieldByName(field).SetValue(shared.FieldByName(field).Value());
        master.FieldByName(u"PageName")
            .SetAsString(String(TabPageCaption[THotelSetupFX::GetPageName(key)]));
        master.Post();
    }
    if (position != 0 && shared.BookmarkValid(position))
        shared.GotoBookmark(position);

    if (!ASearchKey)
        return;
    // Only a key search adds settings that have a default but no stored row; keys already in the
    // master are skipped without regard to case.
    THotelSetup_DefaultValuesFX defaults;
    defaults.Open();
    for (; !defaults.Eof(); defaults.Next()) {
        const String key = defaults.Properties().GetSearchKey();
        if (!contains(key) || master.Locate(def.SEARCHKEY(), {Variant(key)}, loCaseInsensitive))
            continue;
        master.Append();
        master.FieldByName(def.HotelSetUpNumber())
            .SetAsInteger(defaults.Properties().GetNumber() + 9000);
        master.FieldByName(def.SEARCHKEY()).SetAsString(key);
        master.FieldByName(def.KeyValue()).SetAsString(u"");
        master.FieldByName(def.LabelName()).SetAsString(u"");
        master.FieldByName(def.TextValue()).SetAsString(u"");
        master.FieldByName(u"PageName")
            .SetAsString(String(TabPageCaption[THotelSetupFX::GetPageName(key)]));
        // These rows have empty values and a user group of -1.
        master.FieldByName(def.UserGroup()).SetAsInteger(-1);
        master.Post();
    }
}

} // namespace tesvora
