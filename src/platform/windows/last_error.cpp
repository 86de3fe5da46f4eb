// SPDX-License-Identifier: Apache-2.0
// The caller's last-error value on Windows: the thread's last-error code.
#include "platform/last_error.h"

#include <windows.h>

namespace vesk2::platform {

std::uint32_t GetThreadLastError() {
    return GetLastError();
}

void SetThreadLastError(std::uint32_t value) {
    SetLastError(value);
}

}  // namespace vesk2::platform
