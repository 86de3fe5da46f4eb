// SPDX-License-Identifier: Apache-2.0
// One-time initialization on Linux: the guard's word is idle (null),
// running or done, changed atomically; the callers that find it running
// yield until it is idle again or done.
#include "platform/once_guard.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace vesk2::platform {
namespace {

constexpr std::uintptr_t kIdle = 0, kRunning = 1, kDone = 2;

std::atomic_ref<void*> State(void** once) {
    return std::atomic_ref<void*>(*once);
}

void* Word(std::uintptr_t state) {
    return reinterpret_cast<void*>(state);
}

}  // namespace

bool OnceBegin(void** once) {
    for (;;) {
        void* state = State(once).load(std::memory_order_acquire);
        if (state == Word(kDone)) return false;
        void* expected = Word(kIdle);
        if (state == expected && State(once).compare_exchange_strong(expected, Word(kRunning)))
            return true;
        std::this_thread::yield();
    }
}

void OnceComplete(void** once, bool made) {
    State(once).store(Word(made ? kDone : kIdle), std::memory_order_release);
}

bool OnceDone(void** once) {
    return State(once).load(std::memory_order_acquire) == Word(kDone);
}

}  // namespace vesk2::platform
