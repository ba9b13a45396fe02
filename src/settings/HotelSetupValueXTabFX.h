// THotelSetupValueXTabFX: the links between a setting row, a hotel and the
// hotel's value row (table HotelSetupValueXTab), and the setup browser's
// detail of the hotel values of a setting.
//
// Failure: the database errors of the statements propagate.
// Threads: the thread that uses the state.
#pragma once

#include <cstdint>

#include "query/HotelSetupValueXTabAccess_gen.h"

namespace tesvora {

class THotelSetupValueXTabFX : public TBaseHotelSetupValueXTabFX {
public:
    using TBaseHotelSetupValueXTabFX::TBaseHotelSetupValueXTabFX;

    // Inserts the link of setting row AHotelSetupNumber and hotel
    // ACustomerNumber to value row AValueNumber, on a new query on AState.
    static void AppendValue(TXState* AState, int32_t AHotelSetupNumber, int32_t ACustomerNumber,
                            int32_t AValueNumber);
    // Selects every hotel value with the hotel's name and the setting row
    // number, ordered by hotel number (the browser filters it per setting).
    void SelectForHotelSearchDetail();
};

} // namespace tesvora
