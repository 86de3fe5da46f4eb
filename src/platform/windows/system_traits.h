// SPDX-License-Identifier: Apache-2.0
// What sets Windows apart in its names, paths and named mutexes, for the
// shared headers of the platform layer (path_separator.h, name_case.h,
// stream_names.h, file_name_chars.h, named_mutex.h), which give each fact
// its name and its reasons. The build puts the half's folder on the include
// path, so that "system_traits.h" is this file in the Windows build and
// posix/system_traits.h in the Linux build.
#pragma once

namespace vesk2::platform::system {

inline constexpr char16_t kPathSeparator = u'\\';
inline constexpr char16_t kOtherSeparator = u'/';
inline constexpr bool kOtherSeparatorSeparates = true;
inline constexpr bool kNamesDifferInCase = false;
inline constexpr bool kColonNamesAStream = true;
inline constexpr bool kNamedMutexEndsWithItsUsers = true;
inline constexpr bool kFileNamesForbidCharacters = true;

}  // namespace vesk2::platform::system
