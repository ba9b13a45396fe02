#include "platform/SystemError.h"

#include <cerrno>
#include <cstring>

#include "platform/Utf8.h"

namespace tesvora::platform {

uint32_t LastSystemError() {
    return static_cast<uint32_t>(errno);
}

std::u16string SystemErrorText(uint32_t code) {
    char buffer[256] = {};
    // The GNU strerror_r may answer a static text instead of filling buffer.
    const char* text = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
    return FromUtf8(text != nullptr ? text : buffer);
}

} // namespace tesvora::platform
