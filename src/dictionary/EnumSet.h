// TSet<E>: a set of members of an enumeration whose values are 0..63, with
// the operations that the query filter state needs (membership, include,
// exclude, union, difference, equality). A value type; copies are cheap.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace tesvora {

template <class E> class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> members) {
        for (E m : members)
            FBits |= Bit(m);
    }

    [[nodiscard]] constexpr bool Contains(E m) const { return (FBits & Bit(m)) != 0; }
    [[nodiscard]] constexpr bool Empty() const { return FBits == 0; }
    constexpr TSet& Include(E m) {
        FBits |= Bit(m);
        return *this;
    }
    constexpr TSet& Exclude(E m) {
        FBits &= ~Bit(m);
        return *this;
    }

    friend constexpr TSet operator+(TSet a, TSet b) { return FromBits(a.FBits | b.FBits); }
    friend constexpr TSet operator-(TSet a, TSet b) { return FromBits(a.FBits & ~b.FBits); }
    friend constexpr TSet operator*(TSet a, TSet b) { return FromBits(a.FBits & b.FBits); }
    friend constexpr bool operator==(TSet a, TSet b) = default;

    // The members as bits (bit n = member with value n), for golden texts.
    [[nodiscard]] constexpr uint64_t Bits() const { return FBits; }

private:
    static constexpr uint64_t Bit(E m) { return uint64_t{1} << static_cast<unsigned>(m); }
    static constexpr TSet FromBits(uint64_t bits) {
        TSet s;
        s.FBits = bits;
        return s;
    }
    uint64_t FBits = 0;
};

} // namespace tesvora
