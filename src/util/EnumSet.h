// A set of the members of a small enumeration (Delphi's "set of"), as a bit mask.
//
// Count is the number of members the set may hold (at most 64); the mask is the
// smallest unsigned type that holds them, so a set of up to eight members is one
// byte. Without a Count the set takes ordinals 0..63 in eight bytes. Members
// outside 0..Count-1 are a caller's error: Include and Contains check them with
// ERangeError rather than touch other bits. A value type; copies are cheap.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "util/Exceptions.h"

namespace tesvora {

template <typename E, std::size_t Count = 64> class TEnumSet {
    static_assert(Count > 0 && Count <= 64, "TEnumSet holds at most 64 members");

public:
    using Mask = std::conditional_t<
        (Count <= 8), std::uint8_t,
        std::conditional_t<(Count <= 16), std::uint16_t,
                           std::conditional_t<(Count <= 32), std::uint32_t, std::uint64_t>>>;

    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<E> members) {
        for (E m : members)
            Include(m);
    }

    constexpr TEnumSet& Include(E m) {
        FBits = static_cast<Mask>(FBits | Bit(m));
        return *this;
    }
    constexpr TEnumSet& Exclude(E m) {
        FBits = static_cast<Mask>(FBits & ~Bit(m));
        return *this;
    }
    [[nodiscard]] constexpr bool Contains(E m) const { return (FBits & Bit(m)) != 0; }
    [[nodiscard]] constexpr bool Empty() const { return FBits == 0; }
    [[nodiscard]] constexpr std::size_t Size() const {
        return static_cast<std::size_t>(std::popcount(FBits));
    }
    // The members as bits (bit n = member with value n).
    [[nodiscard]] constexpr Mask Bits() const { return FBits; }

    // Union, difference and intersection.
    friend constexpr TEnumSet operator+(TEnumSet a, TEnumSet b) {
        return FromBits(static_cast<Mask>(a.FBits | b.FBits));
    }
    friend constexpr TEnumSet operator-(TEnumSet a, TEnumSet b) {
        return FromBits(static_cast<Mask>(a.FBits & ~b.FBits));
    }
    friend constexpr TEnumSet operator*(TEnumSet a, TEnumSet b) {
        return FromBits(static_cast<Mask>(a.FBits & b.FBits));
    }
    friend constexpr bool operator==(TEnumSet, TEnumSet) = default;

private:
    static constexpr Mask Bit(E m) {
        const auto index = static_cast<std::size_t>(m);
        if (index >= Count)
            throw ERangeError(u"Set member out of range");
        return static_cast<Mask>(Mask{1} << index);
    }
    static constexpr TEnumSet FromBits(Mask bits) {
        TEnumSet s;
        s.FBits = bits;
        return s;
    }

    Mask FBits = 0;
};

} // namespace tesvora
