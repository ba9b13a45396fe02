/*
 * Format is a printf-like formatter that turns a format text and a span of TVarRec arguments into
 * UTF-16 text. TFormatter walks the format, copies literal text, turns "%%" into "%", and parses
 * each specifier as [index ":"]["-"][width]["." precision]type, where index, width and precision
 * may be "*" to take an integer argument. Doubles and Currency values first become a TDecimal, a
 * digit string with an exponent; RoundAt rounds that half away from zero before fixed, scientific,
 * general or money text is built. Money text reads a process-wide TMoneyFormat, loaded once from
 * the platform's currency layout and replaceable through SetMoneyFormat or, for one scope,
 * TScopedMoneyFormat. Bad specifiers, wrong argument kinds and missing arguments raise
 * EConvertError.
 */
#include "util/Format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "platform/AnsiCodePage.h"
#include "platform/CurrencyFormat.h"
#include "util/Exceptions.h"

namespace tesvora {

// ---------------------------------------------------------------- TVarRec

TVarRec TVarRec::ShortString(AnsiString text) {
    // Truncates to 255 bytes. The alternative index 4 matches vtString's place in KindNames,
    // because WrongKind looks names up by FValue.index().
    if (text.size() > 255)
        text.resize(255);
    TVarRec r;
    r.FValue.emplace<4>(std::move(text));
    return r;
}

TVarRec TVarRec::PWideChar(String text) {
    TVarRec r;
    // Index 10 is vtPWideChar in the KindNames order.
    r.FValue.emplace<10>(std::move(text));
    return r;
}

TVarRec TVarRec::WideString(String text) {
    TVarRec r;
    // Index 15 is vtWideString in the KindNames order.
    r.FValue.emplace<15>(std::move(text));
    return r;
}

TVarRec TVarRec::Class(const void* classRef) {
    TVarRec r;
    // Index 8 is vtClass in the KindNames order.
    r.FValue.emplace<8>(classRef);
    return r;
}

TVarRec TVarRec::Interface(std::shared_ptr<void> intf) {
    TVarRec r;
    // Index 14 is vtInterface in the KindNames order.
    r.FValue.emplace<14>(std::move(intf));
    return r;
}

namespace {
// Eighteen names in the order of the variant's alternatives and of TVarKind. WrongKind indexes
// this array with both FValue.index() and the wanted kind, so the two orders must stay the same.
const char16_t* const KindNames[] = {
    u"vtInteger",    u"vtBoolean",    u"vtChar",         u"vtExtended", u"vtString",
    u"vtPointer",    u"vtPChar",      u"vtObject",       u"vtClass",    u"vtWideChar",
    u"vtPWideChar",  u"vtAnsiString", u"vtCurrency",     u"vtVariant",  u"vtInterface",
    u"vtWideString", u"vtInt64",      u"vtUnicodeString"};
} // namespace

// Raises EConvertError naming both kinds, for example "Argument of kind vtInteger read as
// vtString".
void TVarRec::WrongKind(TVarKind wanted) const {
    throw EConvertError(String(u"Argument of kind ") + KindNames[FValue.index()] + u" read as " +
                        KindNames[static_cast<size_t>(wanted)]);
}

// Answers true for every character and string kind and for Variant, which goes through its
// AsString. Every other kind answers false and leaves out unchanged; %s turns that false into an
// invalid-format error.
bool TVarRec::TryText(String& out) const {
    switch (Kind()) {
    case TVarKind::vtChar:
        // The single 8-bit character becomes a one-byte string, so it is converted with the same
        // code page as the string kinds.
        out = platform::Utf16FromAnsi(std::string(1, std::get<2>(FValue)));
        return true;
    case TVarKind::vtWideChar:
        out = String(1, std::get<9>(FValue));
        return true;
    case TVarKind::vtString:
        out = platform::Utf16FromAnsi(std::get<4>(FValue));
        return true;
    case TVarKind::vtPChar:
        out = platform::Utf16FromAnsi(std::get<6>(FValue));
        return true;
    case TVarKind::vtAnsiString:
        out = platform::Utf16FromAnsi(std::get<11>(FValue));
        return true;
    case TVarKind::vtPWideChar:
        out = std::get<10>(FValue);
        return true;
    case TVarKind::vtWideString:
        out = std::get<15>(FValue);
        return true;
    case TVarKind::vtUnicodeString:
        out = std::get<17>(FValue);
        return true;
    case TVarKind::vtVariant:
        out = std::get<13>(FValue).AsString();
        return true;
    default:
        return false;
    }
}

// A Variant counts only when its type is Integer or Int64, so a Variant holding a double is
// refused rather than truncated.
bool TVarRec::TryInt64(int64_t& out) const {
    switch (Kind()) {
    case TVarKind::vtInteger:
        out = std::get<0>(FValue);
        return true;
    case TVarKind::vtInt64:
        out = std::get<16>(FValue);
        return true;
    case TVarKind::vtVariant: {
        const Variant& v = std::get<13>(FValue);
        if (v.Type() != TVarType::Integer && v.Type() != TVarType::Int64)
            return false;
        out = v.AsInt64();
        return true;
    }
    default:
        return false;
    }
}

// For an interface, the shared_ptr's stored pointer is answered; the reference count is not
// touched.
bool TVarRec::TryAddress(const void*& out) const {
    switch (Kind()) {
    case TVarKind::vtPointer:
        out = std::get<5>(FValue);
        return true;
    case TVarKind::vtObject:
        out = std::get<7>(FValue);
        return true;
    case TVarKind::vtClass:
        out = std::get<8>(FValue);
        return true;
    case TVarKind::vtInterface:
        out = std::get<14>(FValue).get();
        return true;
    default:
        return false;
    }
}

// ------------------------------------------------------------ money format

namespace {
// The local static is built from ReadCurrencyLayout on the first call only. Later SetMoneyFormat
// calls overwrite it for every caller in the process.
TMoneyFormat& MoneyFormatStorage() {
    static TMoneyFormat format = [] {
        platform::CurrencyLayout layout = platform::ReadCurrencyLayout();
        TMoneyFormat f;
        f.CurrencyString = layout.CurrencyString;
        f.CurrencyFormat = layout.CurrencyFormat;
        f.NegCurrFormat = layout.NegCurrFormat;
        return f;
    }();
    return format;
}
} // namespace

const TMoneyFormat& MoneyFormat() {
    return MoneyFormatStorage();
}

void SetMoneyFormat(const TMoneyFormat& format) {
    MoneyFormatStorage() = format;
}

// Saves the current format before replacing it, and the destructor writes it back. Nested scopes
// therefore restore in reverse order.
TScopedMoneyFormat::TScopedMoneyFormat(const TMoneyFormat& format) : FSaved(MoneyFormat()) {
    SetMoneyFormat(format);
}

TScopedMoneyFormat::~TScopedMoneyFormat() {
    SetMoneyFormat(FSaved);
}

// ------------------------------------------------------------ decimal text

namespace {

// A number as decimal digits: value = 0.Digits * 10^Exponent, Digits without
// leading or trailing zeros ("" for zero).
struct TDecimal {
    bool Negative = false;
    std::string Digits;
    // Value = 0.Digits × 10^Exponent, so 123.45 is Digits "12345" with Exponent 3, and 0.005 is
    // Digits "5" with Exponent -2.
    int Exponent = 0;
    bool Special = false; // infinity or NaN; Digits then holds "INF" or "NAN"
};

// Leading zeros move into the exponent: "00123" with Exponent 5 becomes "123" with Exponent 3.
// Trailing zeros are dropped without changing the exponent. All zeros become "" with Exponent 0.
void StripZeros(TDecimal& d) {
    size_t first = d.Digits.find_first_not_of('0');
    if (first == std::string::npos) {
        d.Digits.clear();
        d.Exponent = 0;
        return;
    }
    d.Exponent -= static_cast<int>(first);
    d.Digits.erase(0, first);
    d.Digits.erase(d.Digits.find_last_not_of('0') + 1);
}

TDecimal FromDouble(double value) {
    TDecimal d;
    // signbit makes -0.0 negative. NaN has its sign cleared below.
    d.Negative = std::signbit(value);
    if (std::isnan(value)) {
        d.Special = true;
        d.Negative = false;
        d.Digits = "NAN";
        return d;
    }
    if (std::isinf(value)) {
        d.Special = true;
        d.Digits = "INF";
        return d;
    }
    // Fifteen significant digits: what a double holds reliably.
    char buffer[40];
    // Scientific notation with 14 decimals gives 15 significant digits. For example, 1234.5 gives
    // "1.23450000000000e+03"; removing the point and adding 1 to the exponent gives Digits "12345"
    // with Exponent 4.
    auto res = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                             std::chars_format::scientific, 14);
    std::string text(buffer, res.ptr);
    size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    mantissa.erase(1, 1); // the decimal point after the first digit
    d.Digits = mantissa;
    d.Exponent = std::stoi(text.substr(e + 1)) + 1;
    StripZeros(d);
    return d;
}

TDecimal FromCurrency(Currency value) {
    TDecimal d;
    int64_t raw = value.Raw();
    d.Negative = raw < 0;
    // Negating in unsigned arithmetic keeps the most negative raw value from overflowing.
    uint64_t magnitude = raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
    d.Digits = std::to_string(magnitude);
    // Raw carries four decimal places, so raw 12345 (1.2345) becomes Digits "12345" with Exponent
    // 1, and raw 5 becomes Exponent -3 (0.0005).
    d.Exponent = static_cast<int>(d.Digits.size()) - 4;
    StripZeros(d);
    return d;
}

// Keeps the digits before position `keep` (counted from the first digit) and
// rounds half away from zero on the next one.
void RoundAt(TDecimal& d, int keep) {
    // A negative keep puts the rounding point before the first digit, so the value becomes zero.
    // For example, 0.06 rounded to 0 decimals gives keep -1.
    if (keep < 0) {
        d.Digits.clear();
        d.Exponent = 0;
        return;
    }
    if (static_cast<size_t>(keep) >= d.Digits.size())
        return;
    // With keep 0 and a first digit of 5 or more, the digits become empty and the carry below
    // inserts "1". For example, 0.6 with Exponent 0 becomes Digits "1" with Exponent 1, which is
    // 1.
    bool up = d.Digits[static_cast<size_t>(keep)] >= '5';
    d.Digits.resize(static_cast<size_t>(keep));
    if (up) {
        int i = keep - 1;
        // The carry runs through the nines. "1995" kept to 3 digits gives "200", which strips to
        // "2". "9996" gives "000", then a leading "1" with the exponent raised by one.
        while (i >= 0 && d.Digits[static_cast<size_t>(i)] == '9') {
            d.Digits[static_cast<size_t>(i)] = '0';
            --i;
        }
        if (i < 0) {
            d.Digits.insert(d.Digits.begin(), '1');
            ++d.Exponent;
        } else {
            ++d.Digits[static_cast<size_t>(i)];
        }
    }
    StripZeros(d);
}

// Positions outside Digits read as '0', which supplies the implied zeros. For 1200 (Digits "12",
// Exponent 4), positions 2 and 3 answer '0'.
char DigitAt(const TDecimal& d, int position) {
    return position >= 0 && static_cast<size_t>(position) < d.Digits.size()
               ? d.Digits[static_cast<size_t>(position)]
               : '0';
}

// Puts a separator before each group of three digits counted from the right, so "1234567" becomes
// "1,234,567". A separator of 0 disables grouping.
String GroupThousands(const std::string& integerDigits, Char separator) {
    String out;
    size_t n = integerDigits.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0 && separator != 0)
            out.push_back(separator);
        out.push_back(static_cast<Char>(integerDigits[i]));
    }
    return out;
}

