// TCentralOfficeSMX: the central-office switches of a hotel group, read from
// the hotel settings (settings/HotelSetupTX.h, no read options): whether
// bookkeeping and reservation series are kept per hotel, how the central
// booking is connected, and which hotel is the local one of a multi-property
// (MPMS) installation.
//
// The customer number of a switch is passed to the settings access as it
// stands: 0 (or -1) reads the value for all hotels; none of these settings
// has values per hotel, so the settings access refuses a hotel's number
// (ETesvoraException "THotelSetupMX.GetSetting: Setting is called per hotel,
// ...").
//
// Failure: the errors of the settings access and of the hotel list reach
// the caller.
//
// Thread use: the main thread only (the settings cache is unguarded).
#pragma once

#include <cstdint>

#include "util/Types.h"

namespace tesvora {

enum TCentralOfficeType : uint8_t {
    cotNone,
    cotChainQuery,
    cotChainDirect,
    cotCentralNoLink,
    cotCentralDirect,
    cotInternetCentral,
    cotInternetDirect,
    cotMPMS,
};
inline constexpr int CentralOfficeTypeCount = 8;

class TCentralOfficeSMX {
public:
    TCentralOfficeSMX() = delete;

    [[nodiscard]] static bool BookkeepingPerHotel(int32_t ACustomerNumber);
    [[nodiscard]] static bool CentralBookingRefreshPlansOnActivate(int32_t ACustomerNumber);
    [[nodiscard]] static bool CentralOfficeSeperateResSeries(int32_t ACustomerNumber);
    // hsCentralBookingType for all hotels; a number outside the members
    // reads as cotNone.
    [[nodiscard]] static TCentralOfficeType CentralBookingType();
    [[nodiscard]] static bool ExportOnDomino(int32_t ACustomerNumber);
    // 0 unless the central booking type is cotMPMS; then the hotel number of
    // the first hotel of the shared hotel list (THotelListSMX) marked local,
    // 0 when there is none or its number is null.
    [[nodiscard]] static int32_t HotelNumberLocal();
};

} // namespace tesvora
