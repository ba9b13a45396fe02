// The local wall clock and sleeping.
//
// Tests replace the clock with SetClockOverride (a log file that crosses
// midnight, a connection idle for 31 minutes); every time read in the
// framework goes through LocalNow so that the override reaches it.
#pragma once

#include <cstdint>
#include <functional>

namespace tesvora::platform {

struct LocalTime {
    int Year = 0, Month = 0, Day = 0;
    int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

[[nodiscard]] LocalTime LocalNow();
[[nodiscard]] uint32_t MillisecondsSinceMidnight();
void SleepMilliseconds(unsigned ms);

// An empty function restores the system clock.
void SetClockOverride(std::function<LocalTime()> clock);

// Implemented per platform; LocalNow adds the override on top.
[[nodiscard]] LocalTime SystemLocalNow();

} // namespace tesvora::platform