// Unsigned fixed-point text of d with `decimals` digits after the separator.
String FixedDigits(TDecimal d, int decimals, bool thousands, const TFormatSettings& fs) {
    // The keep of Exponent + decimals rounds at the decimal place. For example, 1234.5 with 0
    // decimals rounds on the '5' to "1235". The loops use the exponent after rounding, which the
    // carry may have raised.
    RoundAt(d, d.Exponent + decimals);
    std::string integer;
    for (int i = 0; i < d.Exponent; ++i)
        integer.push_back(DigitAt(d, i));
    // Values below 1 (Exponent 0 or less) get the integer part "0". The sign is never written
    // here.
    if (integer.empty())
        integer.assign(1, '0');
    String out = thousands ? GroupThousands(integer, fs.ThousandSeparator) : Ascii(integer);
    if (decimals > 0) {
        out.push_back(fs.DecimalSeparator);
        for (int i = 0; i < decimals; ++i)
            out.push_back(static_cast<Char>(DigitAt(d, d.Exponent + i)));
    }
    return out;
}

// Pads the exponent to at least three digits: -5 gives "E-005", and 12 with alwaysSign gives
// "E+012".
String ExponentText(int exponent, bool alwaysSign) {
    String out = u"E";
    if (exponent < 0)
        out.push_back(u'-');
    else if (alwaysSign)
        out.push_back(u'+');
    std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    while (digits.size() < 3)
        digits.insert(digits.begin(), '0');
    return out + Ascii(digits);
}

