// SPDX-License-Identifier: Apache-2.0
// What sets Linux apart in its names, paths and named mutexes, for the
// shared headers of the platform layer (path_separator.h, name_case.h,
// stream_names.h, file_name_chars.h, named_mutex.h), which give each fact
// its name and its reasons. The build puts the half's folder on the include
// path, so that "system_traits.h" is this file in the Linux build and
// windows/system_traits.h in the Windows build.
#pragma once

namespace vesk2::platform::system {

inline constexpr char16_t kPathSeparator = u'/';
inline constexpr char16_t kOtherSeparator = u'\\';
inline constexpr bool kOtherSeparatorSeparates = false;
inline constexpr bool kNamesDifferInCase = true;
inline constexpr bool kColonNamesAStream = false;
inline constexpr bool kNamedMutexEndsWithItsUsers = false;
inline constexpr bool kFileNamesForbidCharacters = false;

}  // namespace vesk2::platform::system
