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

#include "util/Types.h"
#include "util/Variant.h"

namespace tesvora {

// Negative, 0 or positive as `a` sorts before, with or after `b`.
[[nodiscard]] int CompareValues(const Variant& a, const Variant& b, bool caseInsensitive = false);

// Text order; with `caseInsensitive` the letters are folded first.
[[nodiscard]] int CompareText(StringView a, StringView b, bool caseInsensitive);

// Whether `text` starts with `prefix` (folded when `caseInsensitive`).
[[nodiscard]] bool TextStartsWith(StringView text, StringView prefix, bool caseInsensitive);

} // namespace tesvora