// Writes one digit before the separator. Without trim, the digits are padded to precision and the
// exponent always carries a sign. For example, 1234.5 with precision 3 gives "1.23E+003", and zero
// gives "0.00E+000".
String ScientificDigits(TDecimal d, int precision, bool trim, const TFormatSettings& fs) {
    RoundAt(d, precision);
    int exponent = d.Digits.empty() ? 0 : d.Exponent - 1;
    std::string digits = d.Digits.empty() ? "0" : d.Digits;
    if (!trim)
        digits.resize(static_cast<size_t>(precision), '0');
    String out(1, static_cast<Char>(digits[0]));
    if (digits.size() > 1) {
        out.push_back(fs.DecimalSeparator);
        out += Ascii(std::string_view(digits).substr(1));
    }
    return out + ExponentText(exponent, !trim);
}

String GeneralDigits(TDecimal d, int precision, const TFormatSettings& fs) {
    RoundAt(d, precision);
    if (d.Digits.empty())
        return u"0";
    // Switches to scientific form for values of 10^precision or more, or below 0.00001. With
    // precision 15, 1e15 gives "1E015".
    if (d.Exponent > precision || d.Exponent < -4)
        return ScientificDigits(d, precision, true, fs);
    // In fixed form, the number of decimals is the count of significant digits after the point, so
    // 12.5 gives "12.5".
    int decimals = std::max(0, static_cast<int>(d.Digits.size()) - d.Exponent);
    return FixedDigits(d, decimals, false, fs);
}

