/*
 * Reads the user's currency symbol and the two currency pattern numbers from the Windows locale; a
 * number falls back to a fixed value when its locale text is missing, holds anything but digits or
 * exceeds the allowed maximum.
 */
#include "platform/CurrencyFormat.h"

#include <windows.h>

namespace tesvora::platform {

namespace {
std::u16string LocaleText(LCTYPE type) {
    wchar_t buffer[32];
    int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 32);
    // n counts the terminating zero, so 0 (failure) and 1 (empty text) both give an empty string.
    if (n <= 1)
        return {};
    return std::u16string(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(n - 1));
}

uint8_t LocaleNumber(LCTYPE type, uint8_t fallback, uint8_t maximum) {
    std::u16string text = LocaleText(type);
    if (text.empty())
        return fallback;
    unsigned value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            return fallback;
        value = value * 10 + static_cast<unsigned>(c - u'0');
        // The bound is checked after each digit, so a long text stops before it could overflow;
        // e.g. "16" against maximum 15 gives the fallback.
        if (value > maximum)
            return fallback;
    }
    return static_cast<uint8_t>(value);
}
} // namespace

CurrencyLayout ReadCurrencyLayout() {
    CurrencyLayout layout;
    layout.CurrencyString = LocaleText(LOCALE_SCURRENCY);
    layout.CurrencyFormat = LocaleNumber(LOCALE_ICURRENCY, 0, 3);
    layout.NegCurrFormat = LocaleNumber(LOCALE_INEGCURR, 1, 15);
    return layout;
}

} // namespace tesvora::platform
