// SPDX-License-Identifier: Apache-2.0
// Whether the system's file names differ by letter case: on Linux NEWS.gz
// and news.gz are two files, on Windows one.
#pragma once

namespace vesk2::platform {

#if defined(_WIN32)
inline constexpr bool kNamesDifferInCase = false;
#else
inline constexpr bool kNamesDifferInCase = true;
#endif

}  // namespace vesk2::platform
