// SPDX-License-Identifier: Apache-2.0
// Levels, marks, registration options and the configuration record of the
// logger.
#pragma once

#include <cstdint>
#include <string>

namespace vesk2::log {

enum LogLevel : int {
    kLevelFatal = 1,
    kLevelError = 2,  // the logger's own failure messages
    kLevelWarning = 3,
    kLevelInfo = 4,   // the banners, by default
    kLevelDebug = 5,  // almost every message of the library
    kLevelVerbose = 6,
};

// Bits of the options given at registration.
enum LogOptions : std::uint32_t {
    kOptionBannersAtDebug = 2,  // banners at level 5 instead of 4
    kOptionLazyOpen = 4,        // the first message opens the file
    kOptionPerUser = 8,         // always the per-user location
    kOptionUtc = 16,            // timestamps in UTC; the start banner shows the local offset
    kOptionRestricted = 32,     // the restricted security descriptor for the file
};

struct LogConfig {
    std::u16string component;
    std::u16string name;
    std::uint32_t defaultLevel = 0;
    std::uint32_t options = 0;
    bool openPending = false;
};

}  // namespace vesk2::log
