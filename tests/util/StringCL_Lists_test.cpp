/*
 * Exercises TString's list helpers: splitting and joining on separators, finding fields and tokens
 * in delimited text, simple tag markup, and turning sets into comma lists. Joined brackets each
 * part so that empty parts show up in expected strings.
 */
#include <gtest/gtest.h>

#include "util/StringCL.h"

namespace tesvora {
namespace {

// {"a", ""} becomes "[a][]", which tells an empty part from a missing one.
std::string Joined(const ShortStringArray& parts) {
    std::string out;
    for (const String& p : parts)
        out += "[" + ToUtf8(p) + "]";
    return out;
}

// The token before the first separator is returned and removed from s together with the separator.
// With no separator, the whole text is returned and s is left empty.
TEST(StringLists, ResolveNextToken) {
    struct Case {
        const char16_t* S;
        const char16_t* Token;
        const char16_t* Rest;
    } cases[] = {{u"ab;cd", u"ab", u"cd"}, {u"abc", u"abc", u""}, {u"", u"", u""},
                 {u";x", u"", u"x"},       {u"a;", u"a", u""},    {u"a;b;c", u"a", u"b;c"}};
    for (const auto& c : cases) {
        String s = c.S;
        EXPECT_EQ(ToUtf8(TString::ResolveNextToken(s, u';')), ToUtf8(c.Token)) << ToUtf8(c.S);
        EXPECT_EQ(ToUtf8(s), ToUtf8(c.Rest)) << ToUtf8(c.S);
    }
}

// Empty input yields no parts, while a lone separator yields two empty ones.
TEST(StringLists, ExplodeKeepsEmptyParts) {
    struct Case {
        const char16_t* In;
        const char* Expected;
    } cases[] = {
        {u"a,,b", "[a][][b]"}, {u"a,", "[a][]"}, {u",", "[][]"}, {u"", ""}, {u"abc", "[abc]"}};
    for (const auto& c : cases)
        EXPECT_EQ(Joined(TString::Explode(c.In, u',')), c.Expected) << ToUtf8(c.In);
}

TEST(StringLists, ImplodeAndArrayToCsv) {
    EXPECT_EQ(ToUtf8(TString::Implode({u"a", u"", u"b"}, u',')), "a,,b");
    EXPECT_EQ(ToUtf8(TString::Implode({u"x"}, u',')), "x");
    EXPECT_EQ(ToUtf8(TString::Implode({}, u',')), "");
    // Explode followed by Implode restores leading, doubled and trailing separators.
    EXPECT_EQ(ToUtf8(TString::Implode(TString::Explode(u",a,,", u','), u',')), ",a,,");

    EXPECT_EQ(ToUtf8(TString::ArrayToCSV(u", ", u"'", u"'", {u"a", u"b"})), "'a', 'b'");
    EXPECT_EQ(ToUtf8(TString::ArrayToCSV(u"", u"<", u">", {u"a", u"b"})), "<a><b>");
    EXPECT_EQ(ToUtf8(TString::ArrayToCSV(u", ", u"", u"", {})), "");
    EXPECT_EQ(ToUtf8(TString::ArrayToCSV(u",", u"", u"", {u""})), "");
}

// Matching ignores case, also æ against Æ. The separator may be several characters, and with a
// blank as separator the field is "b;" rather than "b", so only "b;" gives a non-zero result.
TEST(StringLists, PosCsv) {
    struct Case {
        const char16_t* Sub;
        const char16_t* Str;
        int Expected;
    } cases[] = {
        {u"b", u",a,b,c,", 3},
        {u"B", u"a,b,c", 2},
        {u"a", u"a,b,c", 0},
        {u"a", u",a,b,c,", 1},
        {u"bc", u",a,b,c,", 0},
        {u"", u",a,,b,", 3},
        {u"\u00E6ble", u",\u00C6BLE,", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TString::PosCSV(c.Sub, c.Str, -1, u","), c.Expected) << ToUtf8(c.Sub);
    EXPECT_EQ(TString::PosCSV(u"x", u"", -1, u","), -1);
    EXPECT_EQ(TString::PosCSV(u"b", u"a; b; c", 0, u"; "), 2);
    EXPECT_EQ(TString::PosCSV(u"b", u"a; b; c", 0, u" "), 0);
    EXPECT_EQ(TString::PosCSV(u"b;", u"a; b; c", 0, u" "), 3);
}

// In str, "12" starts at index 3 after "=" and at index 9 after "["; the result is that 0-based
// index, or 0 when nothing matches.
TEST(StringLists, PosToken) {
    const StringView str = u"id=12;x=[12]";
    const std::vector<Variant> eqFirst = {Variant(u"="), Variant(u"[")};
    const std::vector<Variant> bracketFirst = {Variant(u"["), Variant(u"=")};
    const std::vector<Variant> ends = {Variant(u";"), Variant(u"]")};
    EXPECT_EQ(TString::PosToken(u"12", str, 2, 2, bracketFirst, ends, false), 3);
    // With the flag set only the first start token is tried, so "[" alone finds 9 while "=" first,
    // in the next case, finds 3.
    EXPECT_EQ(TString::PosToken(u"12", str, 2, 2, bracketFirst, ends, true), 9);
    EXPECT_EQ(TString::PosToken(u"12", str, 2, 2, eqFirst, ends, true), 3);
    // A start count of 1 keeps only "[", a count of 0 matches nothing, and a count of 5 above the
    // list size still uses both.
    EXPECT_EQ(TString::PosToken(u"12", str, 1, 2, bracketFirst, ends, false), 9);
    EXPECT_EQ(TString::PosToken(u"12", str, 5, 9, bracketFirst, ends, false), 3);
    EXPECT_EQ(TString::PosToken(u"12", str, 0, 2, bracketFirst, ends, false), 0);
    EXPECT_EQ(TString::PosToken(u"13", str, 2, 2, bracketFirst, ends, false), 0);
    // A single value is the only candidate whatever the count; Null is empty text.
    EXPECT_EQ(TString::PosToken(u"12", str, 0, 0, Variant(u"["), Variant::Null(), false), 9);
    EXPECT_EQ(TString::PosToken(u"12", str, 0, 0, Variant(u"="), u";", true), 3);
    // An integer start token acts as its text "1", so "2" is found right after it at index 4.
    EXPECT_EQ(TString::PosToken(u"2", str, 0, 0, Variant(int32_t{1}), Variant::Null(), false), 4);
}

TEST(StringLists, Tags) {
    // TaggedToString trims the name and returns true once the opening tag occurs. Value gets the
    // text up to the next closing tag, or empty text when none follows. The first pair wins, and
    // value is overwritten even when nothing is found.
    EXPECT_EQ(ToUtf8(TString::TagAdd(u" name ", u" Anna ")), "<name>Anna</name>");
    struct Case {
        const char16_t* Tagged;
        bool Found;
        const char16_t* Value;
    } cases[] = {
        {u"<x><name>Anna</name></x>", true, u"Anna"},
        {u"<name>Anna", true, u""},
        {u"<name></name>", true, u""},
        {u"<x>Anna</x>", false, u""},
        {u"</name>x<name>y", true, u""},
        {u"<name>a</name><name>b</name>", true, u"a"},
    };
    for (const auto& c : cases) {
        String value = u"stale";
        EXPECT_EQ(TString::TaggedToString(u" name", c.Tagged, value), c.Found) << ToUtf8(c.Tagged);
        EXPECT_EQ(ToUtf8(value), ToUtf8(c.Value)) << ToUtf8(c.Tagged);
    }
}

TEST(StringLists, SetsAsCsv) {
    using RS = TReservationStatus;
    using RT = TReservationType;
    EXPECT_EQ(ToUtf8(TString::ReservationStatusToCSV({RS::rsNoShow, RS::rsProvisional})), "1,8");
    EXPECT_EQ(ToUtf8(TString::ReservationStatusToCSV({})), "");
    EXPECT_EQ(ToUtf8(TString::ReservationTypeToCSV({RT::rtSingle, RT::rtDayRoom, RT::rtNone})),
              "0,5,8");
    // The second argument is the set's size in bytes and limits the bits read: 0x1FF with one byte
    // drops bit 8, and 0x18000 with two bytes keeps bit 15 but drops bit 16.
    EXPECT_EQ(ToUtf8(TString::SetToCSV(0b1011u, 1)), "0,1,3");
    EXPECT_EQ(ToUtf8(TString::SetToCSV(0x1FFu, 1)), "0,1,2,3,4,5,6,7");
    EXPECT_EQ(ToUtf8(TString::SetToCSV(0x18000u, 2)), "15");
    EXPECT_EQ(ToUtf8(TString::SetToCSV(0x80000001u, 4)), "0,31");
    EXPECT_EQ(ToUtf8(TString::SetToCSV(0u, 4)), "");
    // Three bytes is not an accepted size and throws ERangeError.
    EXPECT_THROW((void)TString::SetToCSV(1u, 3), ERangeError);
    EXPECT_EQ(ToUtf8(TString::SetToCSV(TCompareOptionSet{TCompareOption::coByChar})), "2");
}

TEST(StringLists, SmallHelpers) {
    // An empty left part drops the wildcard as well.
    EXPECT_EQ(ToUtf8(TString::ConcatWithWildcard(u"a", u"b", u"%")), "a%b");
    EXPECT_EQ(ToUtf8(TString::ConcatWithWildcard(u"", u"b", u"%")), "b");
    EXPECT_EQ(TString::StringArrayElementMaxLength({u"a", u"abc", u""}), 3);
    EXPECT_EQ(TString::StringArrayElementMaxLength({}), 0);
    // Only Null takes the default; an empty Variant gives empty text.
    EXPECT_EQ(ToUtf8(TString::VarToStrDef(Variant::Null(), u"none")), "none");
    EXPECT_EQ(ToUtf8(TString::VarToStrDef(Variant(), u"none")), "");
    EXPECT_EQ(ToUtf8(TString::VarToStrDef(Variant(int32_t{12}), u"none")), "12");
    EXPECT_EQ(ToUtf8(TString::VarToStrDef(Variant(u"x"), u"none")), "x");
}

} // namespace
} // namespace tesvora
