// The process's currency layout: symbol and the place of symbol and sign.
//
// Windows: the user's locale (LOCALE_SCURRENCY, LOCALE_ICURRENCY,
// LOCALE_INEGCURR). POSIX has no per-user Windows locale; it answers an empty
// symbol with a leading minus sign, so money amounts print as plain numbers.
#pragma once

#include <cstdint>
#include <string>

namespace tesvora::platform {

struct CurrencyLayout {
    std::u16string CurrencyString;
    // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
    uint8_t CurrencyFormat = 0;
    // The sixteen negative layouts of Windows, 0 "($1)" to 15 "(1 $)".
    uint8_t NegCurrFormat = 1;
};

[[nodiscard]] CurrencyLayout ReadCurrencyLayout();

} // namespace tesvora::platform
