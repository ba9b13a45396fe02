// UTF-8 <-> UTF-16. UTF-8 appears only at POSIX file names, the console and
// JSON run files; invalid input becomes U+FFFD rather than failing.
#pragma once

#include <string>
#include <string_view>

namespace tesvora::platform {

[[nodiscard]] std::string ToUtf8(std::u16string_view text);
[[nodiscard]] std::u16string FromUtf8(std::string_view text);

} // namespace tesvora::platform
