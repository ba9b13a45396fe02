/*
 * Checks the two routines that round a Currency amount, stored in ten-thousandths, to hundredths:
 * RoundToHundredths and RoundToHundredthsPortable. Both must match listed amounts, the limits of
 * the 64-bit raw value and RoundToHundredthsEmulated on halfway amounts. Where long double has a
 * 64-bit mantissa on x86, they must also match the same steps done in hardware. The listed cases
 * show that the rule is neither plain half-even nor half-away-from-zero: 1.225 goes down to 1.22,
 * while 1.065 goes up to 1.07.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "export/ExtendedRound.h"
#include "util/Exceptions.h"

namespace tesvora {
namespace {

TEST(ExtendedRound, ListedHalfwayValues) {
    struct Case {
        const char* Amount;
        const char* Expected;
    } cases[] = {{"1.235", "1.24"},
                 {"1.225", "1.22"},
                 {"12.345", "12.34"},
                 {"0.125", "0.12"},
                 {"0.295", "0.29"},
                 {"1.065", "1.07"},
                 {"2.005", "2.01"},
                 {"-19.905", "-19.91"},
                 {"-0.125", "-0.12"},
                 {"1250", "1250"},
                 {"0.0049", "0"},
                 {"-0.0051", "-0.01"},
                 {"0.0001", "0"},
                 {"0", "0"},
                 {"922337203685.4775", "922337203685.48"}};
    for (const auto& c : cases) {
        EXPECT_EQ(RoundToHundredths(Currency::Parse(c.Amount)), Currency::Parse(c.Expected))
            << c.Amount;
        EXPECT_EQ(RoundToHundredthsPortable(Currency::Parse(c.Amount)), Currency::Parse(c.Expected))
            << c.Amount;
    }
}

TEST(ExtendedRound, LimitsOfCurrency) {
    struct Case {
        int64_t Raw, Expected;
    } cases[] = {{INT64_MAX, 9223372036854775800},
                 {INT64_MIN, -9223372036854775800},
                 {INT64_MIN + 10000, -9223372036854765800}};
    // INT64_MAX is 922337203685477.5807, which rounds to .58 and so to raw 9223372036854775800;
    // INT64_MIN ends in .5808 and also rounds to .58, which keeps the result inside the range.
    for (const auto& c : cases) {
        EXPECT_EQ(RoundToHundredths(Currency::FromRaw(c.Raw)).Raw(), c.Expected) << c.Raw;
        EXPECT_EQ(RoundToHundredthsPortable(Currency::FromRaw(c.Raw)).Raw(), c.Expected) << c.Raw;
    }
}

// The halfway amounts below 2^53 units take a way worked out from the steps;
// every one of them must land where the emulated steps do: all of the first
// million, the edges of every power of two of the amount and of its
// hundredths, and random ones up to the limit, with both signs.
TEST(ExtendedRound, HalfwayAmountsAgreeWithTheEmulatedSteps) {
    // A hundredth is 100 raw units, so a raw amount ending in 50 lies exactly halfway between two
    // hundredths; k runs below a million, so every halfway amount under 10,000 is covered.
    std::vector<int64_t> amounts;
    for (int64_t k = 0; k < 1000000; ++k)
        amounts.push_back(100 * k + 50);
    // For each bit from 6 to 52, takes 2^bit and 2^bit·100, drops to a multiple of 100, adds 50
    // and steps ±300 units by hundreds, giving seven halfway amounts per edge; those outside (0,
    // 2^53) are dropped, so bit 6 (edge 64) keeps only 50, 150, 250 and 350.
    for (int bit = 6; bit < 53; ++bit)
        for (int64_t edge : {int64_t{1} << bit, (int64_t{1} << bit) * 100})
            for (int64_t delta = -300; delta <= 300; delta += 100)
                if (const int64_t raw = edge / 100 * 100 + 50 + delta;
                    raw > 0 && raw < (int64_t{1} << 53))
                    amounts.push_back(raw);
    // A fixed seed gives the same random amounts on every run.
    std::mt19937_64 random(20141106);
    for (int i = 0; i < 400000; ++i)
        amounts.push_back(static_cast<int64_t>(random() % ((uint64_t{1} << 53) / 100)) * 100 + 50);
    int mismatches = 0;
    for (const int64_t magnitude : amounts)
        for (const int64_t raw : {magnitude, -magnitude}) {
            const Currency value = Currency::FromRaw(raw);
            const Currency expected = RoundToHundredthsEmulated(value);
            if (RoundToHundredths(value) != expected ||
                RoundToHundredthsPortable(value) != expected) {
                // Only the first nine mismatches are reported in full; the count still takes them
                // all.
                if (++mismatches < 10)
                    ADD_FAILURE() << "raw " << raw << " expected " << expected.Raw() << " got "
                                  << RoundToHundredths(value).Raw();
            }
        }
    EXPECT_EQ(mismatches, 0);
}

#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64
// The x87 extended format computes the same steps independently (Linux runs
// it at full 64-bit precision, rounding to nearest even).
int64_t ReferenceRound(int64_t raw) {
    // volatile makes each step be stored as long double before the next one reads it, so the
    // compiler can neither fold the steps together nor reorder them.
    volatile long double q = static_cast<long double>(raw) / 10000.0L;
    volatile long double p = q * 100.0L;
    volatile long double n = nearbyintl(p);
    // 0.01 has no exact binary form, so r is only close to a whole number of hundredths; the
    // multiply by 10000 and llrintl bring it back to whole units.
    volatile long double r = n * 0.01L;
    volatile long double s = r * 10000.0L;
    return llrintl(s);
}

TEST(ExtendedRound, AgreesWithX87ExtendedOverRandomAmounts) {
    std::mt19937_64 random(20141105);
    // Amounts have 1 to 18 digits; 10^18 stays below INT64_MAX, so limit never overflows.
    std::uniform_int_distribution<int> digits(1, 18);
    int mismatches = 0;
    for (int i = 0; i < 400000; ++i) {
        int64_t limit = 1;
        for (int d = digits(random); d > 0; --d)
            limit *= 10;
        int64_t raw = static_cast<int64_t>(random() % static_cast<uint64_t>(limit));
        // Even iterations test halfway amounts and odd ones test any amount.
        if (i % 2 == 0)
            raw = raw / 100 * 100 + 50; // exactly halfway between two hundredths
        if (random() & 1)
            raw = -raw;
        const int64_t expected = ReferenceRound(raw);
        const Currency value = Currency::FromRaw(raw);
        if (RoundToHundredths(value).Raw() != expected ||
            RoundToHundredthsPortable(value).Raw() != expected) {
            if (++mismatches < 10)
                ADD_FAILURE() << "raw " << raw << " expected " << expected << " got "
                              << RoundToHundredths(value).Raw() << " / "
                              << RoundToHundredthsPortable(value).Raw();
        }
    }
    EXPECT_EQ(mismatches, 0);
}
#endif

} // namespace
} // namespace tesvora
