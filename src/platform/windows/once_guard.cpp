// SPDX-License-Identifier: Apache-2.0
// One-time initialization on Windows: the system's InitOnce over the
// guard's word, an INIT_ONCE.
#include "platform/once_guard.h"

#include <windows.h>

namespace vesk2::platform {

static_assert(sizeof(INIT_ONCE) == sizeof(void*));

bool OnceBegin(void** once) {
    BOOL pending = FALSE;
    if (!InitOnceBeginInitialize(reinterpret_cast<INIT_ONCE*>(once), 0, &pending, nullptr)) {
        return false;
    }
    return pending != FALSE;
}

void OnceComplete(void** once, bool made) {
    InitOnceComplete(reinterpret_cast<INIT_ONCE*>(once), made ? 0 : INIT_ONCE_INIT_FAILED, nullptr);
}

bool OnceDone(void** once) {
    BOOL pending = TRUE;
    return InitOnceBeginInitialize(reinterpret_cast<INIT_ONCE*>(once), INIT_ONCE_CHECK_ONLY,
                                   &pending, nullptr) &&
           !pending;
}

}  // namespace vesk2::platform
