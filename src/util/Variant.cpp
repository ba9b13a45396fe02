/*
 * Converts a Variant between its kinds, compares numeric kinds by value, and builds debug text.
 * Every As* method switches on the stored alternative. Most numeric paths go through AsFloat. Any
 * value that cannot be read raises EConvertError through CannotConvert, whose message shows the
 * value by DebugText. FloatText writes numbers with the locale's decimal separator, and
 * ParseNumber reads them back, accepting that separator or a full stop.
 */
#include "util/Variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "util/DateTime.h"
#include "util/Exceptions.h"
#include "util/FormatSettings.h"

namespace tesvora {

namespace {
[[noreturn]] void CannotConvert(const Variant& v, const char16_t* target) {
    // DebugText of Bytes does not call AsString, so AsString raising for Bytes cannot recurse
    // through here.
    throw EConvertError(u"Could not convert variant of type (" + v.DebugText() + u") into type (" +
                        target + u")");
}

String FloatText(double d) {
    char buffer[64];
    // Fifteen significant digits, so 0.1 gives "0.1" and 1e20 gives "1e+20"; the full stop is then
    // swapped for the locale's separator.
    std::snprintf(buffer, sizeof buffer, "%.15g", d);
    String text = Ascii(buffer);
    Char sep = FormatSettings().DecimalSeparator;
    for (Char& c : text)
        if (c == u'.')
            c = sep;
    return text;
}

// Parses text in the locale's number form (or with a full stop).
bool ParseNumber(const String& text, double& out) {
    std::string narrow;
    Char sep = FormatSettings().DecimalSeparator;
    for (Char c : text) {
        // Both the locale separator and a full stop become '.'; any non-ASCII unit rejects the
        // whole text.
        if (c == sep || c == u'.')
            narrow.push_back('.');
        else if (c < 128)
            narrow.push_back(static_cast<char>(c));
        else
            return false;
    }
    size_t b = narrow.find_first_not_of(' '), e = narrow.find_last_not_of(' ');
    if (b == std::string::npos)
        return false;
    narrow = narrow.substr(b, e - b + 1);
    // A leading plus is dropped because std::from_chars does not take one. With a comma separator,
    // " +1,5 " reads as 1.5.
    if (!narrow.empty() && narrow.front() == '+')
        narrow.erase(0, 1);
    auto [p, ec] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), out);
    // The trimmed text must be consumed entirely, so "12abc" is rejected.
    return ec == std::errc{} && p == narrow.data() + narrow.size();
}
} // namespace

String Variant::AsString() const {
    switch (Type()) {
    case TVarType::Unassigned:
    case TVarType::Null:
        return {};
    case TVarType::Boolean:
        return std::get<bool>(FValue) ? u"True" : u"False";
    case TVarType::Integer:
        return Ascii(std::to_string(std::get<int32_t>(FValue)));
    case TVarType::Int64:
        return Ascii(std::to_string(std::get<int64_t>(FValue)));
    case TVarType::Double:
        return FloatText(std::get<double>(FValue));
    case TVarType::Currency: {
        // Shortest text: trailing zeros of the four decimals dropped.
        String t = std::get<Currency>(FValue).ToFixed(4, FormatSettings().DecimalSeparator);
        // Trailing zeros of the four decimals go, then a bare separator. With a full stop as
        // separator, "12.5000" gives "12.5" and "3.0000" gives "3".
        while (t.back() == u'0')
            t.pop_back();
        if (t.back() == FormatSettings().DecimalSeparator)
            t.pop_back();
        return t;
    }
    case TVarType::DateTime: {
        TDateTime d = std::get<TDateTimeValue>(FValue).Value;
        return FormatDateTime(u"c", d);
    }
    case TVarType::String:
        return std::get<String>(FValue);
    case TVarType::Bytes:
        CannotConvert(*this, u"String");
    }
    return {};
}

int64_t Variant::AsInt64() const {
    switch (Type()) {
    case TVarType::Boolean:
        // True reads as -1, as in AsFloat.
        return std::get<bool>(FValue) ? -1 : 0;
    case TVarType::Integer:
        return std::get<int32_t>(FValue);
    case TVarType::Int64:
        return std::get<int64_t>(FValue);
    case TVarType::Double:
    case TVarType::DateTime:
    case TVarType::Currency: {
        double d = AsFloat();
        // The negated test also rejects NaN; 9.2e18 stays just below the int64 limit.
        if (!(std::fabs(d) < 9.2e18))
            CannotConvert(*this, u"Int64");
        // nearbyint uses the current rounding mode, by default to nearest with ties to even, so
        // 2.5 gives 2.
        return static_cast<int64_t>(std::nearbyint(d));
    }
    case TVarType::String: {
        const String& s = std::get<String>(FValue);
        // Spaces are trimmed but, unlike ParseNumber, no plus sign is removed and no fraction is
        // read, so "7.0" raises.
        std::string narrow = ToUtf8(s);
        size_t b = narrow.find_first_not_of(' '), e = narrow.find_last_not_of(' ');
        if (b != std::string::npos) {
            narrow = narrow.substr(b, e - b + 1);
            int64_t v = 0;
            auto [p, ec] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), v);
            if (ec == std::errc{} && p == narrow.data() + narrow.size())
                return v;
        }
        CannotConvert(*this, u"Int64");
    }
    default:
        CannotConvert(*this, u"Int64");
    }
}

