/*
 * Typed reads and writes of hotel settings on top of THotelSetupMX. Each typed call first checks
 * the setting's catalogue kind with CheckKind, then hands the work to THotelSetupMX: reads convert
 * the resolved text, and writes turn the value into its stored text and pass it to SetSetting.
 * SetSetting opens one scoped state per write and commits it only when the write reports true.
 * After a failed or unwritten write, ForgetWrite empties the setting's cache slot and reloads the
 * shared copy, so the next read goes back to stored data. The system date and cache calls are
 * passed on unchanged.
 */
#include "settings/HotelSetupTX.h"

#include "db/XState.h"
#include "settings/HotelSetupFX.h"
#include "settings/HotelSetupKL.h"
#include "settings/HotelSetupMX.h"
#include "settings/SettingValue.h"

namespace tesvora {

namespace {

// A write failed or was not committed: the cache slot and the shared copy
// may hold what the database does not, so both are read again (kept on
// purpose: keeping the slot could answer a value that was rolled back).
void ForgetWrite(TSetting s) noexcept {
    // Setting is the catalogue table, indexed by the setting itself; a Loaded of -1 makes the next
    // GetSetting for s miss the cache for any customer number.
    TSettingRecord& record = Setting[s];
    record.Loaded = -1;
    record.Cached.clear();
    // The reload failure is swallowed because the function is noexcept and runs inside the
    // caller's catch block; an exception escaping here would terminate the program instead of
    // rethrowing the write's error.
    try {
        THotelSetupFX::ReloadShared();
    } catch (...) {
        // The copy stays as it is; the caller learns of the first failure.
    }
}

} // namespace

THotelSetupTX::THotelSetupTX() : TComponent(u"THotelSetupTX") {}

// The kinds must match exactly, with no conversion between them: a SettingDateTime call on a
// setting of kind skDateTimeYYYYMMDD throws even though both read through ReadSettingDateTime.
void THotelSetupTX::CheckKind(TSetting ASetting, TSettingKind AKind) {
    // Qualified with tesvora:: because inside this class the static member Setting hides the
    // catalogue table of the same name.
    const TSettingRecord& record = tesvora::Setting[ASetting];
    if (record.Kind == AKind)
        return;
    // The source part of the error is "Setting" followed by SettingKindName[AKind], the name of
    // the kind that was asked for, not the setting's real kind.
    throw ETesvoraException(u"HotelSetupTX", u"Setting" + String(SettingKindName[AKind]),
                            u"SettingKind is not correct for HotelSetupKL.Setting.SearchKey: " +
                                record.SearchKey +
                                u" or developer is using wrong Setting function!");
}

String THotelSetupTX::Setting(TSetting ASetting, int32_t ACustomerNumber,
                              TSettingOptionSet ASettingOptionSet) {
    return THotelSetupMX::GetSetting(ASetting, ACustomerNumber, ASettingOptionSet);
}

bool THotelSetupTX::SettingBool(TSetting ASetting, int32_t ACustomerNumber,
                                TSettingOptionSet ASettingOptionSet) {
    CheckKind(ASetting, skBoolean);
    return THotelSetupMX::GetSettingBool(ASetting, ACustomerNumber, ASettingOptionSet);
}

int32_t THotelSetupTX::SettingInt(TSetting ASetting, int32_t ACustomerNumber) {
    CheckKind(ASetting, skInteger);
    return THotelSetupMX::GetSettingInt(ASetting, ACustomerNumber);
}

TDateTime THotelSetupTX::SettingTime(TSetting ASetting, int32_t ACustomerNumber) {
    CheckKind(ASetting, skTime);
    // ReadSettingTime returns an empty optional when the text is no time of day; the default is
    // then parsed the same way, and 0.0 is the last fallback.
    if (auto value = ReadSettingTime(THotelSetupMX::GetSetting(ASetting, ACustomerNumber, {})))
        return *value;
    return ReadSettingTime(tesvora::Setting[ASetting].Default).value_or(0.0);
}

double THotelSetupTX::SettingFloat(TSetting ASetting, int32_t ACustomerNumber) {
    CheckKind(ASetting, skFloat);
    return THotelSetupMX::GetSettingFloat(ASetting, ACustomerNumber);
}

TDateTime THotelSetupTX::SettingDateTime(TSetting ASetting, int32_t ACustomerNumber) {
    CheckKind(ASetting, skDateTime);
    return ReadSettingDateTime(THotelSetupMX::GetSetting(ASetting, ACustomerNumber, {}));
}

TDateTime THotelSetupTX::SettingDateTimeYYYYMMDD(TSetting ASetting, int32_t ACustomerNumber) {
    CheckKind(ASetting, skDateTimeYYYYMMDD);
    return ReadSettingDateTime(THotelSetupMX::GetSetting(ASetting, ACustomerNumber, {}));
}

bool THotelSetupTX::SetSetting(TSetting ASetting, StringView AKeyValue, int32_t ACustomerNumber,
                               StringView ALabelName, StringView ATextValue) {
    TScopedXState state(u"THotelSetupTX.SetSetting", true);
    bool written = false;
    try {
        // The transaction travels inside the state, so the log rows and the value written by
        // THotelSetupMX commit or roll back together.
        written = THotelSetupMX::SetSetting(state.Get(), ASetting, AKeyValue, ACustomerNumber,
                                            ALabelName, ATextValue);
        // Passes the outcome to the state, so only a write that reported true is committed.
        state.Drop(written);
    } catch (...) {
        // The transaction ends before the cache is read again; the write's
        // own error is the one to report.
        state.Leave();
        ForgetWrite(ASetting);
        throw;
    }
    // Nothing was committed, yet THotelSetupMX may already have stored the new value in the slot,
    // so it is forgotten here as well.
    if (!written)
        ForgetWrite(ASetting);
    return written;
}

bool THotelSetupTX::SetSettingBool(TSetting ASetting, bool AKeyValue, int32_t ACustomerNumber,
                                   StringView ALabelName, StringView ATextValue) {
    CheckKind(ASetting, skBoolean);
    // The kind is checked before the value is turned into text, so a wrong-kind call throws before
    // any state or transaction is opened; the other typed setters follow the same order.
    return SetSetting(ASetting, SettingBoolText(AKeyValue), ACustomerNumber, ALabelName,
                      ATextValue);
}

bool THotelSetupTX::SetSettingInt(TSetting ASetting, int32_t AKeyValue, int32_t ACustomerNumber,
                                  StringView ALabelName, StringView ATextValue) {
    CheckKind(ASetting, skInteger);
    return SetSetting(ASetting, SettingIntText(AKeyValue), ACustomerNumber, ALabelName, ATextValue);
}

bool THotelSetupTX::SetSettingTime(TSetting ASetting, TDateTime AKeyValue, int32_t ACustomerNumber,
                                   StringView ALabelName, StringView ATextValue) {
    CheckKind(ASetting, skTime);
    return SetSetting(ASetting, SettingTimeText(AKeyValue), ACustomerNumber, ALabelName,
                      ATextValue);
}

bool THotelSetupTX::SetSettingFloat(TSetting ASetting, double AKeyValue, int32_t ACustomerNumber,
                                    StringView ALabelName, StringView ATextValue) {
    CheckKind(ASetting, skFloat);
    return SetSetting(ASetting, SettingFloatText(AKeyValue), ACustomerNumber, ALabelName,
                      ATextValue);
}

bool THotelSetupTX::SetSettingDateTime(TSetting ASetting, TDateTime AKeyValue,
                                       int32_t ACustomerNumber, StringView ALabelName,
                                       StringView ATextValue) {
    CheckKind(ASetting, skDateTime);
    return SetSetting(ASetting, SettingDateTimeText(AKeyValue), ACustomerNumber, ALabelName,
                      ATextValue);
}

bool THotelSetupTX::SetSettingDateTimeYYYYMMDD(TSetting ASetting, TDateTime AKeyValue,
                                               int32_t ACustomerNumber, StringView ALabelName,
                                               StringView ATextValue) {
    CheckKind(ASetting, skDateTimeYYYYMMDD);
    return SetSetting(ASetting, SettingDateTimeYYYYMMDDText(AKeyValue), ACustomerNumber, ALabelName,
                      ATextValue);
}

// These wrappers only forward to THotelSetupMX and add no checks.
TDateTime THotelSetupTX::SystemDateGet() {
    return THotelSetupMX::SystemDate();
}

TDateTime THotelSetupTX::SystemDateTimeGet() {
    return THotelSetupMX::SystemDateTime();
}

void THotelSetupTX::SystemDateReload() {
    THotelSetupMX::SystemDateReload();
}

void THotelSetupTX::CacheClear() {
    THotelSetupMX::CacheClear();
}

} // namespace tesvora
