#include "export/ExtendedRound.h"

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
// binary quotient lies and need the emulation.
constexpr uint64_t ExactLimit = uint64_t{1} << 53;

bool RoundWithoutEmulation(int64_t raw, int64_t& rounded) {
    const uint64_t magnitude =
        raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
    if (magnitude >= ExactLimit)
        return false;
    const uint64_t rest = magnitude % 100;
    if (rest == 50)
        return false;
    const auto nearest = static_cast<int64_t>(magnitude - rest + (rest > 50 ? 100 : 0));
    rounded = raw < 0 ? -nearest : nearest;
    return true;
}

template <bool Portable> Currency Round(Currency value) {
    if (int64_t rounded = 0; RoundWithoutEmulation(value.Raw(), rounded))
        return Currency::FromRaw(rounded);
    static const Extended hundred = FromInteger(100);
    static const Extended scale = FromInteger(Currency::Scale);
    static const Extended hundredth = Divide<Portable>(FromInteger(1), hundred);
    const Extended quotient = Divide<Portable>(FromInteger(value.Raw()), scale);
    const int64_t cents = ToInteger(Multiply<Portable>(quotient, hundred));
    const Extended rounded = Multiply<Portable>(FromInteger(cents), hundredth);
    return Currency::FromRaw(ToInteger(Multiply<Portable>(rounded, scale)));
}

} // namespace

Currency RoundToHundredths(Currency value) {
    return Round<false>(value);
}

Currency RoundToHundredthsPortable(Currency value) {
    return Round<true>(value);
}

} // namespace tesvora
