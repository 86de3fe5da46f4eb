// SPDX-License-Identifier: Apache-2.0
// The allocator's injected failures: which allocations fail in each mode,
// benign regions, and the count. Every allocation of this program goes
// through the allocator (gtest's too), so nothing but MemAlloc runs between
// arming a failure and disarming it; the checks come after.
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace {

using vesk2::platform::MemFault;

// Allocates `count` blocks one after the other under the fault of
// MemFailAt(n, fault): which of them failed.
template <std::size_t count>
std::array<bool, count> FailedUnder(std::int64_t n, MemFault fault) {
    std::array<void*, count> blocks{};
    vesk2::platform::MemFailAt(n, fault);
    for (void*& block : blocks) block = vesk2::platform::MemAlloc(8);
    vesk2::platform::MemFailNever();
    std::array<bool, count> failed{};
    for (std::size_t i = 0; i < count; ++i) {
        failed[i] = blocks[i] == nullptr;
        vesk2::platform::MemFree(blocks[i]);
    }
    return failed;
}

TEST(MemoryFaults, OnceFailsOnlyTheNthAndPersistentEveryLaterOne) {
    using Six = std::array<bool, 6>;
    EXPECT_EQ(FailedUnder<6>(2, MemFault::Once), (Six{false, false, true, false, false, false}));
    EXPECT_EQ(FailedUnder<6>(2, MemFault::Persistent), (Six{false, false, true, true, true, true}));
    EXPECT_EQ(FailedUnder<6>(0, MemFault::Once), (Six{true, false, false, false, false, false}));
    // A negative budget fails at once, as 0 does.
    EXPECT_EQ(FailedUnder<6>(-5, MemFault::Persistent), (Six{true, true, true, true, true, true}));
    EXPECT_TRUE(vesk2::platform::MemFailureInjected());
    // MemFailAfter is the persistent mode.
    vesk2::platform::MemFailAfter(1);
    void* first = vesk2::platform::MemAlloc(8);
    void* second = vesk2::platform::MemAlloc(8);
    void* third = vesk2::platform::MemRealloc(nullptr, 8);
    vesk2::platform::MemFailNever();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(third, nullptr);
    vesk2::platform::MemFree(first);
}

TEST(MemoryFaults, InjectedShowsOnlyWhenTheFailingTurnCame) {
    EXPECT_EQ(FailedUnder<3>(3, MemFault::Once), (std::array<bool, 3>{}));
    EXPECT_FALSE(vesk2::platform::MemFailureInjected());
    const std::uint64_t before = vesk2::platform::MemFailuresOnThread();
    FailedUnder<3>(1, MemFault::Once);
    EXPECT_TRUE(vesk2::platform::MemFailureInjected());
    EXPECT_EQ(vesk2::platform::MemFailuresOnThread(), before + 1);
}

// A failure in a benign region is counted apart: not injected as far as a
// result may tell, and not among the thread's failures.
TEST(MemoryFaults, BenignRegionsCountApart) {
    const std::uint64_t before = vesk2::platform::MemFailuresOnThread();
    void* inside = nullptr;
    void* nested = nullptr;
    void* outside = nullptr;
    bool injectedInside = true;
    vesk2::platform::MemFailAt(0, MemFault::Persistent);
    {
        vesk2::platform::MemBenignScope benign;
        inside = vesk2::platform::MemAlloc(8);
        {
            vesk2::platform::MemBenignScope again;
            nested = vesk2::platform::MemAlloc(8);
        }
        injectedInside = vesk2::platform::MemFailureInjected();
    }
    const std::uint64_t benignFailures = vesk2::platform::MemBenignFailures();
    const std::uint64_t afterBenign = vesk2::platform::MemFailuresOnThread();
    outside = vesk2::platform::MemAlloc(8);
    vesk2::platform::MemFailNever();
    EXPECT_EQ(inside, nullptr);
    EXPECT_EQ(nested, nullptr);
    EXPECT_EQ(outside, nullptr);
    EXPECT_FALSE(injectedInside);
    EXPECT_EQ(benignFailures, 2u);
    EXPECT_EQ(afterBenign, before);
    EXPECT_TRUE(vesk2::platform::MemFailureInjected());
    EXPECT_EQ(vesk2::platform::MemFailuresOnThread(), before + 1);
}

// Threads share one budget: in the Once mode exactly one allocation of all
// of them fails, however they interleave.
TEST(MemoryFaults, OnceFailsOneAllocationAcrossThreads) {
    constexpr int kThreads = 8;
    constexpr int kEach = 2000;
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    std::atomic<int> failed{0};
    std::atomic<bool> start{false};
    // The threads exist before the budget is set: making one allocates.
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            while (!start.load()) std::this_thread::yield();
            for (int i = 0; i < kEach; ++i) {
                void* block = vesk2::platform::MemAlloc(16);
                if (!block) failed.fetch_add(1);
                vesk2::platform::MemFree(block);
            }
        });
    }
    vesk2::platform::MemFailAt(kThreads * kEach / 2, MemFault::Once);
    start.store(true);
    for (std::thread& thread : threads) thread.join();
    vesk2::platform::MemFailNever();
    EXPECT_EQ(failed.load(), 1);
}

TEST(MemoryFaults, CountStartsAtResetAndCountsEveryAllocation) {
    vesk2::platform::MemResetCount();
    void* a = vesk2::platform::MemAlloc(1);
    void* b = vesk2::platform::MemRealloc(a, 64);
    const std::uint64_t counted = vesk2::platform::MemAllocationCount();
    vesk2::platform::MemFree(b);
    EXPECT_EQ(counted, 2u);
}

}  // namespace
