// SPDX-License-Identifier: Apache-2.0
// The separator the library writes into the paths it makes: '\' on
// Windows, '/' on Linux. A path names what the system itself would open with
// it: on Windows both separate its components; on Linux only '/' does, and
// '\' is a character of a name like any other.
#pragma once

namespace vesk2::platform {

#if defined(_WIN32)
inline constexpr char16_t kPathSeparator = u'\\';
inline constexpr char16_t kOtherSeparator = u'/';
#else
inline constexpr char16_t kPathSeparator = u'/';
// Still the separator of the texts that keep the Windows form on Linux too
// (values of the emulated registry, ignored names), never of a path.
inline constexpr char16_t kOtherSeparator = u'\\';
#endif

// Whether a unit separates two components of a path, as the system reads it.
inline constexpr bool IsPathSeparator(char16_t c) {
#if defined(_WIN32)
    return c == u'\\' || c == u'/';
#else
    return c == u'/';
#endif
}

}  // namespace vesk2::platform
