#include "export/ExtendedRound.h"

#include <array>
#include <cstdint>

#include "util/Exceptions.h"

namespace tesvora {

namespace {

struct U128 {
    uint64_t Hi = 0, Lo = 0;
};

int CountLeadingZeros(uint64_t x) {
    return x == 0 ? 64 : __builtin_clzll(x);
}

U128 ShiftLeft(U128 x, int n) {
    if (n == 0)
        return x;
    if (n >= 64)
        return {x.Lo << (n - 64), 0};
    return {(x.Hi << n) | (x.Lo >> (64 - n)), x.Lo << n};
}

// 128-bit arithmetic: the compiler's own type where there is one, plain
// 32-bit pieces otherwise (the 32-bit DLL).
template <bool Portable> struct Wide {
    static U128 Multiply(uint64_t a, uint64_t b) {
        const uint64_t aLo = a & 0xFFFFFFFFu, aHi = a >> 32;
        const uint64_t bLo = b & 0xFFFFFFFFu, bHi = b >> 32;
        const uint64_t ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
        const uint64_t middle = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
        return {hh + (lh >> 32) + (hl >> 32) + (middle >> 32), (middle << 32) | (ll & 0xFFFFFFFFu)};
    }
    // n / d and n % d, bit by bit.
    static U128 Divide(U128 n, uint64_t d, uint64_t& remainder) {
        U128 q;
        uint64_t r = 0;
        for (int bit = 127; bit >= 0; --bit) {
            const bool carry = (r >> 63) != 0;
            const uint64_t next = bit >= 64 ? (n.Hi >> (bit - 64)) & 1 : (n.Lo >> bit) & 1;
            r = (r << 1) | next;
            if (carry || r >= d) {
                r -= d;
                if (bit >= 64)
                    q.Hi |= uint64_t{1} << (bit - 64);
                else
                    q.Lo |= uint64_t{1} << bit;
            }
        }
        remainder = r;
        return q;
    }
};

#if defined(__SIZEOF_INT128__)
template <> struct Wide<false> {
    using Native = unsigned __int128;
    static U128 Multiply(uint64_t a, uint64_t b) {
        const Native p = static_cast<Native>(a) * b;
        return {static_cast<uint64_t>(p >> 64), static_cast<uint64_t>(p)};
    }
    static U128 Divide(U128 n, uint64_t d, uint64_t& remainder) {
#if defined(__x86_64__)
        // The processor divides 128 by 64 bits in one instruction when the
        // quotient fits 64 bits: take the high part's own quotient first.
        const uint64_t high = n.Hi / d;
        uint64_t quotient = 0, rest = n.Hi % d;
        __asm__("divq %[d]" : "=a"(quotient), "+d"(rest) : "a"(n.Lo), [d] "rm"(d));
        remainder = rest;
        return {high, quotient};
#else
        const Native value = (static_cast<Native>(n.Hi) << 64) | n.Lo;
        const Native q = value / d;
        remainder = static_cast<uint64_t>(value % d);
        return {static_cast<uint64_t>(q >> 64), static_cast<uint64_t>(q)};
#endif
    }
};
#endif

// A number of the extended format: (-1)^Negative * Mantissa * 2^Exponent,
// Mantissa normalised to bit 63 (or 0 for zero).
struct Extended {
    bool Negative = false;
    uint64_t Mantissa = 0;
    int Exponent = 0;
};

// Rounds magnitude * 2^exponent (plus a sticky remainder below it) to a
// 64-bit significand, to nearest, ties to even.
Extended RoundToSignificand(bool negative, U128 magnitude, int exponent, bool sticky) {
    if (magnitude.Hi == 0 && magnitude.Lo == 0)
        return {};
    const int shift =
        magnitude.Hi != 0 ? CountLeadingZeros(magnitude.Hi) : 64 + CountLeadingZeros(magnitude.Lo);
    magnitude = ShiftLeft(magnitude, shift);
    exponent = exponent - shift + 64;
    uint64_t mantissa = magnitude.Hi;
    const bool guard = (magnitude.Lo >> 63) != 0;
    const bool rest = (magnitude.Lo << 1) != 0 || sticky;
    if (guard && (rest || (mantissa & 1) != 0)) {
        ++mantissa;
        if (mantissa == 0) {
            mantissa = uint64_t{1} << 63;
            ++exponent;
        }
    }
    return {negative, mantissa, exponent};
}

Extended FromInteger(int64_t value) {
    const uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    return RoundToSignificand(value < 0, {0, magnitude}, 0, false);
}

template <bool Portable> Extended Multiply(const Extended& a, const Extended& b) {
    return RoundToSignificand(a.Negative != b.Negative,
                              Wide<Portable>::Multiply(a.Mantissa, b.Mantissa),
                              a.Exponent + b.Exponent, false);
}

template <bool Portable> Extended Divide(const Extended& a, const Extended& b) {
    // Two quotient bits beyond the 65 that a.Mantissa * 2^64 / b.Mantissa
    // gives, so that the guard bit is always in the quotient.
    uint64_t r1 = 0, r2 = 0;
    const U128 q1 = Wide<Portable>::Divide({a.Mantissa, 0}, b.Mantissa, r1);
    const U128 q2 = Wide<Portable>::Divide(ShiftLeft({0, r1}, 2), b.Mantissa, r2);
    U128 q = ShiftLeft(q1, 2);
    q.Lo |= q2.Lo;
    return RoundToSignificand(a.Negative != b.Negative, q, a.Exponent - b.Exponent - 66, r2 != 0);
}

// Round to the nearest integer, ties to even.
int64_t ToInteger(const Extended& x) {
    if (x.Mantissa == 0)
        return 0;
    uint64_t magnitude = 0;
    if (x.Exponent >= 0) {
        if (x.Exponent > 0 || (x.Mantissa >> 63) == 0 || !x.Negative ||
            x.Mantissa != uint64_t{1} << 63)
            throw ERangeError(u"Rounded amount out of range");
        return INT64_MIN;
    }
    const int shift = -x.Exponent;
    if (shift > 64)
        return 0;
    if (shift == 64) {
        magnitude = x.Mantissa > (uint64_t{1} << 63) ? 1 : 0;
    } else {
        magnitude = x.Mantissa >> shift;
        const uint64_t fraction = x.Mantissa & ((uint64_t{1} << shift) - 1);
        const uint64_t half = uint64_t{1} << (shift - 1);
        if (fraction > half || (fraction == half && (magnitude & 1) != 0))
            ++magnitude;
    }
    if (magnitude > static_cast<uint64_t>(INT64_MAX)) {
        if (x.Negative && magnitude == uint64_t{1} << 63)
            return INT64_MIN;
        throw ERangeError(u"Rounded amount out of range");
    }
    const auto value = static_cast<int64_t>(magnitude);
    return x.Negative ? -value : value;
}

// Below 2^53 units every step of the computation is off by far less than
// a hundredth from the exact value (a 64-bit significand keeps at least
// eleven bits below the unit there), so an amount that is not exactly
// halfway between two hundredths goes to the nearest one, and a whole
// hundredth stays as it is. Only the halfway amounts depend on where the
// binary quotient lies (RoundHalfway).
constexpr uint64_t ExactLimit = uint64_t{1} << 53;

// 2^s mod 10000.
constexpr auto PowersOfTwoMod10000 = [] {
    std::array<uint32_t, 128> powers{};
    uint32_t power = 1;
    for (uint32_t& p : powers) {
        p = power;
        power = power * 2 % 10000;
    }
    return powers;
}();

int FloorLog2(uint64_t x) {
    return 63 - CountLeadingZeros(x);
}

// The hundredths that the emulated steps give for m = 100k + 50 units
// (50 <= m < 2^53), that is for k + 1/2 hundredths, worked out from the two
// roundings that decide it:
//
// - q = m / 10000 rounded to a significand Q = m * 2^s / 10000 (s = 63 - Ex,
//   2^Ex <= m / 10000 < 2^(Ex+1)); the exact quotient's fraction is
//   R / 10000 with R = m * 2^s mod 10000, so q lies uq * (up - R/10000) from
//   m / 10000 (uq = 2^(Ex-63), up when R > 5000; R = 5000 cannot occur, as
//   16 divides m * 2^s and 10000 but not 5000).
// - p = q * 100 is k + 1/2 plus D = uq * (up * 10000 - R) / 100. With
//   2^Ep <= k + 1/2 < 2^(Ep+1) the significand's unit there is
//   u = uq * 2^(Ep-Ex), Ep - Ex being 6 or 7, so |D| <= 50 uq < u: p is
//   k + 1/2 when |D| <= u/2 (at equality the even significand wins, and
//   k + 1/2 has trailing zero bits), otherwise its neighbour on D's side.
//   Below 1/2 (k = 0) the units halve, but every candidate there rounds to 0.
// - n = p rounded to an integer: k + 1/2 goes to the even one of k, k + 1;
//   its neighbours go to the side they lie on.
//
// The last two steps give back 100 n exactly below 2^53 units (as above).
uint64_t RoundHalfway(uint64_t m) {
    const uint64_t k = m / 100;
    const int l = FloorLog2(m);
    // m / 10000 >= 2^(l-13), that is m >= 625 * 2^(l-9)?
    const bool upperHalf = l >= 9 ? m >= (uint64_t{625} << (l - 9)) : (m << (9 - l)) >= 625;
    const int ex = upperHalf ? l - 13 : l - 14;
    const int ep = FloorLog2(2 * k + 1) - 1;
    const uint64_t r = m % 10000 * PowersOfTwoMod10000[static_cast<size_t>(63 - ex)] % 10000;
    const bool up = r > 5000;
    const uint64_t distance = up ? 10000 - r : r; // |D| * 100 / uq
    if (distance > uint64_t{50} << (ep - ex))
        return up ? k + 1 : k;
    return k + (k & 1);
}

bool RoundWithoutEmulation(int64_t raw, int64_t& rounded) {
    const uint64_t magnitude =
        raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
    if (magnitude >= ExactLimit)
        return false;
    const uint64_t rest = magnitude % 100;
    const uint64_t nearest =
        rest == 50 ? RoundHalfway(magnitude) * 100 : magnitude - rest + (rest > 50 ? 100 : 0);
    rounded = raw < 0 ? -static_cast<int64_t>(nearest) : static_cast<int64_t>(nearest);
    return true;
}

template <bool Portable> Currency Emulate(Currency value) {
    static const Extended hundred = FromInteger(100);
    static const Extended scale = FromInteger(Currency::Scale);
    static const Extended hundredth = Divide<Portable>(FromInteger(1), hundred);
    const Extended quotient = Divide<Portable>(FromInteger(value.Raw()), scale);
    const int64_t cents = ToInteger(Multiply<Portable>(quotient, hundred));
    const Extended rounded = Multiply<Portable>(FromInteger(cents), hundredth);
    return Currency::FromRaw(ToInteger(Multiply<Portable>(rounded, scale)));
}

template <bool Portable> Currency Round(Currency value) {
    if (int64_t rounded = 0; RoundWithoutEmulation(value.Raw(), rounded))
        return Currency::FromRaw(rounded);
    return Emulate<Portable>(value);
}

} // namespace

Currency RoundToHundredths(Currency value) {
    return Round<false>(value);
}

Currency RoundToHundredthsPortable(Currency value) {
    return Round<true>(value);
}

Currency RoundToHundredthsEmulated(Currency value) {
    return Emulate<false>(value);
}

} // namespace tesvora
