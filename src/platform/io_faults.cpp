// SPDX-License-Identifier: Apache-2.0
#include "platform/io_faults.h"

#include <atomic>
#include <cerrno>

namespace vesk2::platform {
namespace {

constexpr int kSteps = 3;

std::atomic<bool> g_armed{false};
// Per kind: the steps left before the failing one; -1 when none fails.
std::atomic<std::int64_t> g_left[kSteps] = {-1, -1, -1};
std::atomic<bool> g_injected{false};

// The step's turn: false when it is the one to fail.
bool TakeTurn(std::atomic<std::int64_t>& left) {
    std::int64_t value = left.load(std::memory_order_relaxed);
    for (;;) {
        if (value < 0) return true;
        if (left.compare_exchange_weak(value, value == 0 ? -1 : value - 1)) return value != 0;
    }
}

}  // namespace

void IoFailAt(IoStep step, std::int64_t n) {
    g_injected.store(false);
    g_left[static_cast<int>(step)].store(n < 0 ? 0 : n);
    g_armed.store(true);
}

void IoFailNever() {
    g_armed.store(false);
    for (auto& left : g_left) left.store(-1);
}

bool IoFailureInjected() {
    return g_injected.load();
}

bool IoStepFails(IoStep step) {
    if (!g_armed.load(std::memory_order_relaxed)) return false;
    if (TakeTurn(g_left[static_cast<int>(step)])) return false;
    g_injected.store(true);
    errno = EIO;
    return true;
}

}  // namespace vesk2::platform
