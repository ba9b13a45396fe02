/*
 * Supplies a default-constructed currency layout; no system setting is read.
 */
#include "platform/CurrencyFormat.h"

namespace tesvora::platform {

CurrencyLayout ReadCurrencyLayout() {
    return CurrencyLayout{};
}

} // namespace tesvora::platform
