// SPDX-License-Identifier: Apache-2.0
// The characters a file name cannot hold on this system, besides the
// separators: on Windows `<>:"|?*` and the control characters U+0001 to
// U+001F (a ':' would name a data stream, `*` and `?` are patterns); on
// Linux none.
#pragma once

#include "system_traits.h"

namespace vesk2::platform {

inline constexpr bool kFileNamesForbidCharacters = system::kFileNamesForbidCharacters;

inline bool ForbiddenInFileName(char16_t c) {
    if (!kFileNamesForbidCharacters) return false;
    switch (c) {
        case u'<':
        case u'>':
        case u':':
        case u'"':
        case u'|':
        case u'?':
        case u'*':
            return true;
        default:
            return c < 0x20;
    }
}

}  // namespace vesk2::platform
