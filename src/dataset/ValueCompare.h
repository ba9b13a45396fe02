// Ordering of field values, shared by indexes, filters and locate.
//
// Null (and unassigned) sorts before every value and equals only itself.
// Numbers of any kind compare by value (Booleans as 0 and 1); text by UTF-16
// code unit, or with the letters folded to upper case when asked; date-times
// by their day number; bytes lexicographically. Values of unrelated kinds
// (text against a number) compare by their text, so the order is total.
//
// Reads the values in place: no copy, no allocation for the common kinds.
#pragma once

#include <cstdint>
#include <cstring>

#include "util/Types.h"
#include "util/Variant.h"

namespace tesvora {

// Negative, 0 or positive as `a` sorts before, with or after `b`.
[[nodiscard]] int CompareValues(const Variant& a, const Variant& b, bool caseInsensitive = false);

// Text order; with `caseInsensitive` the letters are folded first.
[[nodiscard]] int CompareText(StringView a, StringView b, bool caseInsensitive);

// Whether two texts are the same code units; compares eight bytes at a
// time, for scans that test many texts of one length.
[[nodiscard]] inline bool SameUnits(StringView a, StringView b) {
    if (a.size() != b.size())
        return false;
    size_t i = 0;
    for (; i + 4 <= a.size(); i += 4) {
        uint64_t x, y;
        std::memcpy(&x, a.data() + i, sizeof x);
        std::memcpy(&y, b.data() + i, sizeof y);
        if (x != y)
            return false;
    }
    for (; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Whether `text` starts with `prefix` (folded when `caseInsensitive`).
[[nodiscard]] bool TextStartsWith(StringView text, StringView prefix, bool caseInsensitive);

} // namespace tesvora
