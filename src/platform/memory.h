// SPDX-License-Identifier: Apache-2.0
// The one allocator of the library. Every block the library allocates, raw
// or through operator new, comes from here, so that tests can make the Nth
// allocation fail.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk2::platform {

// malloc-compatible: blocks may be released with free() and vice versa, since
// the C++ runtime may free what the library allocated.
void* MemAlloc(std::size_t size);
void* MemRealloc(void* block, std::size_t size);
void MemFree(void* block);

// The number of allocations that failed on the calling thread so far. An
// operation that reports failure without a reason (a platform call giving
// false or null) compares it before and after to tell a lack of memory from
// other failures.
std::uint64_t MemFailuresOnThread();
// Adds failures that happened on threads working for the calling one (the
// hashing workers of a folder check), so that its bookkeeping covers them.
void MemCountFailuresOnThread(std::uint64_t failures);

// Test hooks: failures injected on purpose, and a count of allocations.
// While no test has set a budget or started a count, an allocation pays one
// relaxed load of a flag for them and nothing else.
//
// MemFailAt(n, ...) lets the next n allocations (of any thread) succeed;
// the one after them fails, and with MemFault::Persistent every later one
// too, until MemFailNever. MemFailAfter(n) is MemFailAt(n, Persistent).
enum class MemFault { Once, Persistent };
void MemFailAt(std::int64_t n, MemFault fault);
void MemFailAfter(std::int64_t n);
void MemFailNever();
// Whether a failure was injected outside a benign region since the last
// MemFailAt or MemFailAfter: a run for which it is false had all the memory
// it asked for, as far as its result may tell.
bool MemFailureInjected();
// The failures injected inside benign regions since the last MemFailAt or
// MemFailAfter.
std::uint64_t MemBenignFailures();
// MemResetCount starts counting every allocation from 0; MemAllocationCount
// is the count so far.
void MemResetCount();
std::uint64_t MemAllocationCount();

// A benign region of the calling thread (regions nest): code whose every
// allocation failure it handles in full by itself, so that the failure
// changes no result (a line of a diagnostic dropped). An injected failure
// in it is counted by MemBenignFailures, not by MemFailureInjected nor
// MemFailuresOnThread, and a block the system refuses in it is not counted
// for the thread either. The log writes (logging/log.h) are such regions.
class MemBenignScope {
  public:
    MemBenignScope();
    ~MemBenignScope();
    MemBenignScope(const MemBenignScope&) = delete;
    MemBenignScope& operator=(const MemBenignScope&) = delete;
};

// Called for every injected failure, just before the allocation returns
// null: the place for a debugger's breakpoint
// (`break vesk2::platform::MemFaultHook`). It does nothing.
void MemFaultHook();

}  // namespace vesk2::platform
