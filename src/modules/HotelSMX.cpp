/*
 * Hotel facts come from one of two sources, chosen on every call by the central booking type. A
 * single hotel reads the hotel settings for all hotels, while a multi-property installation reads
 * its rows of hotel-type customers. The hotel and country lists are read on first use into
 * function-local statics and kept until their Reload resets them. References and pointers into the
 * hotel list become invalid at that point. When the unit loads, it installs the hotel list as the
 * settings' shared-hotels provider unless one is already present, and at unload it removes only a
 * provider it installed itself.
 */
#include "modules/HotelSMX.h"

#include <map>
#include <utility>

#include "modules/CentralOfficeSMX.h"
#include "query/CountriesAccess_gen.h"
#include "query/CustomerAccess_gen.h"
#include "query/MailAddressesAccess_gen.h"
#include "settings/HotelSetupContext.h"
#include "settings/HotelSetupKL.h"
#include "settings/HotelSetupTX.h"
#include "settings/SettingValue.h"
#include "util/UnitController.h"

namespace tesvora {

namespace {

// Nothing is cached here, so each fact reads the booking type again through the settings.
bool MultiProperty() {
    return TCentralOfficeSMX::CentralBookingType() == cotMPMS;
}

// --- shared lists ----------------------------------------------------------------

std::optional<std::vector<THotelListRow>>& HotelList() {
    // An empty optional means the list has not been read yet. An empty vector after a read counts
    // as read, so a database without hotel rows is not queried again until Reload.
    static std::optional<std::vector<THotelListRow>> list;
    return list;
}

// The country number maps to the country code. With duplicate numbers, emplace keeps the first row
// read.
std::optional<std::map<int32_t, String>>& CountryList() {
    static std::optional<std::map<int32_t, String>> list;
    return list;
}

// A null HotelNumber leaves the optional empty. Such a row is never equal to any number in Locate
// and reads as 0 in HotelNumberLocal.
THotelListRow CurrentHotel(TBaseCustomerFX& query) {
    const TCustomerAccess& p = query.Properties();
    THotelListRow row;
    if (!query.IsNull(GlobalDatabaseDef().Customer().HotelNumber()))
        row.HotelNumber = p.GetHotelNumber();
    row.CustomerNumber = p.GetCustomerNumber();
    row.LastName = p.GetLASTNAME();
    row.Address = p.GetADDRESS1();
    row.ZipCode = p.GetZipCodeOverwrite();
    row.City = p.GetCityOverWrite();
    row.PhoneNumber = p.GetPHONENUMBER();
    row.CompanyNumber = p.GetCOMPANYNUMBER();
    row.CountryNumber = p.GetCountryNumber();
    row.LocalHotel = p.GetLocalHotel();
    return row;
}

std::vector<THotelListRow> ReadHotels() {
    TBaseCustomerFX query;
    query.Properties().SetCustomerTypeNumber(THotelListSMX::HotelCustomerType);
    // Rows with a negative hotel number are no hotels of this database.
    query.WhereSQL().Add(u"AND ISNULL(HotelNumber, 0) >= 0");
    // The fixed order makes "the first match" in Locate and HotelNumberLocal repeatable from one
    // read to the next.
    query.SetOrderBySQL(u"ORDER BY HotelNumber, CustomerNumber");
    query.Open();
    std::vector<THotelListRow> hotels;
    for (; !query.Eof(); query.Next())
        hotels.push_back(CurrentHotel(query));
    query.Close();
    return hotels;
}

std::map<int32_t, String> ReadCountries() {
    TBaseCountriesFX query;
    query.Open();
    std::map<int32_t, String> countries;
    for (; !query.Eof(); query.Next())
        countries.emplace(query.Properties().GetCountryNumber(),
                          query.Properties().GetCountryCode());
    query.Close();
    return countries;
}

// --- facts -------------------------------------------------------------------------

// A text fact: the setting for all hotels in a single hotel, the column of
// the hotel's row in a multi-property installation.
String TextFact(int32_t hotelNumber, TSetting setting, String THotelListRow::*column) {
    if (!MultiProperty())
        return THotelSetupTX::Setting(setting);
    const THotelListRow* row = THotelListSMX::Locate(hotelNumber);
    return row != nullptr ? row->*column : String();
}

// A capacity: the integer setting for all hotels in a single hotel; in a
// multi-property installation the setting's text for the hotel's customer,
// when that is a number.
bool Capacity(int32_t hotelNumber, TSetting setting, int32_t& value) {
    // A single hotel always succeeds. Otherwise an unknown hotel reads as empty text, and the
    // result is false whenever ReadSettingInt finds no number. Value is left untouched on false.
    if (!MultiProperty()) {
        value = THotelSetupTX::SettingInt(setting);
        return true;
    }
    const THotelListRow* row = THotelListSMX::Locate(hotelNumber);
    const String text =
        row != nullptr ? THotelSetupTX::Setting(setting, row->CustomerNumber) : String();
    const std::optional<int32_t> number = ReadSettingInt(text);
    if (!number)
        return false;
    value = *number;
    return true;
}

// Whether the unit installed the hotel list as the settings' shared hotels.
bool& ProvidesSharedHotels() {
    static bool provides = false;
    return provides;
}

// The settings access walks the hotels that share the database when a read
// breaks on the first value differing from the default; the hotel list is
// where they are known. A provider the host installed first stays.
class TUnitController {
public:
    // A provider the host installed stays in place. The flag records that this unit owns the
    // current provider.
    static void Initialization() {
        if (SharedHotelsProviderInstalled())
            return;
        SetSharedHotelsProvider(&THotelListSMX::CustomerNumbers);
        ProvidesSharedHotels() = true;
    }
    // exchange reads and clears the flag in one step, so a second finalization removes nothing and
    // a host's provider is never removed.
    static void Finalization() {
        if (std::exchange(ProvidesSharedHotels(), false))
            SetSharedHotelsProvider({});
    }
};

// Ties Initialization and Finalization to this unit's registration under the business modules.
const TUnitRegistration Registration{{u"HotelSMX", UnitPlace::BusinessModules,
                                      &TUnitController::Initialization,
                                      &TUnitController::Finalization, std::nullopt, std::nullopt}};

} // namespace

// --- THotelListSMX -------------------------------------------------------------------

const std::vector<THotelListRow>& THotelListSMX::Hotels() {
    // The first call runs the query, and later calls return the same cached vector.
    auto& list = HotelList();
    if (!list)
        list = ReadHotels();
    return *list;
}

// The search is linear in list order and returns the first row with that number. The pointer stays
// valid only until Reload.
const THotelListRow* THotelListSMX::Locate(int32_t AHotelNumber) {
    for (const THotelListRow& row : Hotels())
        if (row.HotelNumber == AHotelNumber)
            return &row;
    return nullptr;
}

// Rows with a null hotel number are included, in list order.
std::vector<int32_t> THotelListSMX::CustomerNumbers() {
    std::vector<int32_t> numbers;
    for (const THotelListRow& row : Hotels())
        numbers.push_back(row.CustomerNumber);
    return numbers;
}

// The next Hotels() queries again, and all earlier references into the list dangle.
void THotelListSMX::Reload() {
    HotelList().reset();
}

// --- TCountryListSMX -----------------------------------------------------------------

String TCountryListSMX::CountryCode(int32_t ACountryNumber) {
    // A number with no country, such as 0 when no country 0 exists, gives empty text.
    auto& list = CountryList();
    if (!list)
        list = ReadCountries();
    const auto found = list->find(ACountryNumber);
    return found != list->end() ? found->second : String();
}

void TCountryListSMX::Reload() {
    CountryList().reset();
}

// --- TMailAddressSMX -----------------------------------------------------------------

String TMailAddressSMX::MailAddress(int32_t ACustomerNumber, TMailAddressType AType) {
    // Returns the address with the lowest MailAddressNumber of this type, or empty text when the
    // customer has none.
    TBaseMailAddressesFX query;
    query.Properties().SetCustomerNumber(ACustomerNumber);
    query.Properties().SetMailType(static_cast<int32_t>(AType));
    query.SetOrderBySQL(u"ORDER BY MailAddressNumber");
    query.Open();
    String address = query.Eof() ? String() : query.Properties().GetMailAddress();
    query.Close();
    return address;
}

// --- THotelSMX ---------------------------------------------------------------------------

String THotelSMX::HotelName(int32_t AHotelNumber, bool ARelaxed) {
    // The relaxed form falls back to all names. For example, an unknown hotel in a group of
    // "North" and "South" gives "North / South".
    String name = TextFact(AHotelNumber, hsHotelName, &THotelListRow::LastName);
    if (ARelaxed && name.empty())
        return HotelNames(u" / ");
    return name;
}

// A single hotel ignores the delimiter. Otherwise the delimiter goes only between names, so one
// hotel gives its name alone.
String THotelSMX::HotelNames(StringView ADelimiter) {
    if (!MultiProperty())
        return THotelSetupTX::Setting(hsHotelName);
    String names;
    bool first = true;
    for (const THotelListRow& row : THotelListSMX::Hotels()) {
        if (!first)
            names += ADelimiter;
        names += row.LastName;
        first = false;
    }
    return names;
}

String THotelSMX::Address(int32_t AHotelNumber) {
    return TextFact(AHotelNumber, hsAddress, &THotelListRow::Address);
}

String THotelSMX::ZipCode(int32_t AHotelNumber) {
    return TextFact(AHotelNumber, hsZipCode, &THotelListRow::ZipCode);
}

String THotelSMX::City(int32_t AHotelNumber) {
    return TextFact(AHotelNumber, hsCityName, &THotelListRow::City);
}

String THotelSMX::PhoneNumber(int32_t AHotelNumber) {
    return TextFact(AHotelNumber, hsTelephone, &THotelListRow::PhoneNumber);
}

String THotelSMX::CVRNumber(int32_t AHotelNumber) {
    return TextFact(AHotelNumber, hsSENo, &THotelListRow::CompanyNumber);
}

// In a multi-property installation this reads the setting for the hotel's customer rather than a
// column of its row. An unknown hotel gives empty text.
String THotelSMX::JournalNumber(int32_t AHotelNumber) {
    if (!MultiProperty())
        return THotelSetupTX::Setting(hsJournalNo);
    const THotelListRow* row = THotelListSMX::Locate(AHotelNumber);
    return row != nullptr ? THotelSetupTX::Setting(hsJournalNo, row->CustomerNumber) : String();
}

// A single hotel always uses the setting. In a multi-property installation the strict form returns
// the customer's address even when it is empty, while the relaxed form falls back to the setting.
String THotelSMX::EmailAddress(int32_t AHotelNumber, bool ARelaxed) {
    if (MultiProperty()) {
        const THotelListRow* row = THotelListSMX::Locate(AHotelNumber);
        String address =
            row != nullptr ? TMailAddressSMX::DefaultMailAddress(row->CustomerNumber) : String();
        if (!ARelaxed || !address.empty())
            return address;
    }
    return THotelSetupTX::Setting(hsEMail);
}

// An unknown hotel in a multi-property installation gives 0.
int32_t THotelSMX::CountryNumber(int32_t AHotelNumber) {
    if (!MultiProperty())
        return THotelSetupTX::SettingInt(hsCountryCode);
    const THotelListRow* row = THotelListSMX::Locate(AHotelNumber);
    return row != nullptr ? row->CountryNumber : 0;
}

String THotelSMX::CountryCode(int32_t AHotelNumber) {
    return TCountryListSMX::CountryCode(CountryNumber(AHotelNumber));
}

bool THotelSMX::GetNumberOfBeds(int32_t AHotelNumber, int32_t& AValue) {
    return Capacity(AHotelNumber, hsNoOfBeds, AValue);
}

bool THotelSMX::GetNumberOfConferenceRooms(int32_t AHotelNumber, int32_t& AValue) {
    return Capacity(AHotelNumber, hsNoOfConferenceRooms, AValue);
}

bool THotelSMX::GetNumberOfConferenceSquareMeters(int32_t AHotelNumber, int32_t& AValue) {
    return Capacity(AHotelNumber, hsNoOfConferenceSquareMeters, AValue);
}

bool THotelSMX::GetNumberOfConferenceParticipants(int32_t AHotelNumber, int32_t& AValue) {
    return Capacity(AHotelNumber, hsNoOfConferenceParticipants, AValue);
}

bool THotelSMX::GetNumberOfStars(int32_t AHotelNumber, int32_t& AValue) {
    return Capacity(AHotelNumber, hsNoOfStars, AValue);
}

// A failed read and a stored 0 both give 0 here. Use GetNumberOfBeds to tell them apart.
int32_t THotelSMX::NumberOfBeds(int32_t AHotelNumber) {
    int32_t beds = 0;
    return GetNumberOfBeds(AHotelNumber, beds) ? beds : 0;
}

// For example, a setting of "5" gives 5, while "-1", empty text or "abc" gives the integer value
// of hsCountryCode.
int32_t THotelSMX::Currency() {
    // The currency setting is stored as text; one that holds no number
    // counts as unset, like -1.
    const int32_t currency = ReadSettingInt(THotelSetupTX::Setting(hsHotelCurrency)).value_or(-1);
    return currency != -1 ? currency : THotelSetupTX::SettingInt(hsCountryCode);
}

} // namespace tesvora
