// Small text helpers shared by the client drivers: ASCII case folding for
// keywords and parameter names, and number formatting.
#pragma once

#include <cstdint>
#include <string>

#include "util/Types.h"

namespace tesvora::dbdriver {

[[nodiscard]] constexpr Char UpperAscii(Char c) {
    return (c >= u'a' && c <= u'z') ? static_cast<Char>(c - u'a' + u'A') : c;
}

// Names and keywords: ASCII letters compare without regard to case, every
// other code unit exactly.
[[nodiscard]] bool SameText(StringView a, StringView b);
[[nodiscard]] bool StartsWithText(StringView text, StringView prefix);
[[nodiscard]] bool ContainsText(StringView text, StringView part);
[[nodiscard]] String UpperText(StringView text);

} // namespace tesvora::dbdriver
