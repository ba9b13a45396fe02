// Names and numbers of TString.
#include "util/StringCL.h"

#include <algorithm>

#include "util/FormatSettings.h"
#include "util/StringCLPrivate.h"

namespace tesvora {

namespace {

// Pairs a format letter with the name it prints, in the order the letters appear in the format.
struct TNameToken {
    Char Letter;
    StringView Name;
};

// 1-based position of the first occurrence of c in s, 0 when absent.
size_t FirstPos(StringView s, Char c) {
    size_t p = s.find(c);
    return p == StringView::npos ? 0 : p + 1;
}

// The text strictly between the 1-based positions from and to (empty when the
// span is empty or reversed).
StringView Between(StringView s, size_t from, size_t to) {
    // Both ends are exclusive: in "L, F", from 1 and to 4 give ", ", and adjacent letters give
    // nothing.
    if (to <= from + 1)
        return {};
    return s.substr(from, to - from - 1);
}

// Used for a format without F, L or M: it gives "first middle last" when all three are present,
// "first last" when only first is, and last alone when first is empty, dropping middle.
String JoinWithoutFormat(StringView first, StringView last, StringView middle) {
    String result(first);
    if (!middle.empty() && !first.empty() && !last.empty()) {
        result.append(u" ").append(middle).append(u" ").append(last);
    } else if (!first.empty()) {
        result.append(u" ").append(last);
    } else {
        result = String(last);
    }
    return result;
}

} // namespace

// Format letters match case-insensitively and only the first three F, L or M letters count.
// Tracing "l, f m" with last "Lee", first "Ann" and middle "B" gives "Lee, Ann B", and an empty
// middle gives "Lee, Ann".
String TString::FormatFullName(StringView AFormat, StringView AFirstName, StringView ALastName,
                               StringView AMiddleName) {
    const String upper = strings::UpperAZ(AFormat);
    TNameToken tokens[3];
    size_t count = 0;
    for (Char c : upper) {
        if (count == 3)
            break;
        if (c == u'F')
            tokens[count++] = {c, AFirstName};
        else if (c == u'L')
            tokens[count++] = {c, ALastName};
        else if (c == u'M')
            tokens[count++] = {c, AMiddleName};
    }
    if (count == 0)
        return strings::TrimControl(JoinWithoutFormat(AFirstName, ALastName, AMiddleName));

    // Literal text in front of the first letter and behind the first
    // occurrence of the last letter frames the whole name.
    StringView format = upper;
    // The prefix and suffix are cut from the upper-cased format, so any literal letters in them
    // come out upper case.
    const size_t start = FirstPos(format, tokens[0].Letter);
    StringView prefix = format.substr(0, start - 1);
    format.remove_prefix(start - 1);
    StringView suffix;
    const size_t end = FirstPos(format, tokens[count - 1].Letter);
    if (end < format.size()) {
        suffix = format.substr(end);
        format = format.substr(0, end);
    }

    String result(prefix);
    for (size_t i = 0; i < count; ++i) {
        // An empty name contributes neither itself nor the separator in front of it.
        if (tokens[i].Name.empty())
            continue;
        const size_t at = FirstPos(format, tokens[i].Letter);
        // A separator belongs to the name behind it, measured from the letter
        // before it even when that name was empty.
        result += i == 0 ? Between(format, 0, at)
                         : Between(format, FirstPos(format, tokens[i - 1].Letter), at);
        result += tokens[i].Name;
    }
    result += suffix;
    return strings::TrimControl(result);
}

// Lower-cases everything, then upper-cases an ASCII letter at the start or after a blank:
// "ANNE-MARIE o'neil" gives "Anne-marie O'neil". A word that starts with a non-ASCII letter stays
// lower case.
String TString::UpcaseFirstChar(StringView AString) {
    String result = strings::LowerLocale(AString);
    for (size_t i = 0; i < result.size(); ++i) {
        Char& c = result[i];
        if ((i == 0 || result[i - 1] == u' ') && c >= u'a' && c <= u'z')
            c = static_cast<Char>(c - (u'a' - u'A'));
    }
    return result;
}

// Longer numbers are never cut: FormatNumber(42, 6) gives "000042", while 1234567 stays "1234567".
String TString::FormatNumber(int ANumber, int ADigits) {
    String text = strings::IntToStr(ANumber);
    if (ADigits <= 0 || text.size() >= static_cast<size_t>(ADigits))
        return text;
    // The zeros go in front of the whole text, sign included.
    return String(static_cast<size_t>(ADigits) - text.size(), u'0') + text;
}

String TString::FormatReferenceNumber(int ANumber) {
    return FormatNumber(ANumber, 6);
}

String TString::FormatGuestNumber(int ANumber) {
    return FormatNumber(ANumber, 3);
}

// FormatCompleteNumber(1234, 7, false, '-') gives "001234-007". With no guest and AFullLength set,
// four blanks fill the width of the separator and the three guest digits.
String TString::FormatCompleteNumber(int AReferenceNumber, int AGuestNumber, bool AFullLength,
                                     Char AChar) {
    String result = FormatReferenceNumber(AReferenceNumber);
    if (AGuestNumber > 0)
        result.append(1, AChar).append(FormatGuestNumber(AGuestNumber));
    else if (AFullLength)
        result.append(4, u' ');
    return result;
}

// Pads only the digits and puts the sign in front: LeadingZeros(5, -42) gives "-00042". Widening
// to long long lets the smallest int be negated.
String TString::LeadingZeros(int NumDigit, int Value) {
    const long long value = Value;
    String digits = strings::IntToStr(value < 0 ? -value : value);
    if (NumDigit > 0 && digits.size() < static_cast<size_t>(NumDigit))
        digits.insert(0, static_cast<size_t>(NumDigit) - digits.size(), u'0');
    return Value < 0 ? u"-" + digits : digits;
}

// Pads on the left or cuts from the right to exactly ALength characters: ("abc", '0', 5) gives
// "00abc", and ("abcdef", '0', 3) gives "abc".
String TString::LeftPadStr(StringView AStr, Char AChar, int ALength) {
    if (ALength <= 0)
        return {};
    const auto length = static_cast<size_t>(ALength);
    if (AStr.size() < length)
        return String(length - AStr.size(), AChar) + String(AStr);
    return String(AStr.substr(0, length));
}

String TString::FormatPrice(uint8_t NumberOfDecimalsInPrices, Currency Value) {
    const TFormatSettings& fs = FormatSettings();
    const int decimals = NumberOfDecimalsInPrices;
    // Currency carries four decimals; further places can only be zeros.
    String fixed = Value.ToFixed(std::min(decimals, 4), fs.DecimalSeparator);
    if (decimals > 4)
        fixed.append(static_cast<size_t>(decimals - 4), u'0');
    const size_t signLength = !fixed.empty() && fixed[0] == u'-' ? 1 : 0;
    // With ',' as the decimal separator and '.' for thousands, "1234567,89" has wholeEnd 7;
    // separators go in at 4 and then at 1, giving "1.234.567,89". signLength keeps a group from
    // starting right after a minus sign.
    size_t wholeEnd = decimals > 0 ? fixed.rfind(fs.DecimalSeparator) : fixed.size();
    if (fs.ThousandSeparator != 0)
        for (size_t at = wholeEnd; at > signLength + 3; at -= 3)
            fixed.insert(at - 3, 1, fs.ThousandSeparator);
    return fixed;
}

String TString::AKIntToStrNoZero(int I) {
    return I == 0 ? String() : strings::IntToStr(I);
}

String TString::SmokerToStr(TSmokerStatus ASmoker) {
    switch (ASmoker) {
    case TSmokerStatus::ssNotSmoker:
        return u"No";
    case TSmokerStatus::ssSmoker:
        return u"Yes";
    default:
        return u"Unknown";
    }
}

// Inverse of SmokerToStr, ignoring ASCII case; any other text, "Unknown" included, gives
// ssUnknown.
TSmokerStatus TString::StrToSmoker(StringView AString) {
    const String upper = strings::UpperAZ(AString);
    if (upper == u"NO")
        return TSmokerStatus::ssNotSmoker;
    if (upper == u"YES")
        return TSmokerStatus::ssSmoker;
    return TSmokerStatus::ssUnknown;
}

} // namespace tesvora
