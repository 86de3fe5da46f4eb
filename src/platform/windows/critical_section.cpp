// SPDX-License-Identifier: Apache-2.0
// Critical sections, one-time initialization and the caller's last-error
// value on Windows.
#include <windows.h>

#include <new>

#include "platform/critical_section.h"
#include "platform/last_error.h"
#include "platform/once_guard.h"

namespace vesk2::platform {

static_assert(sizeof(CRITICAL_SECTION) <= 40 && alignof(CRITICAL_SECTION) <= 8);

CriticalSection::CriticalSection() {
    InitializeCriticalSection(new (storage_) CRITICAL_SECTION);
}

CriticalSection::~CriticalSection() {
    DeleteCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_));
}

void CriticalSection::Enter() {
    EnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_));
}

void CriticalSection::Leave() {
    LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_));
}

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

std::uint32_t GetThreadLastError() {
    return GetLastError();
}

void SetThreadLastError(std::uint32_t value) {
    SetLastError(value);
}

}  // namespace vesk2::platform
