// Facts about a hotel — name, address, e-mail, telephone, company number,
// journal number, country, currency and capacities — by hotel number, for
// single hotels and multi-property installations alike.
//
// Where a fact lives depends on the central-booking type: in a single-hotel
// installation it is a hotel setting for all hotels, and the hotel number
// plays no part; in a multi-property installation (central-booking type
// cotMPMS) every hotel is a customer row of the hotel type, and the fact is
// a column of that row or a setting stored for that row's customer number.
// THotelSMX hides the difference.
//
// The pieces of the customer, country and mail-address modules that the
// facts need live here too:
//   - THotelListSMX: the shared list of hotels (customers of the hotel type,
//     CustomerTypeNumber 7, with a hotel number that is not negative, ordered
//     by hotel number and customer number), read once from table Customer;
//   - TCountryListSMX: the shared list of countries, read once from table
//     Countries;
//   - TMailAddressSMX: a customer's default mail address from table
//     MailAddresses (read on every call).
// The two shared lists are process-wide copies made on first use; Reload
// forgets a list so that the next use reads the table again (after the
// customer or country tables changed, or another database was opened).
//
// Failure: database errors of the queries (EDatabaseError and the client
// errors of db/) and the errors of the settings access reach the caller; a
// shared list that failed to load stays unloaded, so the next use tries
// again.
//
// Threads: process-wide, unguarded state, like the settings access; main
// thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "util/Types.h"

namespace tesvora {

// A hotel of the shared list: the columns of its Customer row that the
// modules use. Text columns that are null read as empty text.
struct THotelListRow {
    std::optional<int32_t> HotelNumber; // none when the column is null
    int32_t CustomerNumber = 0;
    String LastName;      // LASTNAME, the hotel's name
    String Address;       // ADDRESS1
    String ZipCode;       // ZipCodeOverwrite
    String City;          // CityOverWrite
    String PhoneNumber;   // PHONENUMBER
    String CompanyNumber; // COMPANYNUMBER
    int32_t CountryNumber = 0;
    bool LocalHotel = false;
};

class THotelListSMX {
public:
    // The customer type of hotels.
    static constexpr int32_t HotelCustomerType = 7;

    // The list, read from table Customer on first use. The reference stays
    // valid until the next Reload.
    [[nodiscard]] static const std::vector<THotelListRow>& Hotels();
    // The first hotel whose hotel number is AHotelNumber; none when no hotel
    // has that number. The pointer stays valid until the next Reload.
    [[nodiscard]] static const THotelListRow* Locate(int32_t AHotelNumber);
    // The customer numbers of the listed hotels, in list order: the hotels
    // that share the database, as the settings access walks them
    // (SetSharedHotelsProvider(THotelListSMX::CustomerNumbers)).
    [[nodiscard]] static std::vector<int32_t> CustomerNumbers();
    // Forgets the list; the next use reads the table again.
    static void Reload();
};

class TCountryListSMX {
public:
    // CountryCode of the country numbered ACountryNumber; empty text when no
    // country has that number or its code is null.
    [[nodiscard]] static String CountryCode(int32_t ACountryNumber);
    // Forgets the list; the next use reads the table again.
    static void Reload();
};

// Kinds of a customer's mail addresses (column MailAddresses.MailType).
enum class TMailAddressType : uint8_t { maDefaultMail };

class TMailAddressSMX {
public:
    // The address of kind AType for the customer; empty text when the
    // customer has none (the lowest MailAddressNumber when it has several).
    [[nodiscard]] static String MailAddress(int32_t ACustomerNumber, TMailAddressType AType);
    [[nodiscard]] static String DefaultMailAddress(int32_t ACustomerNumber) {
        return MailAddress(ACustomerNumber, TMailAddressType::maDefaultMail);
    }
};

class THotelSMX {
public:
    THotelSMX() = delete;

    // The hotel's name; with ARelaxed an empty name becomes all hotel names
    // joined by " / ".
    [[nodiscard]] static String HotelName(int32_t AHotelNumber, bool ARelaxed);
    // Multi-property: the names of all listed hotels, in list order, joined
    // by ADelimiter; single hotel: the hotel's name.
    [[nodiscard]] static String HotelNames(StringView ADelimiter);

    // Text facts; multi-property: empty text when no hotel has that number.
    [[nodiscard]] static String Address(int32_t AHotelNumber);
    [[nodiscard]] static String ZipCode(int32_t AHotelNumber);
    [[nodiscard]] static String City(int32_t AHotelNumber);
    [[nodiscard]] static String PhoneNumber(int32_t AHotelNumber);
    [[nodiscard]] static String CVRNumber(int32_t AHotelNumber);
    [[nodiscard]] static String JournalNumber(int32_t AHotelNumber);

    // Multi-property: the default mail address of the hotel's customer;
    // the e-mail setting for all hotels in a single hotel, and with ARelaxed
    // when the hotel has no address.
    [[nodiscard]] static String EmailAddress(int32_t AHotelNumber, bool ARelaxed);

    // The hotel's country number (0 when unknown) and that country's code
    // (empty when unknown).
    [[nodiscard]] static int32_t CountryNumber(int32_t AHotelNumber);
    [[nodiscard]] static String CountryCode(int32_t AHotelNumber);

    // Capacities: true and the number in AValue when the hotel's setting
    // holds one (always in a single hotel); false, AValue untouched,
    // otherwise.
    static bool GetNumberOfBeds(int32_t AHotelNumber, int32_t& AValue);
    static bool GetNumberOfConferenceRooms(int32_t AHotelNumber, int32_t& AValue);
    static bool GetNumberOfConferenceSquareMeters(int32_t AHotelNumber, int32_t& AValue);
    static bool GetNumberOfConferenceParticipants(int32_t AHotelNumber, int32_t& AValue);
    static bool GetNumberOfStars(int32_t AHotelNumber, int32_t& AValue);
    // The number of beds, 0 when unknown.
    [[nodiscard]] static int32_t NumberOfBeds(int32_t AHotelNumber);

    // The hotel's currency as a country number: the hotel-currency setting,
    // or the hotel's country setting when that is -1 (or holds no number).
    [[nodiscard]] static int32_t Currency();
};

} // namespace tesvora
