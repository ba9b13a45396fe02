// TString: the framework's stateless text operations.
//
// Every operation is a class-level function; there is no instance. Texts are
// UTF-16 (String), a "character" is one UTF-16 code unit and positions count
// from 1 where an operation returns one (0: not found). Operations that
// depend on the regional settings read FormatSettings() at the moment of the
// call; none of them changes the shared settings.
//
// Failure: only the Base64 operations raise (EMimeError), and SetToCSV for a
// set width it cannot read. Parsing operations answer an empty text, 0, -1 or
// the caller's default for input they cannot read; validations answer false.
//
// Thread use: no state of its own, except the random generator that the
// random operations share; it is guarded, so every operation may be called
// from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "util/BaseCL.h"
#include "util/Currency.h"
#include "util/EnumSet.h"
#include "util/Exceptions.h"
#include "util/Types.h"
#include "util/Variant.h"

namespace tesvora {

// A Base64 text that cannot be decoded, or an encoding that failed.
class EMimeError : public Exception {
public:
    using Exception::Exception;
};

// A set of 8-bit character codes. A code unit above 255 is never a member.
class TSysCharSet {
public:
    constexpr TSysCharSet() = default;
    // The characters of `members`, e.g. TSysCharSet(u"0123456789,").
    constexpr explicit TSysCharSet(StringView members) { Include(members); }

    constexpr TSysCharSet& Include(Char c) {
        if (c < 256)
            FBits[c / 64] |= uint64_t{1} << (c % 64);
        return *this;
    }
    constexpr TSysCharSet& Include(StringView members) {
        for (Char c : members)
            Include(c);
        return *this;
    }
    // Every code from `first` to `last` inclusive.
    constexpr TSysCharSet& IncludeRange(Char first, Char last) {
        for (unsigned c = first; c <= last && c < 256; ++c)
            Include(static_cast<Char>(c));
        return *this;
    }
    [[nodiscard]] constexpr bool Contains(Char c) const {
        return c < 256 && (FBits[c / 64] >> (c % 64) & 1) != 0;
    }

private:
    std::array<uint64_t, 4> FBits{};
};

// The sets below hold ordinals 0 to 31 in 32 bits, the way the host stores
// them.
template <typename E> using TEnumSet32 = TEnumSet<E, 32>;

enum class TSmokerStatus : uint8_t { ssNotSmoker, ssSmoker, ssUnknown };

enum class TReservationStatus : uint8_t {
    rsConfirmed,
    rsProvisional,
    rsGuaranteed,
    rsWaitinglist,
    rsTentative,
    rsInhouse,
    rsOutOfHouse,
    rsCancelled,
    rsNoShow
};
using TReservationStatusSet = TEnumSet32<TReservationStatus>;

enum class TReservationType : uint8_t {
    rtSingle,
    rtGroup,
    rtWalkIn,
    rtConference,
    rtMeeting,
    rtDayRoom,
    rtOther1,
    rtOther2,
    rtNone
};
using TReservationTypeSet = TEnumSet32<TReservationType>;

enum class TCompareOption : uint8_t { coCaseInsensitive, coRemoveInvalidChars, coByChar };
using TCompareOptionSet = TEnumSet32<TCompareOption>;

// One row of the card table that ValidCreditCard decides by.
struct TCreditCardRecord {
    StringView Prefix;
    StringView Name;
};

// A list of texts of any length (the name is the host's).
using ShortStringArray = std::vector<String>;

// Input of the Base64 encoder.
using TMimeBytes = TBytes;
using PMimeBytes = const uint8_t*;

// The start or end texts of PosToken: either a list of values, of which the
// first Count are candidates, or one value that is the only candidate (Null
// is empty text; the count is then ignored).
class TTokenCandidates {
public:
    TTokenCandidates(Variant single) : FValues{std::move(single)}, FIsList(false) {}
    TTokenCandidates(const char16_t* single) : TTokenCandidates(Variant(single)) {}
    TTokenCandidates(std::vector<Variant> list) : FValues(std::move(list)), FIsList(true) {}

