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

// Test hooks. After MemFailAfter(n), the next n allocations succeed and every
// one after them fails, until MemFailNever(). MemAllocationCount counts all
// allocations since the last MemResetCount.
void MemFailAfter(std::int64_t n);
void MemFailNever();
std::uint64_t MemAllocationCount();
void MemResetCount();
bool MemFailureInjected();

}  // namespace vesk2::platform
