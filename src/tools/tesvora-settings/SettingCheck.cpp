/*
 * Checks text typed for a setting against the Read* parser of its kind and, for the settings in
 * kSettingBounds, against an inclusive numeric range; floats without an entry are held to
 * kLargestAmount instead. CheckSettingValue either returns the text to store or throws through
 * Refuse, whose message quotes AllowedSettingValues, so the refusal and the description of what is
 * allowed come from one source. Only floats come back changed, with their decimal mark rewritten.
 */
#include "SettingCheck.h"

#include <array>
#include <cmath>
#include <optional>

#include "settings/HotelSetupKL.h"
#include "settings/SettingValue.h"
#include "util/Exceptions.h"
#include "util/FormatSettings.h"

namespace tesvora::tools {

namespace {

// The settings whose readers take fewer values than their kind holds.
struct TSettingBounds {
    TSetting Setting;
    // Both limits are inclusive, so 0 and 100 both pass for a VAT rate.
    double Min;
    double Max;
    StringView Meaning;
};

// The export keeps the accounting system in one byte and knows systems 0 to
// 27; the decimal separator of its amounts is one of three; VAT rates and
// percentages are parts of a hundred.
constexpr StringView kPercent = u"a percentage from 0 to 100";
const std::array<TSettingBounds, 12> kSettingBounds = {{
    {hsEconomySystem, 0, 27,
     u"the number of an accounting system from 0 to 27 (0 none, 1 Concorde 4.5, 2 Kompas, "
     u"3 Hogia, 4 Navision, 5 Hansa, 6 Visma Global, 7 Visma, ...)"},
    {hsExportDecimalSeparator, 1, 3, u"1 (the regional setting), 2 (a point) or 3 (a comma)"},
    {hsVatValue0, 0, 100, u"a VAT rate from 0 to 100 percent"},
    {hsVATValue1, 0, 100, u"a VAT rate from 0 to 100 percent"},
    {hsVATValue2, 0, 100, u"a VAT rate from 0 to 100 percent"},
    {hsVATValue3, 0, 100, u"a VAT rate from 0 to 100 percent"},
    {hsVATValue4, 0, 100, u"a VAT rate from 0 to 100 percent"},
    {hsVATValue5, 0, 100, u"a VAT rate from 0 to 100 percent"},
    {hsAuthorizeCreditCardPercent, 0, 100, kPercent},
    {hsProcentExchange, 0, 100, kPercent},
    {hsProcentSettlement, 0, 100, kPercent},
    {hsProcentProduct, 0, 100, kPercent},
}};

// Any other number must stay within what an amount of the hotel system
// (a currency value) holds.
constexpr double kLargestAmount = 922337203685477.0;

// nullptr means the setting has no tighter range than its kind.
const TSettingBounds* BoundsOf(TSetting s) {
    for (const TSettingBounds& bounds : kSettingBounds)
        if (bounds.Setting == s)
            return &bounds;
    return nullptr;
}

String KindValues(TSetting s) {
    switch (Setting[s].Kind) {
    case skBoolean:
        return u"true or false";
    case skInteger:
        return u"a whole number";
    case skFloat:
        return u"a number, with a point or a comma before the decimals";
    case skTime:
        return u"a time of day as h:nn or h:nn:ss";
    case skDateTime:
    case skDateTimeYYYYMMDD:
        return u"a date and time";
    case skString:
        return u"any text";
    default:
        return u"no value this tool can write";
    }
}

// The number with either decimal separator, given with the one the
// readers take.
std::optional<String> WithReadersSeparator(StringView text) {
    // Every '.' or ',' becomes the current format's separator, so "12,5" and "12.5" give the same
    // text; text that still fails ReadSettingFloat yields nullopt.
    const Char own = FormatSettings().DecimalSeparator;
    String converted(text);
    for (Char& c : converted)
        if (c == u'.' || c == u',')
            c = own;
    if (ReadSettingFloat(converted))
        return converted;
    return std::nullopt;
}

[[noreturn]] void Refuse(TSetting s, StringView text) {
    throw Exception(u"'" + String(text) + u"' cannot be stored in " + String(SettingName(s)) +
                    u": it takes " + AllowedSettingValues(s));
}

} // namespace

String AllowedSettingValues(TSetting s) {
    if (const TSettingBounds* bounds = BoundsOf(s))
        return String(bounds->Meaning);
    return KindValues(s);
}

String CheckSettingValue(TSetting s, StringView text) {
    const TSettingBounds* bounds = BoundsOf(s);
    // Finiteness is tested first, so NaN and infinity never pass; without bounds the magnitude
    // must not exceed kLargestAmount, e.g. -1e15 is refused.
    const auto within = [&](double value) {
        return std::isfinite(value) &&
               (bounds != nullptr ? value >= bounds->Min && value <= bounds->Max
                                  : std::fabs(value) <= kLargestAmount);
    };
    switch (Setting[s].Kind) {
    case skBoolean:
        if (!ReadSettingBool(text))
            Refuse(s, text);
        return String(text);
    case skInteger: {
        const auto value = ReadSettingInt(text);
        // Integers are range-checked only when bounds exist: "28" fails for hsEconomySystem (Max
        // 27), while an integer setting without an entry takes whatever ReadSettingInt reads.
        if (!value || (bounds != nullptr && !within(*value)))
            Refuse(s, text);
        return String(text);
    }
    case skFloat: {
        const auto converted = WithReadersSeparator(text);
        // The converted text, not the typed one, is checked and returned for storage.
        if (!converted || !within(*ReadSettingFloat(*converted)))
            Refuse(s, text);
        return *converted;
    }
    case skTime:
        if (!ReadSettingTime(text))
            Refuse(s, text);
        return String(text);
    case skDateTime:
    case skDateTimeYYYYMMDD:
        // A result of 0 is taken as unreadable.
        if (ReadSettingDateTime(text) == 0)
            Refuse(s, text);
        return String(text);
    case skString:
        // Any text is accepted here, the empty one included.
        return String(text);
    default:
        Refuse(s, text);
    }
}

} // namespace tesvora::tools
