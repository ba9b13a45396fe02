// THotelSetupValueFX: the hotel-specific values of the settings (table
// HotelSetupValue, linked to a setting row and a hotel through
// HotelSetupValueXTab).
//
// Every operation runs on a new query bound to the given state (none: the
// shared read-only default state) and frees it before it returns. Row and
// customer numbers are integers and go into the statements as decimal
// text; values always travel as parameters.
//
// Failure: the database errors of the statements propagate.
// Threads: the thread that uses the state.
#pragma once

#include <cstdint>

#include "query/HotelSetupValueAccess_gen.h"

namespace tesvora {

class THotelSetupValueFX : public TBaseHotelSetupValueFX {
public:
    using TBaseHotelSetupValueFX::TBaseHotelSetupValueFX;

    // The value stored for setting row AHotelSetupNumber: for a customer of
    // 0 or less the row's own KeyValue, otherwise the value linked for that
    // hotel. True when a row was found (the value may still be empty).
    static bool GetValue(TXState* AState, int32_t AHotelSetupNumber, int32_t ACustomerNumber,
                         String& Value);
    // The number of the value row linked to the setting row and hotel; true
    // when there is one.
    static bool GetValueNumber(TXState* AState, int32_t AHotelSetupNumber, int32_t ACustomerNumber,
                               int32_t& ValueNumber);
    // Inserts a value row and answers its PK_ValueNumber.
    static int32_t AppendValue(TXState* AState, StringView AKeyValue);
    // Changes the value of row AValueNumber; true when a row was changed.
    static bool EditValue(TXState* AState, int32_t AValueNumber, StringView AKeyValue);
};

} // namespace tesvora
