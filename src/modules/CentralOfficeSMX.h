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
// Failure: the errors of the settings access and of the hotel-list query
// reach the caller.
//
// Thread use: the main thread only (the settings cache is unguarded).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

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

// One hotel of the shared hotel list: a customer of the hotel type.
struct TLocalHotelRow {
    std::optional<int32_t> HotelNumber; // none when the column is null
    bool LocalHotel = false;
};

// The hotels that share the database, in the customer module's order.
using THotelListProvider = std::function<std::vector<TLocalHotelRow>()>;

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
    // the first hotel of the shared hotel list marked local, 0 when there is
    // none or its number is null.
    [[nodiscard]] static int32_t HotelNumberLocal();

    // The shared hotel list: by default the customers of the hotel type
    // (CustomerTypeNumber 7) in hotel-number order, read on the default
    // state. A module that keeps the list installs its own provider; none
    // restores the default.
    static void SetHotelListProvider(THotelListProvider provider);
    [[nodiscard]] static std::vector<TLocalHotelRow> HotelList();
};

} // namespace tesvora
