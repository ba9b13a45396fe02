/*
 * Static read-only accessors that each map a central-office switch to one hotel setting.
 * HotelNumberLocal combines the booking type with the cached hotel list.
 */
#include "modules/CentralOfficeSMX.h"

#include "modules/HotelSMX.h"
#include "settings/HotelSetupTX.h"

namespace tesvora {

bool TCentralOfficeSMX::BookkeepingPerHotel(int32_t ACustomerNumber) {
    return THotelSetupTX::SettingBool(hsBookkeepingPerHotel, ACustomerNumber);
}

bool TCentralOfficeSMX::CentralBookingRefreshPlansOnActivate(int32_t ACustomerNumber) {
    return THotelSetupTX::SettingBool(hsCentralBookingRefreshPlansOnActivate, ACustomerNumber);
}

bool TCentralOfficeSMX::CentralOfficeSeperateResSeries(int32_t ACustomerNumber) {
    return THotelSetupTX::SettingBool(hsCentralOfficeSeperateResSeries, ACustomerNumber);
}

// The setting is read for all hotels. A stored 7 gives cotMPMS, while -1 or 8 falls outside the
// enumeration and gives cotNone.
TCentralOfficeType TCentralOfficeSMX::CentralBookingType() {
    const int32_t value = THotelSetupTX::SettingInt(hsCentralBookingType, 0);
    if (value < 0 || value >= CentralOfficeTypeCount)
        return cotNone;
    return static_cast<TCentralOfficeType>(value);
}

bool TCentralOfficeSMX::ExportOnDomino(int32_t ACustomerNumber) {
    return THotelSetupTX::SettingBool(hsExportOnDomino, ACustomerNumber);
}

// The first local row wins. Hotels() is ordered by HotelNumber and then CustomerNumber, so with
// two local rows the one with the lower hotel number is returned.
int32_t TCentralOfficeSMX::HotelNumberLocal() {
    if (CentralBookingType() != cotMPMS)
        return 0;
    for (const THotelListRow& row : THotelListSMX::Hotels())
        if (row.LocalHotel)
            return row.HotelNumber.value_or(0);
    return 0;
}

} // namespace tesvora
