// SPDX-License-Identifier: Apache-2.0
// Whether the system's file names differ by letter case: on Linux NEWS.gz
// and news.gz are two files, on Windows one.
#pragma once

#include "system_traits.h"

namespace vesk2::platform {

inline constexpr bool kNamesDifferInCase = system::kNamesDifferInCase;

}  // namespace vesk2::platform