int32_t Variant::AsInteger() const {
    int64_t v = AsInt64();
    // The range is checked after reading as Int64, so an Int64 of 3000000000 raises with target
    // Integer.
    if (v < INT32_MIN || v > INT32_MAX)
        CannotConvert(*this, u"Integer");
    return static_cast<int32_t>(v);
}

double Variant::AsFloat() const {
    switch (Type()) {
    case TVarType::Boolean:
        return std::get<bool>(FValue) ? -1.0 : 0.0;
    case TVarType::Integer:
        return std::get<int32_t>(FValue);
    case TVarType::Int64:
        return static_cast<double>(std::get<int64_t>(FValue));
    case TVarType::Double:
        return std::get<double>(FValue);
    case TVarType::Currency:
        return std::get<Currency>(FValue).ToDouble();
    case TVarType::DateTime:
        // A date-time reads as its day count, with the time of day as the fraction.
        return std::get<TDateTimeValue>(FValue).Value;
    case TVarType::String: {
        double d = 0;
        if (ParseNumber(std::get<String>(FValue), d))
            return d;
        CannotConvert(*this, u"Double");
    }
    default:
        CannotConvert(*this, u"Double");
    }
}

bool Variant::AsBoolean() const {
    switch (Type()) {
    case TVarType::Boolean:
        return std::get<bool>(FValue);
    case TVarType::String: {
        String s = std::get<String>(FValue);
        for (Char& c : s)
            if (c >= u'a' && c <= u'z')
                c = static_cast<Char>(c - 32);
        if (s == u"TRUE")
            return true;
        if (s == u"FALSE")
            return false;
        // Only ASCII letters are folded. Any other text must be a number, nonzero meaning true;
        // otherwise AsFloat raises with target Double.
        return AsFloat() != 0;
    }
    default:
        // Null and unassigned reach AsFloat and raise there.
        return AsFloat() != 0;
    }
}

Currency Variant::AsCurrency() const {
    if (Type() == TVarType::Currency)
        return std::get<Currency>(FValue);
    // Integers skip the double route, so large values keep every digit.
    if (Type() == TVarType::Integer || Type() == TVarType::Int64)
        return Currency::FromUnits(AsInt64());
    double d = AsFloat();
    // The value is scaled to Currency's raw units and rounded in the current rounding mode; the
    // range check mirrors AsInt64.
    double scaled = std::nearbyint(d * Currency::Scale);
    if (!(std::fabs(scaled) < 9.2e18))
        CannotConvert(*this, u"Currency");
    return Currency::FromRaw(static_cast<int64_t>(scaled));
}

TDateTime Variant::AsDateTime() const {
    if (Type() == TVarType::DateTime)
        return std::get<TDateTimeValue>(FValue).Value;
    // Text is refused rather than parsed as a date. Other kinds read as a day count, so Integer 1
    // gives 1.0.
    if (Type() == TVarType::String)
        CannotConvert(*this, u"Date");
    return AsFloat();
}

const TBytes& Variant::AsBytes() const {
    if (Type() != TVarType::Bytes)
        CannotConvert(*this, u"Bytes");
    return std::get<TBytes>(FValue);
}

bool operator==(const Variant& a, const Variant& b) {
    auto numeric = [](TVarType t) {
        return t == TVarType::Integer || t == TVarType::Int64 || t == TVarType::Double ||
               t == TVarType::Currency || t == TVarType::Boolean;
    };
    if (numeric(a.Type()) && numeric(b.Type())) {
        // Currency takes precedence, then Double, else Int64. Boolean true equals Integer -1, and
        // Integer 5 equals Int64 5.
        if (a.Type() == TVarType::Currency || b.Type() == TVarType::Currency)
            return a.AsCurrency() == b.AsCurrency();
        if (a.Type() == TVarType::Double || b.Type() == TVarType::Double)
            return a.AsFloat() == b.AsFloat();
        return a.AsInt64() == b.AsInt64();
    }
    // Other pairs must share the alternative, so String "1" differs from Integer 1, and a DateTime
    // differs from a Double of the same number. Null equals Null.
    return a.FValue == b.FValue;
}

String Variant::DebugText() const {
    switch (Type()) {
    case TVarType::Unassigned:
        return u"Unassigned";
    case TVarType::Null:
        return u"Null";
    case TVarType::Bytes:
        return u"Bytes[" + Ascii(std::to_string(std::get<TBytes>(FValue).size())) + u"]";
    default:
        return AsString();
    }
}

Variant NullToZero(const Variant& value) {
    // Only Null is replaced; an unassigned value is returned unchanged.
    return value.IsNull() ? Variant(int32_t{0}) : value;
}

String NullToEmpty(const Variant& value) {
    return value.IsNullOrEmpty() ? String() : value.AsString();
}

} // namespace tesvora
