// The one allocator of the library. Every block the library allocates, raw
// or through operator new, comes from here, so that tests can make the Nth
// allocation fail.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk2 {

// malloc-compatible: blocks may be released with free() and vice versa, since
// the C++ runtime may free what the library allocated.
void* MemAlloc(std::size_t size);
void* MemRealloc(void* block, std::size_t size);
void MemFree(void* block);

// Test hooks. After MemFailAfter(n), the next n allocations succeed and every
// one after them fails, until MemFailNever(). MemAllocationCount counts all
// allocations since the last MemResetCount.
void MemFailAfter(std::int64_t n);
void MemFailNever();
std::uint64_t MemAllocationCount();
void MemResetCount();
bool MemFailureInjected();

}  // namespace vesk2
