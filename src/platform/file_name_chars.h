// SPDX-License-Identifier: Apache-2.0
// The characters a file name cannot hold on this system, besides the
// separators: on Windows `<>:"|?*` and the control characters U+0001 to
// U+001F (a ':' would name a data stream, `*` and `?` are patterns); on
// Linux none.
#pragma once

namespace vesk2::platform {

#if defined(_WIN32)
inline constexpr bool kFileNamesForbidCharacters = true;
#else
inline constexpr bool kFileNamesForbidCharacters = false;
#endif

inline bool ForbiddenInFileName(char16_t c) {
#if defined(_WIN32)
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
#else
    (void)c;
    return false;
#endif
}

}  // namespace vesk2::platform
