/*
 * Counts every request to allocate or resize a block, and can refuse it on purpose before it
 * reaches malloc or realloc. MemAlloc and MemRealloc both ask Permit first, and the replaced
 * operators new and delete go through MemAlloc and MemFree. The budget, the count and the injected
 * flag are shared by all threads, while the failure tally belongs to the calling thread and takes
 * in both refusals and real shortages.
 */
#include "platform/memory.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace vesk2::platform {
namespace {

std::atomic<std::int64_t> g_budget{-1};  // -1: never fail
std::atomic<std::uint64_t> g_count{0};
std::atomic<bool> g_injected{false};
thread_local std::uint64_t t_failures = 0;

// Spends one unit of the budget. With a budget of 2, two calls lower it to 1 and 0 and succeed;
// the third finds 0 and fails, as do later ones, because 0 is never lowered to the -1 that means
// no limit.
bool Permit() {
    g_count.fetch_add(1, std::memory_order_relaxed);
    std::int64_t budget = g_budget.load(std::memory_order_relaxed);
    if (budget < 0) return true;
    while (budget > 0) {
        // A failed exchange reloads budget, so the loop tests the value another thread left and no
        // unit is spent twice.
        if (g_budget.compare_exchange_weak(budget, budget - 1)) return true;
    }
    g_injected.store(true, std::memory_order_relaxed);
    ++t_failures;
    return false;
}

}  // namespace

void* MemAlloc(std::size_t size) {
    if (!Permit()) return nullptr;
    // malloc(0) may return null, which callers would take for a lack of memory, so one byte is
    // requested.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block) ++t_failures;
    return block;
}

void* MemRealloc(void* block, std::size_t size) {
    // After a refusal the old block is still valid and still the caller's, just as when realloc
    // fails.
    if (!Permit()) return nullptr;
    void* moved = std::realloc(block, size == 0 ? 1 : size);
    if (!moved) ++t_failures;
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

void MemFailAfter(std::int64_t n) {
    g_injected.store(false);
    // A negative n becomes 0, since storing it unchanged would switch failures off.
    g_budget.store(n < 0 ? 0 : n);
}
void MemFailNever() {
    g_budget.store(-1);
}
std::uint64_t MemAllocationCount() {
    return g_count.load();
}
void MemResetCount() {
    g_count.store(0);
}
bool MemFailureInjected() {
    return g_injected.load();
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
