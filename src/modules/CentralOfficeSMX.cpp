#include "modules/CentralOfficeSMX.h"

#include "db/BaseQuery.h"
#include "settings/HotelSetupTX.h"

namespace tesvora {

namespace {

THotelListProvider& Provider() {
    static THotelListProvider provider;
    return provider;
}

std::vector<TLocalHotelRow> HotelsFromCustomers() {
    TBaseQuery query;
    query.SQL().Assign({u"/*TCentralOfficeSMX.HotelList*/SELECT HotelNumber, LocalHotel",
                        u"FROM Customer WITH (NOLOCK)", u"WHERE CustomerTypeNumber = 7",
                        u"ORDER BY HotelNumber, CustomerNumber"});
    query.Open();
    std::vector<TLocalHotelRow> hotels;
    for (; !query.Eof(); query.Next()) {
        TLocalHotelRow row;
        if (!query.Fields(0).IsNull())
            row.HotelNumber = query.Fields(0).AsInteger();
        row.LocalHotel = !query.Fields(1).IsNull() && query.Fields(1).AsBoolean();
        hotels.push_back(row);
    }
    return hotels;
}

} // namespace

bool TCentralOfficeSMX::BookkeepingPerHotel(int32_t ACustomerNumber) {
    return THotelSetupTX::SettingBool(hsBookkeepingPerHotel, ACustomerNumber);
}

bool TCentralOfficeSMX::CentralBookingRefreshPlansOnActivate(int32_t ACustomerNumber) {
    return THotelSetupTX::SettingBool(hsCentralBookingRefreshPlansOnActivate, ACustomerNumber);
}

bool TCentralOfficeSMX::CentralOfficeSeperateResSeries(int32_t ACustomerNumber) {
    return THotelSetupTX::SettingBool(hsCentralOfficeSeperateResSeries, ACustomerNumber);
}

TCentralOfficeType TCentralOfficeSMX::CentralBookingType() {
    const int32_t value = THotelSetupTX::SettingInt(hsCentralBookingType, 0);
    if (value < 0 || value >= CentralOfficeTypeCount)
        return cotNone;
    return static_cast<TCentralOfficeType>(value);
}

bool TCentralOfficeSMX::ExportOnDomino(int32_t ACustomerNumber) {
    return THotelSetupTX::SettingBool(hsExportOnDomino, ACustomerNumber);
}

int32_t TCentralOfficeSMX::HotelNumberLocal() {
    if (CentralBookingType() != cotMPMS)
        return 0;
    for (const TLocalHotelRow& row : HotelList())
        if (row.LocalHotel)
            return row.HotelNumber.value_or(0);
    return 0;
}

void TCentralOfficeSMX::SetHotelListProvider(THotelListProvider provider) {
    Provider() = std::move(provider);
}

std::vector<TLocalHotelRow> TCentralOfficeSMX::HotelList() {
    const THotelListProvider& provider = Provider();
    return provider ? provider() : HotelsFromCustomers();
}

} // namespace tesvora
