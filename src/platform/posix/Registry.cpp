/*
 * No registry exists here: it reports unavailable, keys as missing, reads as absent and writes as
 * failed.
 */
#include "platform/Registry.h"

namespace tesvora::platform {

bool RegistryAvailable() {
    return false;
}

bool RegistryKeyExists(RegistryRoot, std::u16string_view) {
    return false;
}

std::optional<std::u16string> RegistryReadString(RegistryRoot, std::u16string_view,
                                                 std::u16string_view) {
    return std::nullopt;
}

bool RegistryWriteString(RegistryRoot, std::u16string_view, std::u16string_view,
                         std::u16string_view) {
    return false;
}

} // namespace tesvora::platform
