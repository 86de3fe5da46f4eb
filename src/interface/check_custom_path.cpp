// SPDX-License-Identifier: Apache-2.0
// Tells a path with a folder part from a bare file name.
#include "platform/path_separator.h"
#include "vesk2.h"

uint32_t CheckCustomPath(const char16_t* path) {
    // The file-name part differs from the whole path exactly when the path
    // holds a separator; a path ending in one has a folder part and an empty
    // file-name part, so it counts as a path, not as a store name.
    if (!path) return 0;
    for (const char16_t* p = path; *p; ++p) {
        if (vesk2::platform::IsPathSeparator(*p)) return 1;
    }
    return 0;
}
