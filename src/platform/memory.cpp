// SPDX-License-Identifier: Apache-2.0
#include "platform/memory.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace vesk2::platform {
namespace {

// Set while a test has a budget or a count running: the only state an
// allocation reads when neither is.
std::atomic<bool> g_armed{false};
std::atomic<bool> g_counting{false};
// The allocations left before the failing one; -1: none fails.
std::atomic<std::int64_t> g_budget{-1};
std::atomic<bool> g_persistent{true};
std::atomic<std::uint64_t> g_count{0};
std::atomic<bool> g_injected{false};
std::atomic<std::uint64_t> g_benign{0};
thread_local std::uint64_t t_failures = 0;
thread_local int t_benignDepth = 0;

void Rearm() {
    g_armed.store(g_counting.load() || g_budget.load() >= 0);
}

void Inject() {
    if (t_benignDepth > 0) {
        g_benign.fetch_add(1, std::memory_order_relaxed);
    } else {
        g_injected.store(true, std::memory_order_relaxed);
        ++t_failures;
    }
    MemFaultHook();
}

// A block the system did not give: counted for the thread unless the code
// asking handles the failure in full by itself.
void CountSystemFailure() {
    if (t_benignDepth == 0) ++t_failures;
}

// The budget's turn of one allocation: false when it is the one to fail.
bool TakeTurn() {
    std::int64_t budget = g_budget.load(std::memory_order_relaxed);
    for (;;) {
        if (budget < 0) return true;
        if (budget > 0) {
            if (g_budget.compare_exchange_weak(budget, budget - 1)) return true;
            continue;
        }
        if (g_persistent.load(std::memory_order_relaxed)) return false;
        // Only the allocation that takes the failing turn fails.
        if (g_budget.compare_exchange_weak(budget, -1)) return false;
    }
}

bool PermitArmed() {
    if (g_counting.load(std::memory_order_relaxed)) g_count.fetch_add(1, std::memory_order_relaxed);
    if (TakeTurn()) return true;
    Inject();
    return false;
}

inline bool Permit() {
    return !g_armed.load(std::memory_order_relaxed) || PermitArmed();
}

}  // namespace

void* MemAlloc(std::size_t size) {
    if (!Permit()) return nullptr;
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block) CountSystemFailure();
    return block;
}

void* MemRealloc(void* block, std::size_t size) {
    if (!Permit()) return nullptr;
    void* moved = std::realloc(block, size == 0 ? 1 : size);
    if (!moved) CountSystemFailure();
    return moved;
}

std::uint64_t MemFailuresOnThread() {
    return t_failures;
}

void MemCountFailuresOnThread(std::uint64_t failures) {
    t_failures += failures;
}

void MemFree(void* block) {
    std::free(block);
}

void MemFailAt(std::int64_t n, MemFault fault) {
    g_injected.store(false);
    g_benign.store(0);
    g_persistent.store(fault == MemFault::Persistent);
    g_budget.store(n < 0 ? 0 : n);
    g_armed.store(true);
}
void MemFailAfter(std::int64_t n) {
    MemFailAt(n, MemFault::Persistent);
}
void MemFailNever() {
    g_budget.store(-1);
    Rearm();
}
bool MemFailureInjected() {
    return g_injected.load();
}
std::uint64_t MemBenignFailures() {
    return g_benign.load();
}
void MemResetCount() {
    g_count.store(0);
    g_counting.store(true);
    g_armed.store(true);
}
std::uint64_t MemAllocationCount() {
    return g_count.load();
}

MemBenignScope::MemBenignScope() {
    ++t_benignDepth;
}
MemBenignScope::~MemBenignScope() {
    --t_benignDepth;
}

// Kept out of line and not folded into its callers, so that a breakpoint
// on it stops at every injected failure.
[[gnu::noinline]] void MemFaultHook() {
    asm volatile("");
}

}  // namespace vesk2::platform

// The library's own operator new and delete route through MemAlloc. Inside
// libvesk2.so they stay local (the version script exports nothing else), so
// the host program's allocations are untouched.
void* operator new(std::size_t size) {
    void* p = vesk2::platform::MemAlloc(size);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t size) {
    void* p = vesk2::platform::MemAlloc(size);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return vesk2::platform::MemAlloc(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return vesk2::platform::MemAlloc(size);
}
void operator delete(void* p) noexcept {
    vesk2::platform::MemFree(p);
}
void operator delete[](void* p) noexcept {
    vesk2::platform::MemFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
    vesk2::platform::MemFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    vesk2::platform::MemFree(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    vesk2::platform::MemFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    vesk2::platform::MemFree(p);
}
