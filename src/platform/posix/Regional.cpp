/*
 * Gives default regional settings; nothing is read from the system.
 */
#include "platform/Regional.h"

namespace tesvora::platform {

RegionalSettings ReadRegionalSettings() {
    return {};
}

} // namespace tesvora::platform
