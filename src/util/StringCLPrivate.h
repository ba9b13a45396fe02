// Helpers shared by the TString implementation files; not part of the
// framework's interface.
#pragma once

#include "util/Types.h"

namespace tesvora::strings {

// Upper-cases the letters a to z only; every other character is kept.
[[nodiscard]] String UpperAZ(StringView text);
// Removes leading and trailing characters with codes up to 32 (blanks and
// control characters), like the host's Trim.
[[nodiscard]] String TrimControl(StringView text);

} // namespace tesvora::strings