bool IsZero(const TDecimal& d) {
    return d.Digits.empty();
}

// The negative layouts are used only when the value is negative and does not round to zero at
// these decimals, so -0.001 with 2 decimals shows as a positive 0.00.
String MoneyText(const TDecimal& d, int decimals, const TFormatSettings& fs,
                 const TMoneyFormat& mf) {
    String amount = FixedDigits(d, decimals, true, fs);
    TDecimal rounded = d;
    RoundAt(rounded, rounded.Exponent + decimals);
    const String& c = mf.CurrencyString;
    if (!d.Negative || IsZero(rounded)) {
        switch (mf.CurrencyFormat) {
        case 1:
            return amount + c;
        case 2:
            return c + u" " + amount;
        case 3:
            return amount + u" " + c;
        default:
            return c + amount;
        }
    }
    switch (mf.NegCurrFormat) {
    case 0:
        return u"(" + c + amount + u")";
    case 2:
        return c + u"-" + amount;
    case 3:
        return c + amount + u"-";
    case 4:
        return u"(" + amount + c + u")";
    case 5:
        return u"-" + amount + c;
    case 6:
        return amount + u"-" + c;
    case 7:
        return amount + c + u"-";
    case 8:
        // For example, NegCurrFormat 8 with currency "EUR" gives "-1,234.50 EUR". Value 1 and any
        // unlisted number fall to the default "-" + currency + amount.
        return u"-" + amount + u" " + c;
    case 9:
        return u"-" + c + u" " + amount;
    case 10:
        return amount + u" " + c + u"-";
    case 11:
        return c + u" " + amount + u"-";
    case 12:
        return c + u" -" + amount;
    case 13:
        return amount + u"- " + c;
    case 14:
        return u"(" + c + u" " + amount + u")";
    case 15:
        return u"(" + amount + u" " + c + u")";
    default:
        return u"-" + c + amount;
    }
}

