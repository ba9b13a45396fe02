/*
 * Checks two TInteger helpers: VarToIntDef, which turns a Variant into a 32-bit int or falls back
 * to a given default, and NegAsZero, which clamps negatives to zero.
 */
#include "util/IntegerCL.h"

#include <gtest/gtest.h>

namespace tesvora {
namespace {

// The default -7 marks each case that cannot convert: null, unassigned, empty or non-numeric text,
// bytes, and an int64 beyond 32 bits. Text is trimmed, 2.6 rounds to 3 and true maps to -1.
TEST(IntegerCLTest, VarToIntDef) {
    const struct {
        const char* Label;
        Variant Value;
        int32_t Expected;
    } cases[] = {
        {"null", Variant::Null(), -7},
        {"unassigned", Variant(), -7},
        {"empty text", Variant(u""), -7},
        {"no number", Variant(u"abc"), -7},
        {"number text", Variant(u"42"), 42},
        {"number text with blanks", Variant(u" 42 "), 42},
        {"negative text", Variant(u"-3"), -3},
        {"too large for 32 bits", Variant(int64_t{1} << 40), -7},
        {"integer", Variant(int32_t{5}), 5},
        {"int64 in range", Variant(int64_t{123456}), 123456},
        {"float rounds", Variant(2.6), 3},
        {"true", Variant(true), -1},
        {"false", Variant(false), 0},
        {"bytes", Variant(TBytes{1, 2}), -7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TInteger::VarToIntDef(c.Value, -7), c.Expected) << c.Label;
}

TEST(IntegerCLTest, NegAsZero) {
    EXPECT_EQ(TInteger::NegAsZero(-5), 0);
    EXPECT_EQ(TInteger::NegAsZero(5), 5);
    EXPECT_EQ(TInteger::NegAsZero(0), 0);
    // INT32_MIN is the one value whose negation does not fit in 32 bits, and it must still give 0.
    EXPECT_EQ(TInteger::NegAsZero(INT32_MIN), 0);
}

} // namespace
} // namespace tesvora
