// Variant: the typed value of a field, a parameter or a setting.
//
// Kinds: unassigned (a fresh value), Null (the database's NULL), Boolean,
// 32- and 64-bit integers, floating point, Currency, date-time, String and
// bytes. Comparison with Null follows the framework's rule (Null equals only
// Null); conversions raise EConvertError when the value cannot be read as
// the type asked for.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "util/Currency.h"
#include "util/Types.h"

namespace tesvora {

enum class TVarType {
    Unassigned,
    Null,
    Boolean,
    Integer,
    Int64,
    Double,
    Currency,
    DateTime,
    String,
    Bytes
};

struct TNullTag {
    friend bool operator==(TNullTag, TNullTag) = default;
};
struct TDateTimeValue {
    TDateTime Value = 0;
    friend bool operator==(TDateTimeValue, TDateTimeValue) = default;
};
using TBytes = std::vector<uint8_t>;

class Variant {
public:
    Variant() = default;
    static Variant Null() { return Variant(TNullTag{}); }
    Variant(bool v) : FValue(v) {}
    Variant(int32_t v) : FValue(v) {}
    Variant(int64_t v) : FValue(v) {}
    Variant(double v) : FValue(v) {}
    Variant(Currency v) : FValue(v) {}
    Variant(String v) : FValue(std::move(v)) {}
    Variant(const char16_t* v) : FValue(String(v)) {}
    Variant(TBytes v) : FValue(std::move(v)) {}
    static Variant FromDateTime(TDateTime v) { return Variant(TDateTimeValue{v}); }

    [[nodiscard]] TVarType Type() const { return static_cast<TVarType>(FValue.index()); }
    [[nodiscard]] bool IsNull() const { return Type() == TVarType::Null; }
    [[nodiscard]] bool IsEmpty() const { return Type() == TVarType::Unassigned; }
    // Null or unassigned: no value at all.
    [[nodiscard]] bool IsNullOrEmpty() const { return IsNull() || IsEmpty(); }

    // Conversions. Null and unassigned convert to 0, false, empty text where
    // a number or text is asked for by the *OrDefault forms; the plain forms
    // raise EConvertError for them, as a Null field read as a number would.
    [[nodiscard]] String AsString() const; // Null and unassigned give empty text
    [[nodiscard]] int32_t AsInteger() const;
    [[nodiscard]] int64_t AsInt64() const;
    [[nodiscard]] double AsFloat() const;
    [[nodiscard]] bool AsBoolean() const;
    [[nodiscard]] Currency AsCurrency() const;
    [[nodiscard]] TDateTime AsDateTime() const;
    [[nodiscard]] const TBytes& AsBytes() const;

    // Strict equality of kind and value, except that the numeric kinds
    // compare by value (1 == 1.0 == Currency 1). Null equals only Null.
    friend bool operator==(const Variant& a, const Variant& b);

    // The stored value when it is of kind T (bool, int32_t, int64_t, double,
    // Currency, TDateTimeValue, String, TBytes), else none. Reads without a
    // copy, for comparisons over many rows.
    template <class T> [[nodiscard]] const T* GetIf() const { return std::get_if<T>(&FValue); }

    // Debug/golden text: "Null", "Unassigned", or the value's text.
    [[nodiscard]] String DebugText() const;

private:
    explicit Variant(TNullTag n) : FValue(n) {}
    explicit Variant(TDateTimeValue d) : FValue(d) {}
    std::variant<std::monostate, TNullTag, bool, int32_t, int64_t, double, Currency, TDateTimeValue,
                 String, TBytes>
        FValue;
};

// Null becomes the integer 0; any other value is returned unchanged.
[[nodiscard]] Variant NullToZero(const Variant& value);
// A number is never null: returned as it is, for code that treats field
// values and plain numbers alike.
[[nodiscard]] constexpr int32_t NullToZero(int32_t value) {
    return value;
}
[[nodiscard]] constexpr int64_t NullToZero(int64_t value) {
    return value;
}
[[nodiscard]] constexpr double NullToZero(double value) {
    return value;
}
// Null (or unassigned) becomes the empty text, anything else its text.
[[nodiscard]] String NullToEmpty(const Variant& value);

} // namespace tesvora
