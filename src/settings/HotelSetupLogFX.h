// THotelSetupLogFX: the change log of the settings (table HotelSetupLog),
// one row per change pointing to its general log entry in LogTesvora, and
// the setup browser's detail of the changes of a setting.
//
// Failure: the database errors of the statements propagate.
// Threads: the thread that uses the state.
#pragma once

#include <cstdint>

#include "query/HotelSetupLogAccess_gen.h"

namespace tesvora {

class THotelSetupLogFX : public TBaseHotelSetupLogFX {
public:
    using TBaseHotelSetupLogFX::TBaseHotelSetupLogFX;

    // Inserts one change row (customer -1 for the value of all hotels) on a
    // new query on AState; nothing for a negative setting row number.
    static void Log(TXState* AState, int32_t AHotelSetupNumber, int32_t ACustomerNumber,
                    int32_t ALogNumber, StringView AKeyValue);
    // Selects every change with its time, user, text and hotel name, the
    // newest first.
    void SelectForHotelSearchLog();
};

} // namespace tesvora
