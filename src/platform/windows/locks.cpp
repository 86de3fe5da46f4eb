// Critical sections and the caller's last-error value on Windows.
#include <windows.h>

#include <new>

#include "platform/critical_section.h"
#include "platform/last_error.h"

namespace vesk2 {

// Builds Windows synchronization objects in plain storage, storage_ or the caller's pointer-sized
// variable, and casts back to them on each call; the size checks bound what those casts need. A
// true OnceBegin obliges that thread to initialize and then call OnceComplete, since other threads
// wait inside OnceBegin until it does.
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

std::uint32_t GetThreadLastError() {
    return GetLastError();
}

void SetThreadLastError(std::uint32_t value) {
    SetLastError(value);
}

}  // namespace vesk2
