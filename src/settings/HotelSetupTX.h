// THotelSetupTX: the entry point through which every module reads and
// writes hotel settings.
//
//   int hotelId = THotelSetupTX::SettingInt(hsHotelID, 0);
//   THotelSetupTX::SetSettingBool(hsExportFlags, true, 0, u"", u"");
//
// The customer number is 0 (or -1) for the value of all hotels, or a hotel's
// customer number for settings that may carry a value per hotel. Reads are
// resolved and cached by THotelSetupMX (see there). A typed read or write
// first checks the setting's kind; Setting and SetSetting take any kind.
// Each write runs in its own transaction on the state
// "THotelSetupTX.SetSetting": committed when it succeeds, rolled back on any
// error, which then goes on to the caller with nothing of the write left in
// the database, the cache or the shared copy of the table.
//
// Failure: ETesvoraException "HotelSetupTX.Setting<kind>: SettingKind is not
// correct for HotelSetupKL.Setting.SearchKey: <key> or developer is using
// wrong Setting function!" for a typed call of the wrong kind; the errors of
// THotelSetupMX otherwise.
//
// Threads: the operations work on process-wide, unguarded state; main thread
// only.
#pragma once

#include <cstdint>

#include "settings/HotelSetupTL.h"
#include "util/Component.h"
#include "util/Types.h"

namespace tesvora {

class THotelSetupTX : public TComponent {
public:
    // Named after its class.
    THotelSetupTX();

    [[nodiscard]] static String Setting(TSetting ASetting, int32_t ACustomerNumber = 0,
                                        TSettingOptionSet ASettingOptionSet = {});
    [[nodiscard]] static bool SettingBool(TSetting ASetting, int32_t ACustomerNumber = 0,
                                          TSettingOptionSet ASettingOptionSet = {});
    [[nodiscard]] static int32_t SettingInt(TSetting ASetting, int32_t ACustomerNumber = 0);
    // A text that is no time of day reads as the default's time, else 0.
    [[nodiscard]] static TDateTime SettingTime(TSetting ASetting, int32_t ACustomerNumber = 0);
    [[nodiscard]] static double SettingFloat(TSetting ASetting, int32_t ACustomerNumber = 0);
    [[nodiscard]] static TDateTime SettingDateTime(TSetting ASetting, int32_t ACustomerNumber = 0);
    [[nodiscard]] static TDateTime SettingDateTimeYYYYMMDD(TSetting ASetting,
                                                           int32_t ACustomerNumber = 0);

    static bool SetSetting(TSetting ASetting, StringView AKeyValue, int32_t ACustomerNumber = 0,
                           StringView ALabelName = {}, StringView ATextValue = {});
    static bool SetSettingBool(TSetting ASetting, bool AKeyValue, int32_t ACustomerNumber = 0,
                               StringView ALabelName = {}, StringView ATextValue = {});
    static bool SetSettingInt(TSetting ASetting, int32_t AKeyValue, int32_t ACustomerNumber = 0,
                              StringView ALabelName = {}, StringView ATextValue = {});
    static bool SetSettingTime(TSetting ASetting, TDateTime AKeyValue, int32_t ACustomerNumber = 0,
                               StringView ALabelName = {}, StringView ATextValue = {});
    static bool SetSettingFloat(TSetting ASetting, double AKeyValue, int32_t ACustomerNumber = 0,
                                StringView ALabelName = {}, StringView ATextValue = {});
    static bool SetSettingDateTime(TSetting ASetting, TDateTime AKeyValue,
                                   int32_t ACustomerNumber = 0, StringView ALabelName = {},
                                   StringView ATextValue = {});
    static bool SetSettingDateTimeYYYYMMDD(TSetting ASetting, TDateTime AKeyValue,
                                           int32_t ACustomerNumber = 0, StringView ALabelName = {},
                                           StringView ATextValue = {});

    [[nodiscard]] static TDateTime SystemDateGet();
    [[nodiscard]] static TDateTime SystemDateTimeGet();
    static void SystemDateReload();
    static void CacheClear();

    // Raises the wrong-kind error unless ASetting is of kind AKind.
    static void CheckKind(TSetting ASetting, TSettingKind AKind);
};

} // namespace tesvora
