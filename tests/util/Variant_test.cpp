/*
 * Tests Variant's kinds and conversions, equality across numeric kinds, locale-dependent decimals,
 * and the NullToZero and NullToEmpty helpers.
 */
#include <gtest/gtest.h>

#include "util/Exceptions.h"
#include "util/FormatSettings.h"
#include "util/Variant.h"

namespace tesvora {
namespace {

// AsInteger trims surrounding spaces. It throws EConvertError for non-numeric text, for Null, and
// for a 64-bit value outside the 32-bit range. Null converts to empty text, and "TRUE" converts to
// true.
TEST(Variant, KindsAndConversions) {
    EXPECT_TRUE(Variant().IsEmpty());
    EXPECT_TRUE(Variant::Null().IsNull());
    EXPECT_EQ(Variant(int32_t{42}).AsString(), u"42");
    EXPECT_EQ(Variant(String(u" 17 ")).AsInteger(), 17);
    EXPECT_EQ(Variant(Currency::Parse("12.5")).AsString(), u"12.5");
    EXPECT_EQ(Variant(String(u"TRUE")).AsBoolean(), true);
    EXPECT_EQ(Variant::Null().AsString(), u"");
    EXPECT_THROW((void)Variant(String(u"x1")).AsInteger(), EConvertError);
    EXPECT_THROW((void)Variant::Null().AsInteger(), EConvertError);
    EXPECT_THROW((void)Variant(int64_t{1} << 40).AsInteger(), EConvertError);
}

// The scoped settings change the decimal separator for both formatting and parsing while the scope
// lives.
TEST(Variant, LocaleDecimalSeparator) {
    TFormatSettings s;
    s.DecimalSeparator = u',';
    TScopedFormatSettings scope(s);
    EXPECT_EQ(Variant(2.5).AsString(), u"2,5");
    EXPECT_EQ(Variant(String(u"2,5")).AsFloat(), 2.5);
}

// Numbers compare by value across the integer, float and currency kinds. Text "1" does not equal
// the integer 1, and Null equals another Null but not zero.
TEST(Variant, EqualityAcrossNumericKindsAndNull) {
    EXPECT_EQ(Variant(int32_t{1}), Variant(1.0));
    EXPECT_EQ(Variant(int64_t{3}), Variant(Currency::FromUnits(3)));
    EXPECT_FALSE(Variant::Null() == Variant(int32_t{0}));
    EXPECT_EQ(Variant::Null(), Variant::Null());
    EXPECT_FALSE(Variant(String(u"1")) == Variant(int32_t{1}));
}

// NullToZero replaces only Null, with an Integer 0, and leaves text and Empty unchanged; its
// numeric overloads return their input. NullToEmpty gives empty text for both Null and Empty.
TEST(Variant, NullToZeroAndNullToEmpty) {
    EXPECT_EQ(NullToZero(Variant::Null()), Variant(int32_t{0}));
    EXPECT_EQ(NullToZero(Variant::Null()).Type(), TVarType::Integer);
    EXPECT_EQ(NullToZero(Variant(u"x")), Variant(u"x"));
    EXPECT_TRUE(NullToZero(Variant()).IsEmpty());
    EXPECT_EQ(NullToZero(int64_t{7}), 7);
    EXPECT_EQ(NullToZero(2.5), 2.5);
    EXPECT_EQ(NullToEmpty(Variant::Null()), u"");
    EXPECT_EQ(NullToEmpty(Variant()), u"");
    EXPECT_EQ(NullToEmpty(Variant(int32_t{42})), u"42");
}

} // namespace
} // namespace tesvora
