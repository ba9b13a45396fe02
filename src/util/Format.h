// Typed argument lists and Delphi-style Format.
//
// TVarRec is one value of an argument list ("array of const"): a kind tag and
// the value. Texts are owned copies, so a TConstArray stays valid after the
// caller's variables are gone; pointers, objects and class references are
// carried as addresses and never dereferenced here.
//
// Format fills a format text with a TConstArray. A format specifier is
//
//     "%" [index ":"] ["-"] [width] ["." precision] type
//
// index, width and precision are decimal numbers or "*" (taken from the next
// argument, which must be an integer). An index selects the argument and the
// following specifiers continue after it. "-" aligns left within width; the
// default is right alignment. "%%" is one percent sign. The types:
//
//   d  signed decimal; precision = minimum number of digits (zero-filled)
//   u  unsigned decimal (a negative Integer is read as 32 bits, Int64 as 64)
//   x  upper-case hexadecimal, unsigned like u; precision = minimum digits
//   f  fixed "-ddd.ddd", precision = decimals (default 2)
//   n  as f with thousand separators
//   m  money: as n in the process's currency format, precision default
//      CurrencyDecimals
//   e  scientific "-d.ddd...E+ddd", precision = significant digits (default
//      15), at least three exponent digits
//   g  the shorter of fixed and scientific, precision = significant digits
//      (default 15), trailing zeros removed; scientific when the integer part
//      has more digits than the precision or the value is below 0.00001, with
//      the exponent sign only when negative ("1.2E008", "1E-006")
//   p  address as upper-case hexadecimal, two digits per byte of a pointer
//   s  text; precision = maximum number of characters
//
// Floating-point values are read to 15 significant digits and then rounded
// half away from zero, so 1.005 with "%.2f" gives "1.01" as a user expects.
// Currency values are exact. Decimal and thousand separators come from the
// TFormatSettings passed (the process's by default).
//
// Failure: EConvertError "Format '<format>' invalid or incompatible with
// argument" for an unknown type letter, a malformed specifier or an argument
// of the wrong kind; "No argument for format '<format>'" when the list runs
// out.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <type_traits>
#include <variant>
#include <vector>

#include "util/Currency.h"
#include "util/FormatSettings.h"
#include "util/Types.h"
#include "util/Variant.h"

namespace tesvora {

class TObject;

// The kinds in their classic numbering; the numbers are part of the
// structured log's interface.
enum class TVarKind : uint8_t {
    vtInteger = 0,
    vtBoolean = 1,
    vtChar = 2,
    vtExtended = 3,
    vtString = 4,
    vtPointer = 5,
    vtPChar = 6,
    vtObject = 7,
    vtClass = 8,
    vtWideChar = 9,
    vtPWideChar = 10,
    vtAnsiString = 11,
    vtCurrency = 12,
    vtVariant = 13,
    vtInterface = 14,
    vtWideString = 15,
    vtInt64 = 16,
    vtUnicodeString = 17,
};

class TVarRec {
    // One alternative per kind, at the kind's number.
    using TStorage =
        std::variant<int32_t, bool, char, double, AnsiString, const void*, AnsiString,
                     const TObject*, const void*, char16_t, String, AnsiString, Currency, Variant,
                     std::shared_ptr<void>, String, int64_t, String>;

public:
    // An Integer 0.
    TVarRec() : FValue(std::in_place_index<0>, 0) {}

    // Implicit conversions for the usual C++ values, so that an argument list
    // reads {name, count, 2.5}. Integers of up to 32 bits are vtInteger,
    // wider or unsigned 32-bit ones vtInt64; char16_t is vtWideChar, char
    // vtChar; texts are vtUnicodeString (UTF-16), std::string vtAnsiString,
    // const char* vtPChar.
    TVarRec(bool v) : FValue(std::in_place_index<1>, v) {}
    TVarRec(char v) : FValue(std::in_place_index<2>, v) {}
    TVarRec(char16_t v) : FValue(std::in_place_index<9>, v) {}
    template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char> &&
             !std::is_same_v<I, char16_t>) TVarRec(I v) {
        if constexpr (std::is_signed_v<I> && sizeof(I) <= 4)
            FValue.template emplace<0>(static_cast<int32_t>(v));
        else if constexpr (!std::is_signed_v<I> && sizeof(I) < 4)
            FValue.template emplace<0>(static_cast<int32_t>(v));
        else
            FValue.template emplace<16>(static_cast<int64_t>(v));
    }
    TVarRec(double v) : FValue(std::in_place_index<3>, v) {}
    TVarRec(float v) : FValue(std::in_place_index<3>, v) {}
    TVarRec(Currency v) : FValue(std::in_place_index<12>, v) {}
    TVarRec(const Variant& v) : FValue(std::in_place_index<13>, v) {}
    TVarRec(String v) : FValue(std::in_place_index<17>, std::move(v)) {}
    TVarRec(StringView v) : FValue(std::in_place_index<17>, String(v)) {}
    TVarRec(const char16_t* v) : FValue(std::in_place_index<17>, String(v ? v : u"")) {}
    TVarRec(AnsiString v) : FValue(std::in_place_index<11>, std::move(v)) {}
    TVarRec(const char* v) : FValue(std::in_place_index<6>, AnsiString(v ? v : "")) {}
    TVarRec(const TObject* v) : FValue(std::in_place_index<7>, v) {}
    TVarRec(const void* v) : FValue(std::in_place_index<5>, v) {}
    TVarRec(std::nullptr_t) : FValue(std::in_place_index<5>, nullptr) {}

