/*
 * Supplies the case mapping and integer parsing that the TString helpers call. UpperAZ changes
 * only ASCII letters, while UpperChar and LowerChar map Latin-1, Latin Extended-A, Greek and
 * Cyrillic letters by fixed offsets and leave all other code units as they are. UpperLocale,
 * LowerLocale and CompareLocale apply that mapping one code unit at a time, so a string's length
 * never changes. The parsers report failure through a bool result or a fallback value instead of
 * throwing.
 */
#include "util/StringCLPrivate.h"

#include <limits>
#include <string>

namespace tesvora::strings {

String UpperAZ(StringView text) {
    String out(text);
    for (Char& c : out)
        if (c >= u'a' && c <= u'z')
            c = static_cast<Char>(c - (u'a' - u'A'));
    return out;
}

// Strips any code unit at or below 32, blank or control, from both ends: "\t Ann \r\n" gives
// "Ann".
String TrimControl(StringView text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && text[begin] <= 32)
        ++begin;
    while (end > begin && text[end - 1] <= 32)
        --end;
    return String(text.substr(begin, end - begin));
}

namespace {

// Latin Extended-A alternates upper and lower case in pairs; the runs below
// start with an upper-case letter.
bool InPairRun(Char c, Char first, Char last) {
    return c >= first && c <= last;
}

} // namespace

Char UpperChar(Char c) {
    if (c < 0x80)
        return c >= u'a' && c <= u'z' ? static_cast<Char>(c - 32) : c;
    // Latin-1 lower-case letters lie 0x20 above their capitals; 0xF7 is the division sign and has
    // no case pair.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<Char>(c - 0x20);
    if (c == 0xFF)
        return 0x178;
    if ((InPairRun(c, 0x100, 0x12F) || InPairRun(c, 0x132, 0x137) || InPairRun(c, 0x14A, 0x177)) &&
        (c & 1) == 1)
        return static_cast<Char>(c - 1);
    // In these runs the capital has the odd code and the lower-case letter the even one, the
    // reverse of the runs above.
    if ((InPairRun(c, 0x139, 0x148) || InPairRun(c, 0x179, 0x17E)) && (c & 1) == 0)
        return static_cast<Char>(c - 1);
    if ((c >= 0x3B1 && c <= 0x3C1) || (c >= 0x3C3 && c <= 0x3CB))
        return static_cast<Char>(c - 0x20);
    // Both sigma forms map to the same capital sigma.
    if (c == 0x3C2) // final sigma
        return 0x3A3;
    if (c == 0x3AC)
        return 0x386;
    if (c >= 0x3AD && c <= 0x3AF)
        return static_cast<Char>(c - 0x25);
    if (c == 0x3CC)
        return 0x38C;
    if (c == 0x3CD || c == 0x3CE)
        return static_cast<Char>(c - 0x3F);
    if (c >= 0x430 && c <= 0x44F)
        return static_cast<Char>(c - 0x20);
    if (c >= 0x450 && c <= 0x45F)
        return static_cast<Char>(c - 0x50);
    return c;
}

Char LowerChar(Char c) {
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? static_cast<Char>(c + 32) : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<Char>(c + 0x20);
    if (c == 0x178)
        return 0xFF;
    if ((InPairRun(c, 0x100, 0x12F) || InPairRun(c, 0x132, 0x137) || InPairRun(c, 0x14A, 0x177)) &&
        (c & 1) == 0)
        return static_cast<Char>(c + 1);
    if ((InPairRun(c, 0x139, 0x148) || InPairRun(c, 0x179, 0x17E)) && (c & 1) == 1)
        return static_cast<Char>(c + 1);
    if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB))
        return static_cast<Char>(c + 0x20);
    if (c == 0x386)
        return 0x3AC;
    if (c >= 0x388 && c <= 0x38A)
        return static_cast<Char>(c + 0x25);
    if (c == 0x38C)
        return 0x3CC;
    if (c == 0x38E || c == 0x38F)
        return static_cast<Char>(c + 0x3F);
    if (c >= 0x410 && c <= 0x42F)
        return static_cast<Char>(c + 0x20);
    if (c >= 0x400 && c <= 0x40F)
        return static_cast<Char>(c + 0x50);
    return c;
}

String UpperLocale(StringView text) {
    String out(text);
    for (Char& c : out)
        c = UpperChar(c);
    return out;
}

String LowerLocale(StringView text) {
    String out(text);
    for (Char& c : out)
        c = LowerChar(c);
    return out;
}

// Compares case-folded text first, then length, then case: "abc" against "ABD" is -1, "ab" against
// "abc" is -1, and "ab" against "AB" is -1 because lower case sorts first.
int CompareLocale(StringView a, StringView b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const Char ua = UpperChar(a[i]);
        const Char ub = UpperChar(b[i]);
        if (ua != ub)
            return ua < ub ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // Same letters: the first difference in case decides, lower case first.
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return LowerChar(a[i]) == a[i] ? -1 : 1;
    return 0;
}

// Allows leading blanks or tabs and one sign, then digits only up to the end. Trailing blanks,
// empty text and a lone sign fail, and value is written only on success.
bool TryStrToInt(StringView text, int& value) {
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return false;
    long long magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        magnitude = magnitude * 10 + (text[i] - u'0');
        // Allowing one past INT_MAX accepts "-2147483648" and stops the magnitude long before long
        // long could overflow; a positive value that large is refused below.
        if (magnitude > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    const long long signedValue = negative ? -magnitude : magnitude;
    if (signedValue > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(signedValue);
    return true;
}

int StrToIntDef(StringView text, int fallback) {
    int value = 0;
    return TryStrToInt(text, value) ? value : fallback;
}

// Takes at most nine digits, so 999999999 is the largest result and always fits in an int; signs
// and blanks fail.
bool TryDigits(StringView text, int& value) {
    if (text.empty() || text.size() > 9)
        return false;
    int result = 0;
    for (Char c : text) {
        if (c < u'0' || c > u'9')
            return false;
        result = result * 10 + (c - u'0');
    }
    value = result;
    return true;
}

String IntToStr(long long value) {
    return Ascii(std::to_string(value));
}

} // namespace tesvora::strings
