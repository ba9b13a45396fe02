// Currency: a signed 64-bit count of ten-thousandths, as the host stores it.
//
// Arithmetic is exact integer arithmetic; overflow raises ERangeError-like
// std::overflow_error so that a corrupted host amount can never wrap silently.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

#include "util/Types.h"

namespace tesvora {

class Currency {
public:
    static constexpr int64_t Scale = 10000;

    constexpr Currency() = default;
    static constexpr Currency FromRaw(int64_t raw) {
        Currency c;
        c.FRaw = raw;
        return c;
    }
    // Whole units and ten-thousandths: FromUnits(12, 3450) is 12.345.
    static Currency FromUnits(int64_t units, int64_t tenThousandths = 0);
    // Parses "-12.345" style text with a full stop (no locale); throws
    // std::invalid_argument on anything else. For tests, data files and JSON.
    static Currency Parse(std::string_view text);

    [[nodiscard]] constexpr int64_t Raw() const { return FRaw; }
    [[nodiscard]] double ToDouble() const { return static_cast<double>(FRaw) / Scale; }

    friend Currency operator+(Currency a, Currency b);
    friend Currency operator-(Currency a, Currency b);
    Currency& operator+=(Currency b) { return *this = *this + b; }
    Currency& operator-=(Currency b) { return *this = *this - b; }
    constexpr Currency operator-() const { return FromRaw(-FRaw); }
    friend constexpr auto operator<=>(Currency a, Currency b) = default;

    // Fixed-point text with `decimals` digits (0..4) after `decimalSeparator`,
    // rounded half away from zero on the decimal digits, minus sign in front,
    // no thousands separators: the "0.00" pattern of the export files.
    [[nodiscard]] String ToFixed(int decimals, Char decimalSeparator) const;

private:
    int64_t FRaw = 0;
};

} // namespace tesvora
