/*
 * Sends every local-time read through an optional override function; when none is set,
 * SystemLocalNow answers.
 */
#include "platform/Clock.h"

namespace tesvora::platform {

namespace {
std::function<LocalTime()>& Override() {
    static std::function<LocalTime()> clock;
    return clock;
}
} // namespace

void SetClockOverride(std::function<LocalTime()> clock) {
    Override() = std::move(clock);
}

LocalTime LocalNow() {
    auto& clock = Override();
    return clock ? clock() : SystemLocalNow();
}

uint32_t MillisecondsSinceMidnight() {
    LocalTime t = LocalNow();
    // For 01:02:03.004 this gives ((1*60+2)*60+3)*1000+4 = 3723004.
    return static_cast<uint32_t>(((t.Hour * 60 + t.Minute) * 60 + t.Second) * 1000 + t.MilliSecond);
}

} // namespace tesvora::platform
