// THotelSetupMX: resolves setting values, writes them with their change log,
// and owns the setup browser's datasets.
//
// Reading (GetSetting), for a setting s and a customer number c (0 or -1:
// the value for all hotels; 1 or more: one hotel, allowed only for settings
// that may carry a value per hotel):
//   1. the one-slot cache of s when it holds c (no database access);
//   2. for a hotel: its value (HotelSetupValue), else the stored value for
//      all hotels even when empty, else the catalogue default; cached;
//   3. with shoBreakOnFirstDiffDefault and no hotel: the first shared
//      hotel's value that differs from the default (else the last hotel's
//      value, or empty without hotels); not cached;
//   4. otherwise the stored value for all hotels, the default when it is
//      empty or missing; cached.
// The stored values for all hotels come from the shared in-memory copy of
// table HotelSetup (THotelSetupFX::Shared), read once per process; only hotel
// reads that miss the cache go to the database.
//
// Writing (SetSetting) on the caller's state and transaction: the setting's
// row lock first (so that two programs writing one setting take turns and
// each logs the value the other left), the change log (LogTesvora and
// HotelSetupLog, unless SuppressSetupLog), then the value; afterwards the
// cache holds the new value for c as passed (-1 leaves the slot counting as
// empty). Values of settings flagged secret in the catalogue are masked in
// the change log.
//
// Failure: ETesvoraException with the texts of the hotel system (a hotel read
// or write of a setting without per-hotel values; "THotelSetupMX.Log: No
// user is logged in!" for a write without a logged-in user, raised before
// anything is written); database errors propagate and leave the cache
// untouched.
//
// Threads: process-wide and unguarded; main thread only.
#pragma once

#include <cstdint>

#include "query/BaseMX.h"
#include "settings/HotelSetupTL.h"
#include "util/Types.h"

namespace tesvora {

class THotelSetupFX;
class THotelSetupValueXTabFX;
class THotelSetupLogFX;
class TXState;

// When true (a host program's choice), writes leave no change log.
extern bool SuppressSetupLog;

// What the change log shows instead of a secret setting's values.
inline constexpr StringView kMaskedSettingValue = u"********";

class THotelSetupMX : public TBaseMX {
public:
    THotelSetupMX();
    ~THotelSetupMX() override;

    // --- values -----------------------------------------------------------------
    [[nodiscard]] static String GetSetting(TSetting ASetting, int32_t ACustomerNumber,
                                           TSettingOptionSet ASettingOptionSet = {});
    // The value read as a Boolean, an integer or a floating-point number (no
    // kind check): the stored text, else the default converted the same way,
    // else false or 0.
    [[nodiscard]] static bool GetSettingBool(TSetting ASetting, int32_t ACustomerNumber,
                                             TSettingOptionSet ASettingOptionSet = {});
    [[nodiscard]] static int32_t GetSettingInt(TSetting ASetting, int32_t ACustomerNumber);
    [[nodiscard]] static double GetSettingFloat(TSetting ASetting, int32_t ACustomerNumber);
    // Writes the value on AState (which carries the caller's transaction);
    // true when written.
    static bool SetSetting(TXState* AState, TSetting ASetting, StringView AKeyValue,
                           int32_t ACustomerNumber, StringView ALabelName, StringView ATextValue);
    // The change log of one write: a LogTesvora entry with the old and new
    // value and a HotelSetupLog row (customer -1 for the value of all hotels)
    // pointing to it; the entry's LogNumber, or -1 when the log is
    // suppressed.
    static int32_t Log(TXState* AState, int32_t AHotelSetupNumber, int32_t ACustomerNumber,
                       TSetting ASetting, StringView ANewText);

    [[nodiscard]] static TDateTime SystemDate();
    [[nodiscard]] static TDateTime SystemDateTime();
    static void SystemDateReload();
    // Empties every cache slot and reads the shared copy of the table again.
    static void CacheClear();

    // --- setup browser ----------------------------------------------------------
    // Every stored setting with its page caption and per-hotel flag, sorted
    // by caption; scrolling it filters the two details to its row.
    [[nodiscard]] TClientDataSet* GetMasterDataset() override;
    // The hotel values of the master's current setting.
    [[nodiscard]] TClientDataSet* GetDetailDataset() override;
    // The change log of the master's current setting.
    [[nodiscard]] TClientDataSet* HotelSetupLogDataSet();
    // Fills the master with the stored settings whose key, label or text (as
    // chosen) contains AString, case ignored; with ASearchKey also the
    // catalogue's settings without a stored row (numbered 9000 + their
    // number, user group -1).
    void Search(StringView AString, bool ASearchKey, bool ALabelName, bool ATextValue);

    // The browser edits nothing: no validation, nothing to apply.
    void ValidateRowData(TDataSet& DataSet) override;
    [[nodiscard]] bool ValidateData() override { return true; }
    bool ApplyData() override { return false; }
    void DiscardData() override {}
    [[nodiscard]] bool GetModified() override { return false; }

private:
    void MasterAfterScroll();
    void FilterDetail(TClientDataSet& detail);

    THotelSetupFX* FHotelSetup = nullptr;
    THotelSetupValueXTabFX* FHotelSetupHotelDetail = nullptr;
    THotelSetupLogFX* FHotelSetupLogDetail = nullptr;
};

} // namespace tesvora
