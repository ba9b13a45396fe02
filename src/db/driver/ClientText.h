// The drivers' rule for keywords, parameter names and connection parameters:
// ASCII letters compare without regard to case, every other code unit
// exactly (TCaseFold::Ascii). Thin forwards, so that every driver states the
// same rule in one place.
#pragma once

#include "util/TextCompare.h"

namespace tesvora::dbdriver {

[[nodiscard]] constexpr bool SameText(StringView a, StringView b) {
    return tesvora::SameText(a, b, TCaseFold::Ascii);
}
[[nodiscard]] inline bool StartsWithText(StringView text, StringView prefix) {
    return tesvora::StartsWithText(text, prefix, TCaseFold::Ascii);
}
[[nodiscard]] inline bool ContainsText(StringView text, StringView part) {
    return tesvora::ContainsText(text, part, TCaseFold::Ascii);
}
[[nodiscard]] inline String UpperText(StringView text) {
    return tesvora::UpperText(text, TCaseFold::Ascii);
}

} // namespace tesvora::dbdriver
