// SPDX-License-Identifier: Apache-2.0
// Wall-clock time and the local offset from UTC.
#pragma once

namespace vesk2::platform {

struct SystemTime {
    int year, month, day, hour, minute, second, milliseconds;
};

// Now, in UTC or in local time (the TZ rules of the C library).
SystemTime CurrentTime(bool utc);

// Minutes east of UTC now, daylight time included; false when the local
// time cannot be determined.
bool LocalUtcOffsetMinutes(int* minutesEast);

}  // namespace vesk2::platform
