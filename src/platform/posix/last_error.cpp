// SPDX-License-Identifier: Apache-2.0
// The caller's last-error value on Linux: errno.
#include "platform/last_error.h"

#include <cerrno>

namespace vesk2::platform {

std::uint32_t GetThreadLastError() {
    return static_cast<std::uint32_t>(errno);
}

void SetThreadLastError(std::uint32_t value) {
    errno = static_cast<int>(value);
}

}  // namespace vesk2::platform
