// SPDX-License-Identifier: Apache-2.0
// The separator the library writes into the paths it makes: '\' on
// Windows, '/' on Linux. A path names what the system itself would open with
// it: on Windows both separate its components; on Linux only '/' does, and
// '\' is a character of a name like any other.
#pragma once

#include "system_traits.h"

namespace vesk2::platform {

inline constexpr char16_t kPathSeparator = system::kPathSeparator;
// The other one: '/' on Windows, which separates there too. On Linux '\',
// still the separator of the texts that keep the Windows form there
// (values of the emulated registry, ignored names), never of a path.
inline constexpr char16_t kOtherSeparator = system::kOtherSeparator;

// Whether a unit separates two components of a path, as the system reads it.
inline constexpr bool IsPathSeparator(char16_t c) {
    return c == kPathSeparator || (system::kOtherSeparatorSeparates && c == kOtherSeparator);
}

}  // namespace vesk2::platform
