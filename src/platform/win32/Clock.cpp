/*
 * Wraps the Windows clock: the current local time with milliseconds as a LocalTime, and a blocking
 * pause of the calling thread.
 */
#include "platform/Clock.h"

#include <windows.h>

namespace tesvora::platform {

LocalTime SystemLocalNow() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}

void SleepMilliseconds(unsigned ms) {
    Sleep(ms);
}

} // namespace tesvora::platform
