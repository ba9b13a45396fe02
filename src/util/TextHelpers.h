// Small text helpers that the export preparation and the tools share: parts
// of a text, plain replacement, the program's name for its daily files.
//
// Positions count from 1 as in TString; a "character" is one UTF-16 code
// unit. Nothing here keeps state or raises, so every helper may be called
// from any thread.
#pragma once

#include <cstdint>

#include "util/Types.h"

namespace tesvora {

// "C:\Hotel\Front.Office.exe" -> "Front": the file name up to its first full
// stop; empty when the name has no full stop.
[[nodiscard]] String ExeBaseName(StringView path);

// Empty for 0, otherwise the decimal text.
[[nodiscard]] String IntToStrOrEmpty(int64_t value);

// Characters first..last (1-based, inclusive); last is clipped to the end.
[[nodiscard]] String CopyRange(StringView text, int64_t first, int64_t last);
// The last count characters, or the whole text when it is shorter.
[[nodiscard]] String RightChars(StringView text, int64_t count);

// Every occurrence of pattern, scanning left to right; a replacement is never
// scanned again. An empty pattern leaves the text as it is.
[[nodiscard]] String ReplaceAll(StringView pattern, StringView replacement, StringView text);
[[nodiscard]] String DoubleToSingleQuotes(StringView text);
// Every full stop followed by a blank and a carriage return.
[[nodiscard]] String BreakAfterFullStops(StringView text);

} // namespace tesvora