    // The candidate texts, at most `count` of a list.
    [[nodiscard]] std::vector<String> Texts(int count) const;

private:
    std::vector<Variant> FValues;
    bool FIsList;
};

class TString : public TBaseCL {
public:
    // --- Names and numbers ------------------------------------------------

    // Formats a person's name after AFormat, in which each of the letters F,
    // L and M (any case) stands for the first, last and middle name and every
    // other character is literal (copied upper-cased). Up to three letters
    // are used; a name that is empty drops out together with the text in
    // front of it. Without a usable format the names are joined by blanks.
    // The result is trimmed of blanks and control characters.
    [[nodiscard]] static String FormatFullName(StringView AFormat, StringView AFirstName,
                                               StringView ALastName, StringView AMiddleName);
    // Lower-cased by the locale, then the first letter and every letter after
    // a blank upper-cased (a to z only).
    [[nodiscard]] static String UpcaseFirstChar(StringView AString);
    // Zero-filled on the left to ADigits characters; the sign stays inside
    // the zeros (-5 with 3 digits is "0-5").
    [[nodiscard]] static String FormatNumber(int ANumber, int ADigits);
    [[nodiscard]] static String FormatReferenceNumber(int ANumber); // 6 digits
    [[nodiscard]] static String FormatGuestNumber(int ANumber);     // 3 digits
    // Reference number, then AChar and the guest number when there is one,
    // else four blanks when AFullLength.
    [[nodiscard]] static String FormatCompleteNumber(int AReferenceNumber, int AGuestNumber,
                                                     bool AFullLength, Char AChar);
    // At least NumDigit digits, zero-filled, the minus sign in front.
    [[nodiscard]] static String LeadingZeros(int NumDigit, int Value);
    // AChar in front up to ALength, or AStr cut to its first ALength.
    [[nodiscard]] static String LeftPadStr(StringView AStr, Char AChar, int ALength);
    // "#,##0" with the locale's separators and exactly NumberOfDecimalsInPrices
    // decimals, rounded half away from zero.
    [[nodiscard]] static String FormatPrice(uint8_t NumberOfDecimalsInPrices, Currency Value);
    [[nodiscard]] static String AKIntToStrNoZero(int I); // empty for 0
    [[nodiscard]] static String SmokerToStr(TSmokerStatus ASmoker);
    [[nodiscard]] static TSmokerStatus StrToSmoker(StringView AString);

    // --- Dates, times and amounts ------------------------------------------

    // A typed date (the locale's format, or the shortcuts d, dd, ddmm,
    // ddmmyy, yyyymmdd, ddmmyyyy, dd.mm.yyyy, yyyy-mm-dd) as text in
    // ResultFormat (empty: the locale's short date). ASystemDate supplies the
    // month and year the shortcuts leave out. Empty text when no date.
    [[nodiscard]] static String QualifyDate(TDateTime ASystemDate, StringView ADate,
                                            StringView ResultFormat);
    // A typed time (h, hh, hmm, hhmm, hh:nn, hhnnss, hh:nn:ss; "." and ","
    // count as separators) as "hh:nn" with the locale's separator; empty
    // text when no time.
    [[nodiscard]] static String QualifyTime(StringView ATime);
    // A four-digit year, or a two-digit one in the window 1951 to 2050.
    [[nodiscard]] static String QualifyYear(StringView AYear);
    // "date time" entry: QualifyDate (today) and QualifyTime of the parts.
    [[nodiscard]] static String QualifyDateTime(StringView ADateTime);
    // The entry as a date-time value, 0 when it cannot be read.
    [[nodiscard]] static TDateTime ToDateTime(StringView ADate);
    // The entry as a time of day, -1.0 when it cannot be read.
    [[nodiscard]] static TDateTime ToTime(StringView ADate);
    // An amount typed with any thousand separators, blanks or currency
    // signs; ADefault when it cannot be read.
    [[nodiscard]] static Currency ToCurrDef(StringView AString, Currency ADefault);
    [[nodiscard]] static Currency ToCurr(StringView AString);
    // "1.234,50 DKK" into the amount and "DKK". Blank text leaves both alone.
    static void ExtractCurrencyNumberAndCurrencyCode(StringView AStr, Currency& ACurrencyValue,
                                                     String& ACurrencyCode);

