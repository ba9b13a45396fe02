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

// Case mapping and comparison "by the locale": letters of Latin-1, Latin
// Extended-A, Greek and Cyrillic change case; every other character is kept.
[[nodiscard]] Char UpperChar(Char c);
[[nodiscard]] Char LowerChar(Char c);
[[nodiscard]] String UpperLocale(StringView text);
[[nodiscard]] String LowerLocale(StringView text);
// Negative, 0 or positive. Letters compare without regard to case first; of
// two texts that differ only in case, the lower-case one sorts first.
[[nodiscard]] int CompareLocale(StringView a, StringView b);

// The host's integer reading: leading blanks, an optional sign, decimal
// digits and nothing after them, within the 32-bit range.
[[nodiscard]] bool TryStrToInt(StringView text, int& value);
[[nodiscard]] int StrToIntDef(StringView text, int fallback);
// Only the digits 0 to 9, at least one; for fixed-width pieces of an entry.
[[nodiscard]] bool TryDigits(StringView text, int& value);
[[nodiscard]] String IntToStr(long long value);

} // namespace tesvora::strings