    // The kinds without a natural C++ spelling.
    // A short string: 8-bit text cut to 255 bytes.
    static TVarRec ShortString(AnsiString text);
    static TVarRec PWideChar(String text);
    static TVarRec WideString(String text);
    static TVarRec Class(const void* classRef);
    static TVarRec Interface(std::shared_ptr<void> intf);

    [[nodiscard]] TVarKind Kind() const { return static_cast<TVarKind>(FValue.index()); }

    // Typed access; each raises EConvertError when the kind differs.
    [[nodiscard]] int32_t AsInteger() const { return Get<0>(); }
    [[nodiscard]] bool AsBoolean() const { return Get<1>(); }
    [[nodiscard]] char AsChar() const { return Get<2>(); }
    [[nodiscard]] double AsExtended() const { return Get<3>(); }
    [[nodiscard]] const AnsiString& AsShortString() const { return Get<4>(); }
    [[nodiscard]] const void* AsPointer() const { return Get<5>(); }
    [[nodiscard]] const AnsiString& AsPChar() const { return Get<6>(); }
    [[nodiscard]] const TObject* AsObject() const { return Get<7>(); }
    [[nodiscard]] const void* AsClass() const { return Get<8>(); }
    [[nodiscard]] char16_t AsWideChar() const { return Get<9>(); }
    [[nodiscard]] const String& AsPWideChar() const { return Get<10>(); }
    [[nodiscard]] const AnsiString& AsAnsiString() const { return Get<11>(); }
    [[nodiscard]] Currency AsCurrency() const { return Get<12>(); }
    [[nodiscard]] const Variant& AsVariant() const { return Get<13>(); }
    [[nodiscard]] const std::shared_ptr<void>& AsInterface() const { return Get<14>(); }
    [[nodiscard]] const String& AsWideString() const { return Get<15>(); }
    [[nodiscard]] int64_t AsInt64() const { return Get<16>(); }
    [[nodiscard]] const String& AsUnicodeString() const { return Get<17>(); }

    // Any of the text and character kinds (and a Variant) as UTF-16; 8-bit
    // kinds are decoded in the ANSI code page. False for the other kinds.
    [[nodiscard]] bool TryText(String& out) const;
    // vtInteger and vtInt64 (and a Variant holding an integer).
    [[nodiscard]] bool TryInt64(int64_t& out) const;
    // The address carried by vtPointer, vtObject, vtClass, vtInterface.
    [[nodiscard]] bool TryAddress(const void*& out) const;

private:
    template <size_t N> const std::variant_alternative_t<N, TStorage>& Get() const {
        if (FValue.index() != N)
            WrongKind(static_cast<TVarKind>(N));
        return std::get<N>(FValue);
    }
    [[noreturn]] void WrongKind(TVarKind wanted) const;

    TStorage FValue;
};

using TConstArray = std::vector<TVarRec>;

// The currency layout used by "%m": the symbol, its place for positive
// amounts (0 "$1", 1 "1$", 2 "$ 1", 3 "1 $") and for negative ones (the
// sixteen Windows layouts 0 "($1)" .. 15 "(1 $)"). Read once from the
// platform; tests replace it with TScopedMoneyFormat.
struct TMoneyFormat {
    String CurrencyString;
    uint8_t CurrencyFormat = 0;
    uint8_t NegCurrFormat = 1;
};
const TMoneyFormat& MoneyFormat();
void SetMoneyFormat(const TMoneyFormat& format);

class TScopedMoneyFormat {
public:
    explicit TScopedMoneyFormat(const TMoneyFormat& format);
    ~TScopedMoneyFormat();
    TScopedMoneyFormat(const TScopedMoneyFormat&) = delete;
    TScopedMoneyFormat& operator=(const TScopedMoneyFormat&) = delete;

private:
    TMoneyFormat FSaved;
};

[[nodiscard]] String Format(StringView format, std::span<const TVarRec> args,
                            const TFormatSettings& settings);
[[nodiscard]] inline String Format(StringView format, std::span<const TVarRec> args) {
    return Format(format, args, FormatSettings());
}
[[nodiscard]] inline String Format(StringView format, std::initializer_list<TVarRec> args) {
    return Format(format, std::span<const TVarRec>(args.begin(), args.size()), FormatSettings());
}
[[nodiscard]] inline String Format(StringView format, std::initializer_list<TVarRec> args,
                                   const TFormatSettings& settings) {
    return Format(format, std::span<const TVarRec>(args.begin(), args.size()), settings);
}

} // namespace tesvora
