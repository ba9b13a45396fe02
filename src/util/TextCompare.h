// Comparing and folding names and keywords without regard to case, and
// splitting text into lines.
//
// Two folding rules are in use, and every caller names the one it keeps:
//   TCaseFold::Ascii   only a-z and A-Z are letters of two cases; every
//                      other code unit compares exactly. Used for driver
//                      keywords, connection parameters and component names.
//   TCaseFold::Latin1  as Ascii, and also the Latin-1 letters U+00C0..U+00DE
//                      and U+00E0..U+00FE (without the multiplication and
//                      division signs), so a Scandinavian name written in
//                      another case still matches. Used for field, table and
//                      setting names, which the server compares that way.
// Folding goes to upper case; the order of CompareText is the order of the
// upper-cased code units.
#pragma once

#include <cstdint>
#include <vector>

#include "util/Types.h"

namespace tesvora {

enum class TCaseFold : uint8_t { Ascii, Latin1 };

// One code unit in upper case under `rule`.
[[nodiscard]] constexpr Char FoldUpper(Char c, TCaseFold rule) {
    if (c >= u'a' && c <= u'z')
        return static_cast<Char>(c - (u'a' - u'A'));
    if (rule == TCaseFold::Latin1 && c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<Char>(c - 0x20);
    return c;
}

[[nodiscard]] constexpr bool SameText(StringView a, StringView b, TCaseFold rule) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldUpper(a[i], rule) != FoldUpper(b[i], rule))
            return false;
    return true;
}

// Negative, zero or positive as `a` sorts before, with or after `b`.
[[nodiscard]] int CompareText(StringView a, StringView b, TCaseFold rule);
[[nodiscard]] bool StartsWithText(StringView text, StringView prefix, TCaseFold rule);
// True for an empty `part`.
[[nodiscard]] bool ContainsText(StringView text, StringView part, TCaseFold rule);
[[nodiscard]] String UpperText(StringView text, TCaseFold rule);

// The lines of `text`, each ended by CR, LF or CR LF. An ending after the
// last line adds no empty line; empty text has no lines.
[[nodiscard]] std::vector<String> SplitLines(StringView text);

} // namespace tesvora