    // --- Validation --------------------------------------------------------

    // Card number check by prefix table, length and Luhn digit. MessageText
    // gets the card name, or "Wrong creditcard number:\r\r" and the reason.
    // A blank number is accepted with an empty MessageText.
    [[nodiscard]] static bool ValidCreditCard(StringView CardNumber, String& MessageText);
    // The card table, in the order it is scanned.
    [[nodiscard]] static const std::vector<TCreditCardRecord>& CreditCardTable();
    [[nodiscard]] static bool ValidEANNumber(StringView EAN, int Len);
    // Accepts AValue when its digits are at most AValidLength long; longer
    // digit runs are cut to their last AValidLength digits when the excess
    // is zeros or ForceStripPrefixChars is set.
    [[nodiscard]] static bool ValidateEAN(String& AValue, int AValidLength,
                                          bool ForceStripPrefixChars);
    [[nodiscard]] static bool ValidEmailAddress(StringView emailAddress);
    // The parts that are whole numbers of 0 or more, joined again.
    [[nodiscard]] static String ValidNumberCSV(StringView Value, Char Separator);
    [[nodiscard]] static bool ValidFileName(StringView AFileName);
    [[nodiscard]] static bool ValidateString(StringView AStr, const TSysCharSet& AValidChars);
    [[nodiscard]] static bool IsNumeric(StringView AStr);
    [[nodiscard]] static bool Unique(StringView AString);

    // --- Stripping and cleaning --------------------------------------------

    [[nodiscard]] static String StripBrackets(StringView AString);
    [[nodiscard]] static String StripInvalidFileChars(StringView Value, StringView AReplaceChar);
    [[nodiscard]] static String StripInvalidComponentNameChars(StringView Value,
                                                               StringView AReplaceChar);
    // Characters outside AValidChars become the first character of
    // AReplaceChar, or are deleted when it is empty.
    [[nodiscard]] static String
    StripInvalidChars(StringView AString, const TSysCharSet& AValidChars, StringView AReplaceChar);
    // With AOnlyLeading: leading ALeadingChar characters dropped, the first
    // other character kept as it is, and every later character outside
    // AValidChars replaced by the whole of AReplaceChar.
    [[nodiscard]] static String StripInvalidChars(StringView AString,
                                                  const TSysCharSet& AValidChars, bool AOnlyLeading,
                                                  Char ALeadingChar, StringView AReplaceChar);
    [[nodiscard]] static String StripInvalidSQLChars(StringView Value);
    [[nodiscard]] static String StripHTMLTags(StringView AHTML);
    [[nodiscard]] static String StripRTFTags(StringView ARTF);
    [[nodiscard]] static String QualifyString(StringView AStr);
    [[nodiscard]] static String ExtractNumbers(StringView AStr);
    [[nodiscard]] static String FastKeepChars(StringView AText, const TSysCharSet& AChars);
    [[nodiscard]] static String TrimTrailingLineFeed(StringView AString);
    [[nodiscard]] static String RightTrimChars(StringView S, StringView Chars);
    [[nodiscard]] static String RemoveCountryCodeFromPhoneMask(StringView APhoneMask);
    // The trimmed text, or "(Empty)".
    [[nodiscard]] static String Empty(StringView AStr);
    // Keystroke filter: anything but backspace, "," and digits becomes #0.
    static void NumKeyCommaOnly(Char& Key);

    // --- Escaping and encoding ---------------------------------------------

    // Text for a SQL Server LIKE pattern inside a quoted literal: quotes
    // doubled, the pattern characters % - [ ] _ bracketed.
    [[nodiscard]] static String EscapeString(StringView AStr);
    // A value for a URL query (blank as "+", others as %XX).
    [[nodiscard]] static String ConvertParam(StringView AParam);
    // The GSM 03.38 default alphabet index of every character (bytes of the
    // same count); a character outside the alphabet gives its low 8 bits.
    [[nodiscard]] static AnsiString ConvertTo7Bit(StringView AText);
    // Base64 (RFC 4648, "=" padded, no line breaks) of ASize bytes from P.
    [[nodiscard]] static String MIMEEncode(PMimeBytes P, int ASize);
    // Decodes Base64, ignoring characters outside the alphabet. ADiscard
    // tells how many zero bytes at the end stand for "=" padding. Raises
    // EMimeError "Invalid Mime Code" for a text ending in "=" and another
    // character.
    [[nodiscard]] static TBytes MIMEDeCode(StringView ACode, int& ADiscard);

