// SPDX-License-Identifier: Apache-2.0
// The result type and the export boundary: each code space keeps its value
// up to the export, which turns it into the unsigned code callers see, and
// every way of running out of memory ends as VESK2_ERR_MEM_ALLOC there.
#include "interface/export_guard.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "crypto/tessl.h"
#include "engine/errors.h"
#include "platform/memory.h"
#include "platform/result.h"
#include "vesk2.h"

namespace {

using vesk2::engine::SPKI_ERR_KOFN_SYNTAX;
using vesk2::engine::SPKI_ERR_NO_MEM;
using vesk2::engine::SPKI_ERR_NO_POOL;
using vesk2::platform::Result;
using vesk2::platform::Space;

// FromCode gets a bare unsigned code, so the number alone must tell the space. The rows take codes
// from three spaces; VESK2_ERR_MODULE_NOT_FOUND has the library's prefix and still belongs to
// Binding.
TEST(ResultSpaces, UnsignedCodesNameTheirSpace) {
    struct Case {
        const char* what;
        std::uint32_t code;
        Space space;
    } cases[] = {
        {"success", VESK2_SUCCESS, Space::Library},
        {"memory", VESK2_ERR_MEM_ALLOC, Space::Library},
        {"the last library code", VESK2_ERR_WRITE_FILE, Space::Library},
        {"module missing", TESSL_BIND_MODULE_MISSING, Space::Binding},
        {"entry missing", TESSL_BIND_ENTRY_MISSING, Space::Binding},
        {"Vesk2Init without a module", VESK2_ERR_MODULE_NOT_FOUND, Space::Binding},
        {"the first crypto code", TESSL_ERR_NULL_ARG, Space::Crypto},
        {"crypto out of memory", TESSL_ERR_NO_MEMORY, Space::Crypto},
        {"crypto buffer too small", TESSL_ERR_BUFFER_TOO_SMALL, Space::Crypto},
    };
    for (const Case& c : cases) {
        const Result result = Result::FromCode(c.code);
        EXPECT_EQ(result.space(), c.space) << c.what;
        // The round trip must lose nothing: whatever space was chosen, Code() gives back the
        // number that went in.
        EXPECT_EQ(result.Code(), c.code) << c.what;
        EXPECT_EQ(result.ok(), c.code == VESK2_SUCCESS) << c.what;
    }
}

// Running out of memory has no single value. The library and the crypto module have one code here
// and the engine has two, so IsMemory has to look at space and value together.
TEST(ResultSpaces, MemoryInEverySpace) {
    struct Case {
        const char* what;
        Result result;
        bool memory;
    } cases[] = {
        {"the library's", Result::Memory(), true},
        {"the engine's", Result::Engine(SPKI_ERR_NO_MEM), true},
        {"the engine without a pool", Result::Engine(SPKI_ERR_NO_POOL), true},
        {"the crypto module's", Result::Crypto(TESSL_ERR_NO_MEMORY), true},
        {"a binding failure", Result::Binding(TESSL_BIND_MODULE_MISSING), false},
        {"an engine syntax error", Result::Engine(SPKI_ERR_KOFN_SYNTAX), false},
        {"a library failure", Result::Library(VESK2_ERR_SIGNATURE), false},
        {"success", vesk2::platform::kOk, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result.IsMemory(), c.memory) << c.what;
    // The same value in two spaces is two results.
    EXPECT_FALSE(Result::Crypto(VESK2_ERR_MEM_ALLOC) == Result::Memory());
}

// The engine's two memory codes are folded into VESK2_ERR_MEM_ALLOC, while the crypto module's
// memory code keeps its own number. Other engine codes are negative and wrap to unsigned:
// 0xFFFFFF63 is -157 in 32 bits.
TEST(ExportGuard, EachSpaceReachesTheCallerWithItsValue) {
    struct Case {
        const char* what;
        Result result;
        std::uint32_t code;
    } cases[] = {
        {"success", vesk2::platform::kOk, VESK2_SUCCESS},
        {"a library code", Result::Library(VESK2_ERR_NOT_AUTHORIZED), VESK2_ERR_NOT_AUTHORIZED},
        {"the engine's memory code", Result::Engine(SPKI_ERR_NO_MEM), VESK2_ERR_MEM_ALLOC},
        {"an engine syntax error", Result::Engine(SPKI_ERR_KOFN_SYNTAX), 0xFFFFFF63u},
        {"the engine without a pool", Result::Engine(SPKI_ERR_NO_POOL), VESK2_ERR_MEM_ALLOC},
        {"the crypto module's memory code", Result::Crypto(TESSL_ERR_NO_MEMORY),
         TESSL_ERR_NO_MEMORY},
        {"a crypto code", Result::Crypto(TESSL_ERR_BAD_KEY), TESSL_ERR_BAD_KEY},
        {"a binding failure", Result::Binding(TESSL_BIND_ENTRY_MISSING), TESSL_BIND_ENTRY_MISSING},
    };
    for (const Case& c : cases) {
        // For a body that returns normally, the guard and the plain conversion must agree, so both
        // are held against the same expected code.
        EXPECT_EQ(vesk2::api::GuardCode([&] { return c.result; }), c.code) << c.what;
        EXPECT_EQ(vesk2::api::ExportCode(c.result), c.code) << c.what;
    }
    // A body may also return a bare unsigned code. The braces name the type, so that the lambda's
    // return type is deduced as std::uint32_t.
    EXPECT_EQ(vesk2::api::GuardCode([] { return std::uint32_t{VESK2_ERR_CRL_NOT_FOUND}; }),
              VESK2_ERR_CRL_NOT_FOUND);
}

// Records its own destruction through a pointer, since the flag has to outlive the holder to be
// read after the guard has returned.
struct Holder {
    bool* released;
    ~Holder() { *released = true; }
};

TEST(ExportGuard, EveryWayOfRunningOutOfMemoryGivesTheMemoryCode) {
    bool released = false;
    // The return type is written out because a body that only throws would otherwise be deduced as
    // returning void.
    EXPECT_EQ(vesk2::api::GuardCode([&]() -> Result {
                  Holder holder{&released};
                  throw std::bad_alloc();
              }),
              VESK2_ERR_MEM_ALLOC)
        << "operator new failing";
    EXPECT_TRUE(released) << "what the body held is released on the way out";

    // std::length_error is what standard containers throw when asked to grow past their maximum
    // size, so the guard counts it as exhaustion too.
    EXPECT_EQ(vesk2::api::GuardCode([]() -> Result { throw std::length_error("too long"); }),
              VESK2_ERR_MEM_ALLOC)
        << "no exception crosses an export";

    // The body's own memory result is the code, however it was met.
    EXPECT_EQ(vesk2::api::GuardCode([] {
                  // With a count of 0 the very next MemAlloc fails. MemFailNever follows at once,
                  // as the setting would otherwise outlast this body and reach later allocations.
                  // If a block did come back, the body would return kOk and the comparison would
                  // fail.
                  vesk2::platform::MemFailAfter(0);
                  void* block = vesk2::platform::MemAlloc(16);
                  vesk2::platform::MemFailNever();
                  return block ? vesk2::platform::kOk : Result::Memory();
              }),
              VESK2_ERR_MEM_ALLOC)
        << "a null block turned into the memory result";
#if !defined(VESK2_CHECK_EXHAUSTION)
    // A failed allocation that the body passed over still decides.
    EXPECT_EQ(vesk2::api::GuardCode([] {
                  // The body returns kOk here, so the returned value cannot give the failure away;
                  // the guard has to learn of it from the allocator.
                  vesk2::platform::MemFailAfter(0);
                  void* block = vesk2::platform::MemAlloc(16);
                  vesk2::platform::MemFailNever();
                  vesk2::platform::MemFree(block);
                  return vesk2::platform::kOk;
              }),
              VESK2_ERR_MEM_ALLOC)
        << "an allocation that failed unseen";
#endif
    // This call has to come after the failing ones: it shows that a failure noted during one
    // guarded call does not turn the next call's code into the memory code.
    EXPECT_EQ(vesk2::api::GuardCode([] { return Result::Library(VESK2_ERR_SIGNATURE); }),
              VESK2_ERR_SIGNATURE)
        << "a later export is not affected";
}

// A body that passes over a failed allocation and returns anything but the
// memory result is a fault of the body; the checking build stops on it, so
// that the out-of-memory sweeps find it.
TEST(ExportGuardDeathTest, AnAllocationFailedUnnoticedStopsTheCheckingBuild) {
#if defined(VESK2_CHECK_EXHAUSTION)
    // EXPECT_DEATH runs the statement in a child process, so neither the stop nor the allocator
    // setting reaches this one. The expected text ends in the space and value of the body's
    // result, which for kOk is "library 0".
    EXPECT_DEATH(vesk2::api::GuardCode([] {
                     vesk2::platform::MemFailAfter(0);
                     void* block = vesk2::platform::MemAlloc(16);
                     vesk2::platform::MemFailNever();
                     vesk2::platform::MemFree(block);
                     return vesk2::platform::kOk;
                 }),
                 "an allocation failed unnoticed: the entry returned library 0");
    // A failure inside a benign region changes nothing and is no fault.
    EXPECT_EQ(vesk2::api::GuardCode([] {
                  vesk2::platform::MemFailAfter(0);
                  {
                      // The inner braces end the benign region before the body returns. The
                      // allocation fails inside it just as above, yet the call must come out as
                      // success.
                      vesk2::platform::MemBenignScope benign;
                      vesk2::platform::MemFree(vesk2::platform::MemAlloc(16));
                  }
                  vesk2::platform::MemFailNever();
                  return vesk2::platform::kOk;
              }),
              VESK2_SUCCESS);
#else
    GTEST_SKIP() << "built without VESK2_CHECK_EXHAUSTION";
#endif
}

// Unlike GuardCode, CatchExhaustion yields a Result, so the space survives: a bare
// TESSL_ERR_FAILED comes back as a Crypto result.
TEST(CatchExhaustion, OnlyTheAllocatorsExceptionBecomesAResult) {
    EXPECT_EQ(vesk2::platform::CatchExhaustion([]() -> Result { throw std::bad_alloc(); }),
              Result::Memory());
    EXPECT_EQ(vesk2::platform::CatchExhaustion([] { return std::uint32_t{TESSL_ERR_FAILED}; }),
              Result::Crypto(TESSL_ERR_FAILED));
    // Other exceptions pass through to the caller. Turning a std::logic_error into a memory result
    // would hide a programming error.
    EXPECT_THROW(
        vesk2::platform::CatchExhaustion([]() -> Result { throw std::logic_error("other"); }),
        std::logic_error);
}

}  // namespace
