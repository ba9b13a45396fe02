#include "export/LineText.h"

#include <cmath>
#include <cstring>

#include "platform/AnsiCodePage.h"
#include "util/DateTime.h"
#include "util/Exceptions.h"
#include "util/FormatSettings.h"

namespace tesvora {

namespace {

constexpr double FirstValidDay = -693593.0;
constexpr double LastValidDayEnd = 2958466.0;

// Code pages of more than one byte per character.
bool IsMultiByteCodePage(unsigned codePage) {
    switch (codePage) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 1361:
    case 20932:
    case 51932:
    case 51949:
    case 54936:
    case 65001:
        return true;
    default:
        return false;
    }
}

void AppendTwoDigits(char*& out, int value) {
    *out++ = static_cast<char>('0' + value / 10 % 10);
    *out++ = static_cast<char>('0' + value % 10);
}

// The last date formatted in one fixed format, by the bits of its value.
struct TDateCache {
    uint64_t Bits = 0;
    bool Valid = false;
    char Text[16] = {};
    size_t Length = 0;
};

uint64_t BitsOf(TDateTime value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::string_view FixedDate(TDateTime value, TFixedDateFormat format) {
    static TDateCache caches[2];
    TDateCache& cache = caches[format == TFixedDateFormat::DayMonthYear2 ? 0 : 1];
    const uint64_t bits = BitsOf(value);
    if (cache.Valid && cache.Bits == bits)
        return {cache.Text, cache.Length};
    const TDateParts d = DecodeDate(value);
    char* out = cache.Text;
    if (format == TFixedDateFormat::DayMonthYear2) {
        AppendTwoDigits(out, d.Day);
        *out++ = '.';
        AppendTwoDigits(out, d.Month);
        *out++ = '.';
        AppendTwoDigits(out, d.Year % 100);
    } else {
        AppendTwoDigits(out, d.Year / 100);
        AppendTwoDigits(out, d.Year % 100);
        AppendTwoDigits(out, d.Month);
        AppendTwoDigits(out, d.Day);
    }
    cache.Length = static_cast<size_t>(out - cache.Text);
    cache.Bits = bits;
    cache.Valid = true;
    return {cache.Text, cache.Length};
}

// What the system's short date format gives depends on every date and time
// pattern and separator (a pattern may name another).
bool SameDateSettings(const TFormatSettings& a, const TFormatSettings& b) {
    return a.DateSeparator == b.DateSeparator && a.TimeSeparator == b.TimeSeparator &&
           a.ShortDateFormat == b.ShortDateFormat && a.LongDateFormat == b.LongDateFormat &&
           a.ShortTimeFormat == b.ShortTimeFormat && a.LongTimeFormat == b.LongTimeFormat;
}

// The last date in the system's short date format, as ANSI bytes.
std::string_view RegionalDate(TDateTime value) {
    struct TRegionalDateCache {
        uint64_t Bits = 0;
        bool Valid = false;
        TFormatSettings Settings;
        std::string Bytes;
    };
    static TRegionalDateCache cache;
    const TFormatSettings& settings = FormatSettings();
    const uint64_t bits = BitsOf(value);
    if (cache.Valid && cache.Bits == bits && SameDateSettings(cache.Settings, settings))
        return cache.Bytes;
    cache.Valid = false;
    cache.Bytes = platform::AnsiFromUtf16(FormatDateTime(settings.ShortDateFormat, value));
    cache.Settings = settings;
    cache.Bits = bits;
    cache.Valid = true;
    return cache.Bytes;
}

constexpr char DigitPairs[] = "00010203040506070809"
                              "10111213141516171819"
                              "20212223242526272829"
                              "30313233343536373839"
                              "40414243444546474849"
                              "50515253545556575859"
                              "60616263646566676869"
                              "70717273747576777879"
                              "80818283848586878889"
                              "90919293949596979899";

// The decimal digits of value, written backwards so that they end at `end`;
// answers where they begin.
char* DigitsBefore(char* end, uint64_t value) {
    while (value >= 100) {
        const uint64_t pair = value % 100;
        value /= 100;
        end -= 2;
        std::memcpy(end, DigitPairs + 2 * pair, 2);
    }
    if (value >= 10) {
        end -= 2;
        std::memcpy(end, DigitPairs + 2 * value, 2);
    } else {
        *--end = static_cast<char>('0' + value);
    }
    return end;
}

// The amount with `Shown` decimals, rounded half away from zero, as
// Currency::ToFixed writes it; the decimal separator is decSep (ASCII). The
// text is written backwards to end at `end`; answers where it begins. The
// divisors are constants, so no division instruction is left.
template <int Shown> char* FixedAmountBefore(char* end, int64_t raw, char decSep) {
    constexpr uint64_t Unit = Shown == 0   ? 10000
                              : Shown == 1 ? 1000
                              : Shown == 2 ? 100
                              : Shown == 3 ? 10
                                           : 1;
    constexpr uint64_t Scale = 10000 / Unit;
    const uint64_t magnitude =
        raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
    const uint64_t rounded = magnitude / Unit + ((magnitude % Unit) * 2 >= Unit ? 1 : 0);
    if constexpr (Shown == 2) {
        end -= 2;
        std::memcpy(end, DigitPairs + 2 * (rounded % Scale), 2);
        *--end = decSep;
    } else if constexpr (Shown > 0) {
        uint64_t fraction = rounded % Scale;
        for (int i = 0; i < Shown; ++i) {
            *--end = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        *--end = decSep;
    }
    end = DigitsBefore(end, rounded / Scale);
    if (raw < 0 && rounded != 0)
        *--end = '-';
    return end;
}

bool IsAscii(StringView text) {
    for (Char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

} // namespace

namespace detail {

signed char SingleByteState = -1;

bool FindSingleByteCodePage() {
    const bool single = !IsMultiByteCodePage(platform::AnsiCodePage());
    SingleByteState = single ? 1 : 0;
    return single;
}

} // namespace detail

void CheckExportDate(TDateTime value) {
    if (!std::isfinite(value) || value < FirstValidDay || value >= LastValidDayEnd)
        throw EConvertError(u"Invalid date value");
}

void AppendDate(TLineBuffer& out, TDateTime value, bool regional, TFixedDateFormat format) {
    CheckExportDate(value);
    if (regional) {
        out.Append(RegionalDate(value));
        return;
    }
    // The text starts the kept date's storage, readable to its end.
    const std::string_view text = FixedDate(value, format);
    out.AppendPrefix<sizeof TDateCache::Text>(text.data(), text.size());
}

void AppendAmount(TLineBuffer& out, Currency amount, int decimals, Char decSep) {
    const Char system = FormatSettings().DecimalSeparator;
    const int shown = std::clamp(decimals, 0, 4);
    if ((system >= u'0' && system <= u'9') || system == u'-' || decSep >= 0x80) {
        // The separator is a digit, a sign or no ASCII character: the text
        // way, replacement included, gives the bytes.
        String text = amount.ToFixed(shown, system);
        if (decimals > 4)
            text.append(static_cast<size_t>(decimals - 4), u'0');
        for (Char& c : text)
            if (c == system)
                c = decSep;
        AppendAnsi(out, text);
        return;
    }
    // Sign, 19 digits, separator and 4 decimals at most: the text ends
    // PieceSpan bytes into `text` and is copied as one span.
    char text[2 * PieceSpan];
    char* const end = text + PieceSpan;
    std::memset(end, 0, PieceSpan);
    const auto separator = static_cast<char>(decSep);
    const char* begin = nullptr;
    switch (shown) {
    case 0:
        begin = FixedAmountBefore<0>(end, amount.Raw(), separator);
        break;
    case 1:
        begin = FixedAmountBefore<1>(end, amount.Raw(), separator);
        break;
    case 2:
        begin = FixedAmountBefore<2>(end, amount.Raw(), separator);
        break;
    case 3:
        begin = FixedAmountBefore<3>(end, amount.Raw(), separator);
        break;
    default:
        begin = FixedAmountBefore<4>(end, amount.Raw(), separator);
        break;
    }
    out.AppendPrefix<PieceSpan>(begin, static_cast<size_t>(end - begin));
    if (decimals > 4) {
        const auto zeros = static_cast<size_t>(decimals - 4);
        char* to = out.Room(zeros);
        std::memset(to, '0', zeros);
        out.Commit(to + zeros);
    }
}

void AppendDecimal(TLineBuffer& out, int64_t value) {
    // At most 20 bytes, ending PieceSpan bytes into `text` (see AppendAmount).
    char text[2 * PieceSpan];
    char* const end = text + PieceSpan;
    std::memset(end, 0, PieceSpan);
    const uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char* begin = DigitsBefore(end, magnitude);
    if (value < 0)
        *--begin = '-';
    out.AppendPrefix<PieceSpan>(begin, static_cast<size_t>(end - begin));
}

void AppendConvertedText(TLineBuffer& out, const uint8_t* field, size_t capacity, size_t width) {
    AppendAnsi(out, StringView(ShortStringText(field, capacity)).substr(0, width));
}

void AppendAnsi(TLineBuffer& out, StringView text) {
    if (!IsAscii(text)) {
        out.Append(platform::AnsiFromUtf16(text));
        return;
    }
    // ASCII is the same in every ANSI code page.
    char* to = out.Room(text.size());
    for (Char c : text)
        *to++ = static_cast<char>(c);
    out.Commit(to);
}

} // namespace tesvora
