/*
 * Gives the current local time as calendar fields with milliseconds, and sleeps for whole
 * milliseconds.
 */
#include "platform/Clock.h"

#include <ctime>
#include <sys/time.h>
#include <time.h>

namespace tesvora::platform {

LocalTime SystemLocalNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    // The year is counted from 1900 and the month from 0 in tm, so both are shifted; 123456789 ns
    // becomes 123 ms.
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(ts.tv_nsec / 1000000)};
}

void SleepMilliseconds(unsigned ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // The time left is written back into ts, so a retry sleeps only the remainder.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

} // namespace tesvora::platform
