#include "export/LineText.h"

#include <charconv>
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

std::string_view FixedDate(TDateTime value, TFixedDateFormat format) {
    static TDateCache caches[2];
    TDateCache& cache = caches[format == TFixedDateFormat::DayMonthYear2 ? 0 : 1];
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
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

// The amount with `Shown` decimals, rounded half away from zero, as
// Currency::ToFixed writes it; the decimal separator is decSep (ASCII). The
// divisors are constants, so no division instruction is left.
template <int Shown> size_t FixedAmount(char* text, int64_t raw, Char decSep) {
    constexpr uint64_t Unit = Shown == 0   ? 10000
                              : Shown == 1 ? 1000
                              : Shown == 2 ? 100
                              : Shown == 3 ? 10
                                           : 1;
    constexpr uint64_t Scale = 10000 / Unit;
    const uint64_t magnitude =
        raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
    const uint64_t rounded = magnitude / Unit + ((magnitude % Unit) * 2 >= Unit ? 1 : 0);
    char* end = text;
    if (raw < 0 && rounded != 0)
        *end++ = '-';
    end = std::to_chars(end, text + 40, rounded / Scale).ptr;
    if constexpr (Shown > 0) {
        *end++ = static_cast<char>(decSep);
        uint64_t fraction = rounded % Scale;
        for (int i = Shown - 1; i >= 0; --i) {
            end[i] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        end += Shown;
    }
    return static_cast<size_t>(end - text);
}

} // namespace

bool SingleByteCodePage() {
    static const bool single = !IsMultiByteCodePage(platform::AnsiCodePage());
    return single;
}

void CheckExportDate(TDateTime value) {
    if (!std::isfinite(value) || value < FirstValidDay || value >= LastValidDayEnd)
        throw EConvertError(u"Invalid date value");
}

void AppendDate(TLineBuffer& out, TDateTime value, bool regional, TFixedDateFormat format) {
    CheckExportDate(value);
    if (regional)
        AppendAnsi(out, FormatDateTime(FormatSettings().ShortDateFormat, value));
    else
        out += FixedDate(value, format);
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
    char text[48];
    size_t length = 0;
    switch (shown) {
    case 0:
        length = FixedAmount<0>(text, amount.Raw(), decSep);
        break;
    case 1:
        length = FixedAmount<1>(text, amount.Raw(), decSep);
        break;
    case 2:
        length = FixedAmount<2>(text, amount.Raw(), decSep);
        break;
    case 3:
        length = FixedAmount<3>(text, amount.Raw(), decSep);
        break;
    default:
        length = FixedAmount<4>(text, amount.Raw(), decSep);
        break;
    }
    out += std::string_view(text, length);
    if (decimals > 4)
        out += std::string(static_cast<size_t>(decimals - 4), '0');
}

void AppendDecimal(TLineBuffer& out, int64_t value) {
    char text[24];
    const char* end = std::to_chars(text, text + sizeof text, value).ptr;
    out += std::string_view(text, static_cast<size_t>(end - text));
}

void AppendAnsi(TLineBuffer& out, StringView text) {
    out += platform::AnsiFromUtf16(text);
}

} // namespace tesvora
