/*
 * Checks the TString validators with table-driven cases: credit card numbers and their messages,
 * EAN numbers and their normalised form, e-mail addresses, separated number lists, and
 * character-set checks. Each loop makes the same call for every row and streams the input into the
 * failure output, so a broken row names itself. The card tests also pin the card table's size and
 * a few rows, because the row that matches first decides the card name.
 */
#include <gtest/gtest.h>

#include "util/StringCL.h"

namespace tesvora {
namespace {

// Every rejection message starts with this text and the reason follows it directly, so each
// expected message is this constant plus the reason.
constexpr const char* Wrong = "Wrong creditcard number:\r\r";

// One card row holds the input, the expected result of ValidCreditCard and the exact message it
// must leave in its out parameter.
struct CardCase {
    const char16_t* Number;
    bool Valid;
    std::string Message;
};

// Spaces and hyphens are accepted as separators, but a dot counts as an invalid character. A
// number that matches a row's prefix but not that row's length is rejected for its length, and a
// far longer number gets the separate too-long message. Input that is empty or holds only
// separators is valid, with an empty message.
TEST(StringValidate, CreditCards) {
    // Valid numbers are published test numbers or built by hand from the
    // Luhn rule; the names show which table row decided.
    const CardCase cases[] = {
        {u"4571 0000 0000 0001", true, "VISA"}, // the general VISA row comes after VISA/Dankort
        {u"4571 0000 0000 0000", false, std::string(Wrong) + "Bad checksum!"},
        {u"4111-1111-1111-1111", true, "VISA"},
        {u"4222222222222", true, "VISA"},
        {u"41111111111111", false, std::string(Wrong) + "Length is incorrect!"},
        {u"41111111111", false, std::string(Wrong) + "Length is incorrect!"},
        {u"340000000000009", true, "American Express"},
        {u"378282246310005", true, "American Express"},
        {u"3782822463100050", false, std::string(Wrong) + "Length is incorrect!"},
        {u"30569309025904", true, "Diners Club/Carte Blanche"},
        {u"38520000023237", true, "Diners Club/Carte Blanche"},
        {u"5555555555554444", true, "Mastercard"},
        {u"5100000000000008", true, "Mastercard"},
        {u"5019000000000008", true, "Dankort"},
        {u"6011111111111117", true, "Discover"},
        {u"6304000000000000000", true, "Irish laser"},
        {u"6304000000000000", true, "Irish laser"},
        {u"201400000000003", false, std::string(Wrong) + "Length is incorrect!"},
        {u"12-34", false, std::string(Wrong) + "Unknown Card Type!"},
        {u"9111111111111111", false, std::string(Wrong) + "Unknown Card Type!"},
        {u"4111 1111 1111 111a", false, std::string(Wrong) + "Invalid characters in cardnumber!"},
        {u"4111.1111.1111.1111", false, std::string(Wrong) + "Invalid characters in cardnumber!"},
        {u"40000000000000000000000000000", false, std::string(Wrong) + "Length is too long!"},
        {u"", true, ""},
        {u" - - ", true, ""},
    };
    for (const auto& c : cases) {
        // The message is seeded with text so that each row proves the call overwrites it,
        // including the rows that expect an empty message.
        String message = u"stale";
        EXPECT_EQ(TString::ValidCreditCard(c.Number, message), c.Valid) << ToUtf8(c.Number);
        EXPECT_EQ(ToUtf8(message), c.Message) << ToUtf8(c.Number);
    }
}

// Checks the size and three rows by index: the first prefix, a row named VISA at index 16, and the
// last prefix. Inserting or reordering rows changes which row matches first, and that makes this
// test fail.
TEST(StringValidate, CreditCardTableHasThirtyRowsInOrder) {
    const auto& table = TString::CreditCardTable();
    ASSERT_EQ(table.size(), 30u);
    EXPECT_EQ(ToUtf8(String(table[0].Prefix)), "2014");
    EXPECT_EQ(ToUtf8(String(table[16].Name)), "VISA");
    EXPECT_EQ(ToUtf8(String(table[29].Prefix)), "6709");
}

// ValidEANNumber wants exactly the given length: 12 digits fail for length 13 and so does a
// letter. An empty string passes for length 0 but not for -1.
TEST(StringValidate, EanNumbers) {
    EXPECT_TRUE(TString::ValidEANNumber(u"5701234567899", 13));
    EXPECT_FALSE(TString::ValidEANNumber(u"570123456789", 13));
    EXPECT_FALSE(TString::ValidEANNumber(u"570123456789X", 13));
    EXPECT_TRUE(TString::ValidEANNumber(u"", 0));
    EXPECT_FALSE(TString::ValidEANNumber(u"", -1));

    // Force lets ValidateEAN drop an extra leading digit that is not zero. After is the text left
    // in the argument, because ValidateEAN can rewrite it.
    struct Case {
        const char16_t* Value;
        int Length;
        bool Force;
        bool Valid;
        const char16_t* After;
    } cases[] = {
        {u"123", 5, false, false, u"123"},
        {u"5701234567899", 13, false, true, u"5701234567899"},
        {u"570-1234-567899", 13, false, true, u"570-1234-567899"},
        {u"05701234567899", 13, false, true, u"5701234567899"},
        {u"00-5701234567899", 13, false, true, u"5701234567899"},
        {u"15701234567899", 13, false, false, u"15701234567899"},
        {u"15701234567899", 13, true, true, u"5701234567899"},
        {u"10-5701234567899", 13, false, false, u"10-5701234567899"},
    };
    // The value is a copy of the row's text, so After shows whether it was rewritten. A valid
    // number of the right length stays as written, hyphens included. One with extra leading zeros
    // comes back without them and without its hyphens. Each rejected row keeps its text.
    for (const auto& c : cases) {
        String value = c.Value;
        EXPECT_EQ(TString::ValidateEAN(value, c.Length, c.Force), c.Valid) << ToUtf8(c.Value);
        EXPECT_EQ(ToUtf8(value), ToUtf8(c.After)) << ToUtf8(c.Value);
    }
}

// In the local part, dots must sit between characters. Quoted parts may hold spaces and escaped
// quotes but not a raw CR. Latin-1 letters pass there, but a character above Latin-1 fails. The
// domain needs a dot and has no empty labels, no underscore and no non-ASCII letter. Its labels
// may hold hyphens inside but not at either end.
TEST(StringValidate, EmailAddresses) {
    struct Case {
        const char16_t* Address;
        bool Valid;
    } cases[] = {
        {u"anna.berg@hotel.dk", true},
        {u"anna.berg@hoteldk", false},
        {u"anna@hot-el.dk", true},
        {u"anna@hotel-.dk", false},
        {u"anna@ho--tel.dk", true},
        {u"\"anna berg\"@hotel.dk", true},
        {u"\"an\\\"na\"@hotel.dk", true},
        {u"\"anna\r\"@hotel.dk", false},
        {u"\"anna\".berg@hotel.dk", true},
        {u"anna.@hotel.dk", false},
        {u".anna@hotel.dk", false},
        {u"an..na@hotel.dk", false},
        {u"anna@hotel..dk", false},
        {u"anna@hotel.dk.", false},
        {u"anna@.hotel.dk", false},
        {u"anna@-hotel.dk", false},
        {u"anna@hotel_x.dk", false},
        {u"a{b}|c~d'e@hotel.dk", true},
        {u"\u00E6ble@hotel.dk", true},
        {u"\u0100ble@hotel.dk", false},
        {u"anna@h\u00F8tel.dk", false},
        {u"anna berg@hotel.dk", false},
        {u"anna/berg@hotel.dk", false},
        {u"anna", false},
        {u"@hotel.dk", false},
        {u"anna@", false},
        {u"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TString::ValidEmailAddress(c.Address), c.Valid) << ToUtf8(c.Address);
}

// ValidNumberCSV keeps only items that are unsigned or plus-signed integers within the signed
// 32-bit range and joins them again with the separator. Empty items, letters, minus signs,
// trailing spaces and 2147483648 are dropped, while a plus sign and leading zeros are kept as
// written. A list split on the wrong separator becomes one invalid item, giving empty text.
TEST(StringValidate, NumberLists) {
    struct Case {
        const char16_t* Value;
        Char Separator;
        const char16_t* Expected;
    } cases[] = {
        {u"1,,2,x,-3,4", u',', u"1,2,4"},
        {u"", u',', u""},
        {u",,", u',', u""},
        {u"007;0;+5", u';', u"007;0;+5"},
        {u"1,2", u';', u""},
        {u"2147483647", u',', u"2147483647"},
        {u"2147483648,1", u',', u"1"},
        {u"1 ,2", u',', u"2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToUtf8(TString::ValidNumberCSV(c.Value, c.Separator)), ToUtf8(c.Expected))
            << ToUtf8(c.Value);
}

TEST(StringValidate, CharacterChecks) {
    // Spaces, dots and an empty name pass, while each of the nine reserved characters in the loop
    // below is rejected.
    EXPECT_TRUE(TString::ValidFileName(u"Report 2014.txt"));
    EXPECT_TRUE(TString::ValidFileName(u""));
    for (const char16_t* bad :
         {u"a\"b", u"a*b", u"a/b", u"a:b", u"a<b", u"a>b", u"a?b", u"a\\b", u"a|b"})
        EXPECT_FALSE(TString::ValidFileName(bad)) << ToUtf8(bad);

    // The set holds the six lowercase letters plus the digit range added by IncludeRange, so
    // uppercase hex digits are not members.
    const TSysCharSet hex = TSysCharSet(u"abcdef").IncludeRange(u'0', u'9');
    EXPECT_TRUE(TString::ValidateString(u"00ff", hex));
    EXPECT_TRUE(TString::ValidateString(u"", hex));
    EXPECT_FALSE(TString::ValidateString(u"00fg", hex));
    // Code units above 255 are never members, even when their low byte is.
    EXPECT_FALSE(TString::ValidateString(u"\u0161", TSysCharSet().IncludeRange(0, 255)));

    // Only ASCII digits pass, and empty text passes too: a sign, a trailing space or a digit from
    // another script fails.
    EXPECT_TRUE(TString::IsNumeric(u"0123456789"));
    EXPECT_TRUE(TString::IsNumeric(u""));
    EXPECT_FALSE(TString::IsNumeric(u"-1"));
    EXPECT_FALSE(TString::IsNumeric(u"1 "));
    EXPECT_FALSE(TString::IsNumeric(u"\u0661")); // Arabic-Indic digit one

    // Unique compares case-sensitively, so a and A count as different characters; empty text
    // counts as unique.
    EXPECT_TRUE(TString::Unique(u"abcA"));
    EXPECT_TRUE(TString::Unique(u""));
    EXPECT_FALSE(TString::Unique(u"abca"));
}

} // namespace
} // namespace tesvora
