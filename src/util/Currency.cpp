/*
 * Fixed-point money values held as a signed 64-bit count of ten-thousandths, with overflow-checked
 * construction, parsing, addition, subtraction and text output. Parse splits off the sign, whole
 * digits and fraction digits and builds the value through FromUnits. FromUnits and both binary
 * operators pass their results through Checked, so an overflow throws std::overflow_error instead
 * of wrapping. ToFixed works on the unsigned magnitude and rounds half away from zero.
 */
#include "util/Currency.h"

#include <charconv>
#include <stdexcept>

namespace tesvora {

namespace {
// Returns the value unchanged unless the flag from one of the compiler's checked builtins reports
// overflow, in which case it throws.
int64_t Checked(bool overflow, int64_t value) {
    if (overflow)
        throw std::overflow_error("Currency value out of range");
    return value;
}
} // namespace

Currency Currency::FromUnits(int64_t units, int64_t tenThousandths) {
    int64_t scaled = 0;
    int64_t sum = 0;
    // Both steps are checked, so either overflow throws: FromUnits(12, 3450) multiplies to 120000
    // and adds to 123450.
    bool o1 = __builtin_mul_overflow(units, Scale, &scaled);
    bool o2 = __builtin_add_overflow(scaled, tenThousandths, &sum);
    return FromRaw(Checked(o1 || o2, sum));
}

Currency Currency::Parse(std::string_view text) {
    std::string_view rest = text;
    // The sign is stripped here and applied to the finished value, because FromUnits adds the
    // fraction to the scaled units: "-12.345" must give -(120000 + 3450), not FromUnits(-12,
    // 3450), which is -116550.
    bool negative = false;
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    auto dot = rest.find('.');
    std::string_view whole = rest.substr(0, dot);
    std::string_view frac =
        dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
    auto bad = [&] { return std::invalid_argument("not an amount: " + std::string(text)); };
    // A bare sign or a lone "." has neither part and throws. Five or more fraction digits also
    // throw rather than round. ".5" and "7." are accepted.
    if ((whole.empty() && frac.empty()) || frac.size() > 4)
        throw bad();
    int64_t units = 0;
    if (!whole.empty()) {
        auto [p, ec] = std::from_chars(whole.data(), whole.data() + whole.size(), units);
        if (ec != std::errc{} || p != whole.data() + whole.size())
            throw bad();
    }
    int64_t fraction = 0;
    // Missing fraction digits count as zeros, so "345" becomes 3450 ten-thousandths and an empty
    // fraction becomes 0.
    for (size_t i = 0; i < 4; ++i) {
        char c = i < frac.size() ? frac[i] : '0';
        if (c < '0' || c > '9')
            throw bad();
        fraction = fraction * 10 + (c - '0');
    }
    Currency c = FromUnits(units, fraction);
    return negative ? -c : c;
}

// The overflow flag is taken in its own statement: as an argument beside `r`
// the order of evaluation would let `r` be read before it is written.
Currency operator+(Currency a, Currency b) {
    int64_t r = 0;
    bool overflow = __builtin_add_overflow(a.FRaw, b.FRaw, &r);
    return Currency::FromRaw(Checked(overflow, r));
}

Currency operator-(Currency a, Currency b) {
    int64_t r = 0;
    bool overflow = __builtin_sub_overflow(a.FRaw, b.FRaw, &r);
    return Currency::FromRaw(Checked(overflow, r));
}

String Currency::ToFixed(int decimals, Char decimalSeparator) const {
    if (decimals < 0)
        decimals = 0;
    if (decimals > 4)
        decimals = 4;
    // Work on the magnitude as unsigned so that the most negative value is safe.
    uint64_t magnitude = FRaw < 0 ? 0 - static_cast<uint64_t>(FRaw) : static_cast<uint64_t>(FRaw);
    uint64_t unit = 1;
    // unit is the weight of the dropped digits. With 2 decimals it is 100, so raw 123450 (12.345)
    // gives 1234 remainder 50. Since 50*2 >= 100 it rounds up to 1235, printed as "12.35".
    for (int i = decimals; i < 4; ++i)
        unit *= 10;
    uint64_t rounded = (magnitude / unit) + ((magnitude % unit) * 2 >= unit ? 1 : 0);
    uint64_t divisor = 1;
    for (int i = 0; i < decimals; ++i)
        divisor *= 10;
    std::string whole = std::to_string(rounded / divisor);
    std::string frac = std::to_string(rounded % divisor);
    String out;
    // There is no sign when rounding reaches zero, so raw -40 with 2 decimals prints "0.00" and
    // not "-0.00".
    if (FRaw < 0 && rounded != 0)
        out.push_back(u'-');
    out += Ascii(whole);
    if (decimals > 0) {
        out.push_back(decimalSeparator);
        // Restores the fraction's leading zeros: rounded 1205 with divisor 100 gives frac "5",
        // printed as "05".
        out.append(static_cast<size_t>(decimals) - frac.size(), u'0');
        out += Ascii(frac);
    }
    return out;
}

} // namespace tesvora
