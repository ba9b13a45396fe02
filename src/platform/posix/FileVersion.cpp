/*
 * Version resources are not read here; every query answers with no version information.
 */
#include "platform/FileVersion.h"

namespace tesvora::platform {

std::optional<FileVersionInfo> ReadFileVersion(std::u16string_view,
                                               const std::vector<std::u16string>&) {
    return std::nullopt;
}

} // namespace tesvora::platform
