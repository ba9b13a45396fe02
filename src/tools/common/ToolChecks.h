// Checks of the hotel and the user a command line names, before a tool
// writes anything for them: a value stored for a hotel that does not exist,
// or logged under a user that does not exist, would be read by nobody and
// explain nothing.
//
// Failure: Exception saying what was given and what to give instead.
#pragma once

#include <cstdint>
#include <string>

#include "modules/HotelSMX.h"
#include "query/CustomerAccess_gen.h"
#include "query/PersonelAccess_gen.h"
#include "util/Exceptions.h"

namespace tesvora::tools {

// Exception unless the database holds a hotel (a customer of the hotel
// type) with that customer number.
inline void RequireKnownHotel(int32_t customerNumber) {
    TBaseCustomerFX query;
    query.Properties().SetCustomerNumber(customerNumber);
    query.Properties().SetCustomerTypeNumber(THotelListSMX::HotelCustomerType);
    if (query.Count() == 0)
        throw Exception(u"There is no hotel with customer number " +
                        FromUtf8(std::to_string(customerNumber)) +
                        u" in this database (give the customer number of a hotel, or leave "
                        u"--hotel out for all hotels)");
}

// Exception unless the database holds a user with that id number.
inline void RequireKnownUser(int32_t userIdNumber) {
    TBasePersonelFX query;
    query.Properties().SetUserIDNumber(userIdNumber);
    if (query.Count() == 0)
        throw Exception(u"There is no user with id number " +
                        FromUtf8(std::to_string(userIdNumber)) +
                        u" in this database (give --user with the id number of a user of the "
                        u"hotel system)");
}

} // namespace tesvora::tools
