// SPDX-License-Identifier: Apache-2.0
// Wall-clock time from the system clock and the time-zone information.
#include "platform/clock.h"

#include <windows.h>

#include "platform/windows/wide.h"

namespace vesk2::platform {

SystemTime CurrentTime(bool utc) {
    win::KeepLastError keep;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    SYSTEMTIME parts = {};
    if (utc) {
        FileTimeToSystemTime(&now, &parts);
    } else {
        FILETIME local;
        // The shift to local time happens on the 64-bit count, so that the split into fields below
        // carries over into the day, month and year by itself.
        FileTimeToLocalFileTime(&now, &local);
        FileTimeToSystemTime(&local, &parts);
    }
    return {parts.wYear,   parts.wMonth,  parts.wDay,         parts.wHour,
            parts.wMinute, parts.wSecond, parts.wMilliseconds};
}

bool LocalUtcOffsetMinutes(int* minutesEast) {
    win::KeepLastError keep;
    TIME_ZONE_INFORMATION zone;
    DWORD state = GetTimeZoneInformation(&zone);
    if (state == TIME_ZONE_ID_INVALID) return false;
    long bias = zone.Bias;
    // The bias is what must be added to local time to get UTC, hence the change of sign. A `Bias`
    // of -60 with a `DaylightBias` of -60 sums to -120 and gives 120 minutes east.
    bias += state == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : zone.StandardBias;
    *minutesEast = int(-bias);
    return true;
}

}  // namespace vesk2::platform
