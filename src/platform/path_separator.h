// The separator the library writes into the paths it makes: '\' on
// Windows, '/' on Linux. Every rule that reads a path takes both.
#pragma once

namespace vesk2::platform {

#if defined(_WIN32)
inline constexpr char16_t kPathSeparator = u'\\';
inline constexpr char16_t kOtherSeparator = u'/';
#else
inline constexpr char16_t kPathSeparator = u'/';
inline constexpr char16_t kOtherSeparator = u'\\';
#endif

}  // namespace vesk2::platform
