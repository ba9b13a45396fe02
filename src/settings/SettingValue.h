// How a setting's stored text becomes a typed value and back.
//
// Reading (Read...) answers whether the text held a value of the kind; the
// settings access falls back to the catalogue default and then to false, 0
// or 0.0 when it does not. Writing (...Text) gives the text stored for a
// value. Numbers, times and date-times follow the process's regional
// settings (util/FormatSettings.h) where no fixed format is given.
//
// Stateless; safe on any thread as long as the regional settings are not
// being replaced meanwhile.
#pragma once

#include <optional>

#include "util/Types.h"

namespace tesvora {

// An integer text (true unless 0) or the words True and False (any case).
[[nodiscard]] std::optional<bool> ReadSettingBool(StringView text);
// A decimal integer within 32 bits: blanks before it, a sign, digits and
// nothing after them.
[[nodiscard]] std::optional<int32_t> ReadSettingInt(StringView text);
// A decimal number with the locale's decimal separator (no thousand
// separators), optionally with an exponent; blanks around it are ignored.
[[nodiscard]] std::optional<double> ReadSettingFloat(StringView text);
// A time of day "h:nn" or "h:nn:ss" with the locale's time separator (a
// colon is always accepted), hours below 24.
[[nodiscard]] std::optional<TDateTime> ReadSettingTime(StringView text);

// A date and time as the hotel system reads typed entries (the locale's
// formats, TString.ToDateTime); 0 when the text holds none.
[[nodiscard]] TDateTime ReadSettingDateTime(StringView text);

// "1" or "0".
[[nodiscard]] String SettingBoolText(bool value);
[[nodiscard]] String SettingIntText(int32_t value);
// The shortest text that reads back as the same number, with the locale's
// decimal separator.
[[nodiscard]] String SettingFloatText(double value);
// "hh:nn".
[[nodiscard]] String SettingTimeText(TDateTime value);
// The locale's short date format, one blank and its long time format.
[[nodiscard]] String SettingDateTimeText(TDateTime value);
// "yyyymmdd".
[[nodiscard]] String SettingDateTimeYYYYMMDDText(TDateTime value);

} // namespace tesvora