// ----------------------------------------------------------------- parser

class TFormatter {
public:
    // Only references the format, arguments and settings, so these must outlive Run. Format builds
    // a formatter and runs it in one expression.
    TFormatter(StringView format, std::span<const TVarRec> args, const TFormatSettings& fs)
        : FFormat(format), FArgs(args), FSettings(fs) {}

    // Each '%' hands FPos to Specifier, which leaves it just past the type letter. For example,
    // "100%% of %d" with 5 gives "100% of 5", and a lone '%' at the end is invalid.
    String Run() {
        String out;
        out.reserve(FFormat.size() + 16 * FArgs.size());
        size_t i = 0;
        while (i < FFormat.size()) {
            size_t percent = FFormat.find(u'%', i);
            if (percent == StringView::npos) {
                out.append(FFormat.substr(i));
                break;
            }
            out.append(FFormat.substr(i, percent - i));
            FPos = percent + 1;
            if (FPos < FFormat.size() && FFormat[FPos] == u'%') {
                out.push_back(u'%');
                i = FPos + 1;
                continue;
            }
            out += Specifier();
            i = FPos;
        }
        return out;
    }

private:
    [[noreturn]] void Invalid() const {
        throw EConvertError(u"Format '" + String(FFormat) +
                            u"' invalid or incompatible with argument");
    }
    [[noreturn]] void Missing() const {
        throw EConvertError(u"No argument for format '" + String(FFormat) + u"'");
    }

    // Answers 0 past the end, which every parsing step treats as "not there", so reading off the
    // end needs no separate check.
    Char Peek() const { return FPos < FFormat.size() ? FFormat[FPos] : Char(0); }

    // FNext moves across every argument consumed, including those read for "*". An index specifier
    // resets it.
    const TVarRec& NextArg() {
        if (FNext >= FArgs.size())
            Missing();
        return FArgs[FNext++];
    }

    // A decimal number or "*"; nothing when neither is there.
    std::optional<int64_t> Number() {
        // A "*" argument may be negative; Specifier turns a negative width into left alignment,
        // and a negative precision into the default.
        if (Peek() == u'*') {
            ++FPos;
            int64_t value = 0;
            if (!NextArg().TryInt64(value))
                Invalid();
            return value;
        }
        if (Peek() < u'0' || Peek() > u'9')
            return std::nullopt;
        int64_t value = 0;
        while (Peek() >= u'0' && Peek() <= u'9') {
            value = value * 10 + (Peek() - u'0');
            // Digit runs above the int32 maximum are rejected, so "%99999999999d" raises.
            if (value > std::numeric_limits<int32_t>::max())
                Invalid();
            ++FPos;
        }
        return value;
    }

