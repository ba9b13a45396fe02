// THotelSetup_DefaultValuesFX: the published copy of the catalogue's
// defaults (table HotelSetup_DefaultValues), which tools outside this
// program read to know every setting and its default.
//
// Failure: StoreDefaultValues rolls its transaction back and raises the
// error. Threads: main thread (it reads the catalogue).
#pragma once

#include "query/HotelSetup_DefaultValuesAccess_gen.h"

namespace tesvora {

class THotelSetup_DefaultValuesFX : public TBaseHotelSetup_DefaultValuesFX {
public:
    // Named "HotelSetup_DefaultValues".
    explicit THotelSetup_DefaultValuesFX(TXState* state = nullptr);

    // Makes the table hold one row per member of the catalogue (the
    // placeholder first member left out): its ordinal, its name without the
    // two-letter prefix and its default. The table is rewritten, in one
    // transaction on the state "StoreHotelSetup_DefaultValues", only when
    // its rows differ from that.
    static void StoreDefaultValues();
};

} // namespace tesvora
