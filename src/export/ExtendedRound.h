// Rounding of a Currency amount to hundredths exactly as binary floating
// point with a 64-bit significand computes it (the precision of the x87
// unit's extended format, every operation rounded to nearest, ties to even):
//
//   q = v / 10000;  p = q * 100;  n = round-to-integer(p);
//   r = n * 0.01;   result = round-to-integer(r * 10000)
//
// A value halfway between two hundredths therefore goes wherever its binary
// quotient lies: 1.235 -> 1.24 but 1.225 -> 1.22, 0.295 -> 0.29, 2.005 ->
// 2.01. The operations are emulated in integers, so the result does not
// depend on the floating-point unit or its control word (a host may run the
// x87 unit at 53-bit precision).
#pragma once

#include "util/Currency.h"

namespace tesvora {

// Raises ERangeError when the rounded amount does not fit a Currency.
[[nodiscard]] Currency RoundToHundredths(Currency value);

// The same computation on the portable 128-bit arithmetic that 32-bit
// builds use, for tests on builds that have a native 128-bit type.
[[nodiscard]] Currency RoundToHundredthsPortable(Currency value);

// Every step emulated, without the short cuts that RoundToHundredths takes
// below 2^53 units (worked out from the steps), for tests of those.
[[nodiscard]] Currency RoundToHundredthsEmulated(Currency value);

} // namespace tesvora