    // For example, "%1:-8.3f" sets the argument index to 1, aligns left, and uses width 8 and
    // precision 3 with type f. Later specifiers go on from the index, so "%1:s %s" reads arguments
    // 1 and 2.
    String Specifier() {
        std::optional<int64_t> first = Number();
        if (Peek() == u':') {
            ++FPos;
            if (!first || *first < 0)
                Invalid();
            FNext = static_cast<size_t>(*first);
            first.reset();
        }
        bool left = false;
        // The "-" is recognised only before the width. In "%5-d" the 5 is already the width, '-'
        // becomes the type, and the specifier is invalid.
        if (!first && Peek() == u'-') {
            left = true;
            ++FPos;
        }
        std::optional<int64_t> width = first ? first : Number();
        if (width && *width < 0) {
            left = true;
            width = -*width;
        }
        int precision = -1;
        if (Peek() == u'.') {
            ++FPos;
            std::optional<int64_t> p = Number();
            // A "." with no number gives precision 0. A negative "*" precision falls back to -1,
            // the type's default.
            precision = !p ? 0 : *p < 0 ? -1 : static_cast<int>(*p);
        }
        Char type = Peek();
        if (type == 0)
            Invalid();
        ++FPos;
        String text = Convert(type, precision);
        // The width pads with spaces only and never truncates longer text.
        if (width && text.size() < static_cast<size_t>(*width)) {
            String pad(static_cast<size_t>(*width) - text.size(), u' ');
            text = left ? text + pad : pad + text;
        }
        return text;
    }

    // Type letters are case-insensitive. An unknown letter raises through Invalid, which never
    // returns.
    String Convert(Char type, int precision) {
        switch (type) {
        case u'd':
        case u'D':
            return Integer(precision);
        case u'u':
        case u'U':
            return Unsigned(precision, 10);
        case u'x':
        case u'X':
            return Unsigned(precision, 16);
        case u'e':
        case u'E':
            return Float(u'e', precision);
        case u'f':
        case u'F':
            return Float(u'f', precision);
        case u'g':
        case u'G':
            return Float(u'g', precision);
        case u'n':
        case u'N':
            return Float(u'n', precision);
        case u'm':
        case u'M':
            return Float(u'm', precision);
        case u'p':
        case u'P':
            return Pointer();
        case u's':
        case u'S':
            return Text(precision);
        default:
            Invalid();
        }
    }

    // For integers, precision is a minimum digit count: 42 with precision 5 gives "00042".
    static String ZeroFill(std::string digits, int precision) {
        if (precision > 0 && digits.size() < static_cast<size_t>(precision))
            digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
        return Ascii(digits);
    }

    String Integer(int precision) {
        const TVarRec& arg = NextArg();
        int64_t value = 0;
        if (!arg.TryInt64(value))
            Invalid();
        // The unsigned negation gives the most negative int64 its true magnitude, and the '-' goes
        // before any zero fill, as in "-00042".
        uint64_t magnitude =
            value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        String digits = ZeroFill(std::to_string(magnitude), precision);
        return value < 0 ? u"-" + digits : digits;
    }

    // Prints the 64-bit pattern, but a 32-bit integer argument is masked to 32 bits. For example,
    // -1 as vtInteger gives "4294967295" with %u and "FFFFFFFF" with %x. Hex digits are upper case
    // for both 'x' and 'X'.
    String Unsigned(int precision, int base) {
        const TVarRec& arg = NextArg();
        int64_t value = 0;
        if (!arg.TryInt64(value))
            Invalid();
        uint64_t bits = static_cast<uint64_t>(value);
        bool narrow =
            arg.Kind() == TVarKind::vtInteger ||
            (arg.Kind() == TVarKind::vtVariant && arg.AsVariant().Type() == TVarType::Integer);
        if (narrow)
            bits &= 0xFFFFFFFFu;
        char buffer[24];
        auto res = std::to_chars(buffer, buffer + sizeof buffer, bits, base);
        std::string digits(buffer, res.ptr);
        for (char& c : digits)
            if (c >= 'a' && c <= 'f')
                c = static_cast<char>(c - 'a' + 'A');
        return ZeroFill(digits, precision);
    }

