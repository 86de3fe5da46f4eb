// SPDX-License-Identifier: Apache-2.0
#include "platform/clock.h"

#include <time.h>

#include <cerrno>

namespace vesk2::platform {

SystemTime CurrentTime(bool utc) {
    // The time calls may set errno, so the caller's value is put back at the end.
    int saved = errno;
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm parts = {};
    if (utc) {
        gmtime_r(&now.tv_sec, &parts);
    } else {
        localtime_r(&now.tv_sec, &parts);
    }
    errno = saved;
    // struct tm counts years from 1900 and months from 0. Milliseconds are cut, not rounded:
    // 999999999 ns gives 999.
    return {
        parts.tm_year + 1900, parts.tm_mon + 1,          parts.tm_mday, parts.tm_hour, parts.tm_min,
        parts.tm_sec,         int(now.tv_nsec / 1000000)};
}

bool LocalUtcOffsetMinutes(int* minutesEast) {
    int saved = errno;
    time_t now = time(nullptr);
    struct tm parts = {};
    bool ok = now != time_t(-1) && localtime_r(&now, &parts) != nullptr;
    // tm_gmtoff is in seconds east of UTC, daylight time included: 19800 gives 330, -12600 gives
    // -210. On failure the output stays untouched.
    if (ok) *minutesEast = int(parts.tm_gmtoff / 60);
    errno = saved;
    return ok;
}

}  // namespace vesk2::platform
