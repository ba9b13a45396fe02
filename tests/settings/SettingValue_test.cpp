// Stored setting texts to typed values and back.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "settings/SettingValue.h"
#include "util/DateTime.h"
#include "util/FormatSettings.h"

namespace tesvora {
namespace {

// Only the decimal and time separators vary between tests. Date separator '-' and the two formats
// are fixed, so 5 November 2014 08:09:10 comes out as "05-11-2014 08:09:10".
TFormatSettings Locale(Char decimal, Char time = u':') {
    TFormatSettings s;
    s.DecimalSeparator = decimal;
    s.TimeSeparator = time;
    s.DateSeparator = u'-';
    s.ShortDateFormat = u"dd/mm/yyyy";
    s.LongTimeFormat = u"hh:nn:ss";
    return s;
}

// Turns a result into text so that one table of expected strings covers both values and absence,
// with "none" for nullopt.
std::string Show(const std::optional<bool>& v) {
    return v ? (*v ? "true" : "false") : "none";
}
std::string Show(const std::optional<int32_t>& v) {
    return v ? std::to_string(*v) : "none";
}

// The table shows that any integer reads as a boolean, with nonzero as true ("-3"). Names match in
// any case. A leading blank is accepted but a trailing one is not, and "yes" or "1.0" give none.
TEST(SettingValue, Booleans) {
    const struct {
        const char16_t* Text;
        const char* Expected;
    } cases[] = {
        {u"1", "true"},      {u"0", "false"},  {u"-3", "true"},  {u"True", "true"},
        {u"FALSE", "false"}, {u"yes", "none"}, {u"", "none"},    {u" 1", "true"},
        {u"1 ", "none"},     {u"00", "false"}, {u"1.0", "none"},
    };
    // The case's text goes into the failure message in UTF-8, so a failing row names itself.
    for (const auto& c : cases)
        EXPECT_EQ(Show(ReadSettingBool(c.Text)), c.Expected) << ToUtf8(c.Text);
}

// The accepted range is exactly that of int32: 2147483647 and -2147483648 read, and 2147483648
// gives none. Only one sign is allowed, with no exponent, hex or trailing blank.
TEST(SettingValue, Integers) {
    const struct {
        const char16_t* Text;
        const char* Expected;
    } cases[] = {
        {u"42", "42"},
        {u"-7", "-7"},
        {u"+5", "5"},
        {u"  12", "12"},
        {u"12 ", "none"},
        {u"", "none"},
        {u"+", "none"},
        {u"++5", "none"},
        {u"2147483647", "2147483647"},
        {u"2147483648", "none"},
        {u"-2147483648", "-2147483648"},
        {u"1e3", "none"},
        {u"0x10", "none"},
        {u"\u0661", "none"}, // an Arabic-Indic digit is no decimal digit here
    };
    for (const auto& c : cases)
        EXPECT_EQ(Show(ReadSettingInt(c.Text)), c.Expected) << ToUtf8(c.Text);
}

// Floats are read and written with the decimal separator of the scoped settings, and the other
// separator is refused.
TEST(SettingValue, FloatsFollowTheLocaleSeparator) {
    {
        // The inner block ends the comma scope before the point scope starts, so the two never
        // overlap.
        TScopedFormatSettings comma(Locale(u','));
        EXPECT_EQ(ReadSettingFloat(u"25,00"), 25.0);
        // Unlike integers, floats accept blanks on both sides.
        EXPECT_EQ(ReadSettingFloat(u" -0,5 "), -0.5);
        EXPECT_EQ(ReadSettingFloat(u"25.00"), std::nullopt);
        EXPECT_EQ(SettingFloatText(12.5), u"12,5");
    }
    TScopedFormatSettings point(Locale(u'.'));
    EXPECT_EQ(ReadSettingFloat(u"25.00"), 25.0);
    EXPECT_EQ(ReadSettingFloat(u"25,00"), std::nullopt);
    // An exponent is accepted here although integers refuse "1e3".
    EXPECT_EQ(ReadSettingFloat(u"1e3"), 1000.0);
    EXPECT_EQ(ReadSettingFloat(u""), std::nullopt);
    EXPECT_EQ(ReadSettingFloat(u"abc"), std::nullopt);
    EXPECT_EQ(SettingFloatText(12.5), u"12.5");
    // The text is the shortest that reads back as the same double, so 0.1 gives "0.1" and not a
    // long expansion.
    EXPECT_EQ(SettingFloatText(0.1), u"0.1");
    EXPECT_EQ(SettingFloatText(-3), u"-3");
    // The shortest text still reads back as the same number.
    for (double v : {0.1 + 0.2, 1.0 / 3.0, 123456789.125, 1e-7})
        EXPECT_EQ(ReadSettingFloat(SettingFloatText(v)), v) << v;
}

// The locale's time separator is '.', and both it and ':' are read.
TEST(SettingValue, Times) {
    TScopedFormatSettings dot(Locale(u'.', u'.'));
    EXPECT_EQ(ReadSettingTime(u"07:05"), EncodeTime(7, 5, 0, 0));
    EXPECT_EQ(ReadSettingTime(u"7.05"), EncodeTime(7, 5, 0, 0));
    EXPECT_EQ(ReadSettingTime(u"23:59:30"), EncodeTime(23, 59, 30, 0));
    // Hours must be 0 to 23 and minutes 0 to 59. A single part, four parts or three-digit hours
    // give none.
    for (const char16_t* bad : {u"24:00", u"12:60", u"12", u"", u"ab:cd", u"1:2:3:4", u"123:00"})
        EXPECT_EQ(ReadSettingTime(bad), std::nullopt) << ToUtf8(bad);
    // Stored with a colon whatever the locale's separator.
    EXPECT_EQ(SettingTimeText(EncodeTime(7, 5, 59, 0)), u"07:05");
}

TEST(SettingValue, DateTexts) {
    TScopedFormatSettings locale(Locale(u'.'));
    // A date plus a time of day gives one moment, used by both writers below.
    const TDateTime moment = EncodeDate(2014, 11, 5) + EncodeTime(8, 9, 10, 0);
    // This form ignores the locale: year, month, day with no separators.
    EXPECT_EQ(SettingDateTimeYYYYMMDDText(moment), u"20141105");
    // This form uses the locale's date separator '-' and long time format.
    EXPECT_EQ(SettingDateTimeText(moment), u"05-11-2014 08:09:10");
    EXPECT_EQ(SettingBoolText(true), u"1");
    EXPECT_EQ(SettingBoolText(false), u"0");
    EXPECT_EQ(SettingIntText(-12), u"-12");
}

} // namespace
} // namespace tesvora