    // --- Tokens and lists --------------------------------------------------

    // The text before the first Token; S keeps what follows it.
    [[nodiscard]] static String ResolveNextToken(String& S, Char Token);
    [[nodiscard]] static ShortStringArray Explode(StringView AStr, Char ASeparator);
    [[nodiscard]] static String Implode(const ShortStringArray& AList, Char ASeparator);
    [[nodiscard]] static String ArrayToCSV(StringView ASeparatorStr, StringView ABeginStr,
                                           StringView AEndStr, const std::vector<String>& AArray);
    // Position of Sep + SubStr + Sep in Str (case-insensitive); EmptyValue
    // when Str is empty.
    [[nodiscard]] static int PosCSV(StringView SubStr, StringView Str, int EmptyValue,
                                    StringView Sep);
    [[nodiscard]] static int PosToken(StringView SubStr, StringView Str, int StartCount,
                                      int EndCount, const TTokenCandidates& StartValues,
                                      const TTokenCandidates& EndValues, bool BreakAfterFirstMatch);
    [[nodiscard]] static String TagAdd(StringView ATag, StringView AString);
    [[nodiscard]] static bool TaggedToString(StringView ATag, StringView ATaggedValue,
                                             String& AString);
    [[nodiscard]] static String ReservationStatusToCSV(TReservationStatusSet AStatusSet);
    [[nodiscard]] static String ReservationTypeToCSV(TReservationTypeSet ATypeSet);
    // The ordinals of the members of a set stored in ASetSize bytes (1, 2 or
    // 4), ascending, joined by ","; ERangeError for any other size.
    [[nodiscard]] static String SetToCSV(uint32_t SetParam, int ASetSize);
    template <typename E> [[nodiscard]] static String SetToCSV(TEnumSet32<E> SetParam) {
        return SetToCSV(SetParam.Bits(), sizeof(uint32_t));
    }
    [[nodiscard]] static String ConcatWithWildcard(StringView Target, StringView Source,
                                                   StringView Wildcard);
    [[nodiscard]] static int StringArrayElementMaxLength(const std::vector<String>& AStringArray);
    [[nodiscard]] static String VarToStrDef(const Variant& AVariant, StringView ADefaultValue);

    // --- Searching and comparing -------------------------------------------

    [[nodiscard]] static int CharacterCount(Char ACharValue, StringView AString);
    [[nodiscard]] static int CountPos(StringView SubStr, StringView S);
    [[nodiscard]] static int LastPos(StringView SubStr, StringView S);
    [[nodiscard]] static bool IndexOf(StringView Value, const std::vector<String>& Array);
    [[nodiscard]] static bool TextInString(const std::vector<String>& Texts, StringView AString);
    // The locale's comparison of Str with AStr (negative, 0, positive). With
    // coCaseInsensitive both are compared upper-cased and Str keeps its
    // upper-cased form. When they differ and coByChar is set (both texts not
    // empty), the answer is instead the number of characters of Str that do
    // not occur in AStr, which coRemoveInvalidChars also removes from Str.
    [[nodiscard]] static int CompareStr(String& Str, StringView AStr,
                                        TCompareOptionSet CompareOptionSet);

    // --- Random and unique values ------------------------------------------

    // ALength digits 0 to 8.
    [[nodiscard]] static String RandomNumbers(int ALength);
    // 16 upper-case hex digits of a new random identifier; empty when the
    // system has no source of randomness.
    [[nodiscard]] static String GetGlobalUniqueIdentifier();

protected:
    // ALength characters of a-z, A-Z and 0-9.
    [[nodiscard]] static String RandomString(int ALength);
};

} // namespace tesvora
