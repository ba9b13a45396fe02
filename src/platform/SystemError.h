// The system's description of an error code (Windows: FormatMessageW of a
// GetLastError code; POSIX: strerror of an errno value).
#pragma once

#include <cstdint>
#include <string>

namespace tesvora::platform {

[[nodiscard]] uint32_t LastSystemError();
[[nodiscard]] std::u16string SystemErrorText(uint32_t code);

} // namespace tesvora::platform