    // Accepts extended and currency arguments, and Variants holding currency, double or date-time.
    // Integer arguments are refused.
    String Float(Char type, int precision) {
        const TVarRec& arg = NextArg();
        TDecimal d;
        switch (arg.Kind()) {
        case TVarKind::vtExtended:
            d = FromDouble(arg.AsExtended());
            break;
        case TVarKind::vtCurrency:
            d = FromCurrency(arg.AsCurrency());
            break;
        case TVarKind::vtVariant: {
            const Variant& v = arg.AsVariant();
            if (v.Type() == TVarType::Currency)
                d = FromCurrency(v.AsCurrency());
            else if (v.Type() == TVarType::Double || v.Type() == TVarType::DateTime)
                d = FromDouble(v.AsFloat());
            else
                Invalid();
            break;
        }
        default:
            Invalid();
        }
        // Infinity and NaN print as "INF", "-INF" or "NAN", whatever the precision.
        if (d.Special)
            return Ascii(d.Negative ? "-" + d.Digits : d.Digits);
        const int maxDigits = 18;
        String body;
        bool zero = false;
        switch (type) {
        case u'e': {
            // Precision for e and g defaults to 15 significant digits and is clamped to 1..18.
            int p = precision < 0 ? 15 : std::clamp(precision, 1, maxDigits);
            body = ScientificDigits(d, p, false, FSettings);
            TDecimal r = d;
            RoundAt(r, p);
            // The zero test uses the rounded value, so a negative that rounds to zero prints
            // without its sign.
            zero = IsZero(r);
            break;
        }
        case u'g': {
            int p = precision < 0 ? 15 : std::clamp(precision, 1, maxDigits);
            body = GeneralDigits(d, p, FSettings);
            TDecimal r = d;
            RoundAt(r, p);
            zero = IsZero(r);
            break;
        }
        case u'm': {
            // The decimals default to the settings' CurrencyDecimals. MoneyText places the sign
            // itself, so the result returns before the sign step.
            int p = precision < 0 ? FSettings.CurrencyDecimals : std::min(precision, maxDigits);
            return MoneyText(d, p, FSettings, MoneyFormat());
        }
        default: { // f, n
            // f and n default to 2 decimals. n adds thousand separators, so 1234567.891 gives
            // "1,234,567.89" with ',' and '.' as separators.
            int p = precision < 0 ? 2 : std::min(precision, maxDigits);
            body = FixedDigits(d, p, type == u'n', FSettings);
            TDecimal r = d;
            RoundAt(r, r.Exponent + p);
            zero = IsZero(r);
            break;
        }
        }
        return d.Negative && !zero ? u"-" + body : body;
    }

    String Pointer() {
        const void* address = nullptr;
        if (!NextArg().TryAddress(address))
            Invalid();
        char buffer[24];
        auto res =
            std::to_chars(buffer, buffer + sizeof buffer, reinterpret_cast<uintptr_t>(address), 16);
        std::string digits(buffer, res.ptr);
        for (char& c : digits)
            if (c >= 'a' && c <= 'f')
                c = static_cast<char>(c - 'a' + 'A');
        // Zero-pads to two hex digits per byte of a pointer, which is 16 digits where pointers are
        // 8 bytes.
        digits.insert(0, sizeof(void*) * 2 - digits.size(), '0');
        return Ascii(digits);
    }

    String Text(int precision) {
        String text;
        if (!NextArg().TryText(text))
            Invalid();
        // The precision cuts the text to that many UTF-16 units, so "%.3s" of "abcdef" gives
        // "abc".
        if (precision >= 0 && text.size() > static_cast<size_t>(precision))
            text.resize(static_cast<size_t>(precision));
        return text;
    }

    StringView FFormat;
    std::span<const TVarRec> FArgs;
    const TFormatSettings& FSettings;
    // FPos is the read position in FFormat. FNext is the index of the next argument to consume.
    size_t FPos = 0;
    size_t FNext = 0;
};

} // namespace

// Each call gets its own formatter, so no parsing state carries between calls; only the money
// format is shared.
String Format(StringView format, std::span<const TVarRec> args, const TFormatSettings& settings) {
    return TFormatter(format, args, settings).Run();
}

} // namespace tesvora
