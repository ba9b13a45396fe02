// Queries of the hotel setup.
//
// For now the class carries the catalogue look-ups by name that the setup browser uses;
// the queries on table HotelSetup join it with the settings access.
#pragma once

#include "settings/HotelSetupTL.h"
#include "util/Types.h"

namespace tesvora {

class THotelSetupFX {
public:
    // Both look-ups take a search key as the setup browser shows it and resolve the member
    // named "hs" + ASearchkey (case ignored) - by name, not by the stored key: a member
    // whose explicit key differs from its name (hsCashierDisabled, stored as
    // "CashierDisabling") is not found under that key.

    // The member's setup page; tpnNotShown when no member has that name.
    [[nodiscard]] static TTabPageName GetPageName(StringView ASearchkey);
    // Whether the member may carry a value per hotel; false when no member has that name.
    [[nodiscard]] static bool GetPerHotel(StringView ASearchkey);
};

} // namespace tesvora
