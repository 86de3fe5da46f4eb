// SPDX-License-Identifier: Apache-2.0
// The one result type inside the library. A result names the code space it
// comes from, so that a library code, a binding failure, an engine code and
// a code of the crypto module never meet as bare numbers; the export guard
// (interface/export_guard.h) turns it into the unsigned code an export
// returns, in one place. docs/errors.md has the table of the spaces.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <new>
#include <type_traits>

#include "platform/memory.h"
#include "vesk2.h"

namespace vesk2::platform {

enum class Space : std::uint8_t {
    Library,  // enum Vesk2ErrorCode, 0 to 76
    Binding,  // the crypto module or one of its entries could not be bound: 126, 127
    Engine,   // the trust engine's codes: negative, and 16386 (no pool)
    Crypto,   // the crypto module's own codes, TESSL_ERR_* (1001 and up)
};

class Result {
  public:
    constexpr Result() = default;
    // A library code is a result of the library's space: `return
    // VESK2_ERR_PARAM_NULL;` in a function returning a Result names it.
    // There is no conversion from a bare integer, nor to one.
    constexpr Result(Vesk2ErrorCode code) : value_(code) {}  // NOLINT(google-explicit-constructor)

    static constexpr Result Library(Vesk2ErrorCode code) { return {Space::Library, code}; }
    static constexpr Result Engine(std::int32_t code) { return {Space::Engine, code}; }
    static constexpr Result Crypto(std::uint32_t code) {
        return {Space::Crypto, static_cast<std::int32_t>(code)};
    }
    static constexpr Result Binding(std::uint32_t code) {
        return {Space::Binding, static_cast<std::int32_t>(code)};
    }
    static constexpr Result Memory() { return Library(VESK2_ERR_MEM_ALLOC); }
    // The one library result outside enum Vesk2ErrorCode: a time that a
    // time stamp cannot hold (before year 0 or after 9999), which callers
    // see as 4294967295.
    static constexpr Result TimeOutOfRange() { return {Space::Library, -1}; }
    // A file or object over the size limit its reader sets: not a lack of
    // memory, and never a code an export returns. Each reader of a limited
    // file says what such a file means to it (a stored file over the limit
    // counts as unreadable, a manifest as the memory code, as it always has).
    static constexpr Result TooLarge() { return {Space::Library, -2}; }

    // A code of a function that still reports in the unsigned form the
    // exports use: a library code, a binding failure or a crypto code,
    // which do not overlap. Engine codes never travel this way: they leave
    // the engine as a Result (stores/reduction.h).
    static constexpr Result FromCode(std::uint32_t code) {
        if (code == kBindModuleMissing || code == kBindEntryMissing) return Binding(code);
        if (code >= kFirstCryptoCode) return Crypto(code);
        return {Space::Library, static_cast<std::int32_t>(code)};
    }

    // A result of the crypto module (crypto/tessl.h), taken where the call
    // returns: 0, a binding failure (kBindModuleMissing, kBindEntryMissing)
    // or one of the module's codes.
    static constexpr Result FromCrypto(std::uint32_t code) {
        if (code == 0) return {};
        if (code == kBindModuleMissing || code == kBindEntryMissing) return Binding(code);
        return Crypto(code);
    }

    constexpr Space space() const { return space_; }
    constexpr std::int32_t value() const { return value_; }
    constexpr bool ok() const { return value_ == 0; }

    // Out of memory in any space: the library's code, the engine's, or the
    // crypto module's.
    constexpr bool IsMemory() const {
        switch (space_) {
            case Space::Library:
                return value_ == VESK2_ERR_MEM_ALLOC;
            case Space::Engine:
                return value_ == kEngineNoMemory || value_ == kEngineNoPool;
            case Space::Crypto:
                return value_ == kCryptoNoMemory;
            case Space::Binding:
                return false;
        }
        return false;
    }

    // The unsigned code callers see: every space keeps its own value, an
    // engine code its two's complement. Only the export boundary and the
    // functions that still report unsigned codes call it.
    constexpr std::uint32_t Code() const { return static_cast<std::uint32_t>(value_); }

    friend constexpr bool operator==(Result a, Result b) {
        return a.space_ == b.space_ && a.value_ == b.value_;
    }
    // A library code equals only a result of the library's space.
    friend constexpr bool operator==(Result a, Vesk2ErrorCode code) {
        return a.space_ == Space::Library && a.value_ == code;
    }

    static constexpr std::uint32_t kBindModuleMissing = 126;
    static constexpr std::uint32_t kBindEntryMissing = 127;
    static constexpr std::uint32_t kFirstCryptoCode = 1001;
    static constexpr std::int32_t kEngineNoMemory = -129;
    static constexpr std::int32_t kEngineNoPool = 16386;
    static constexpr std::int32_t kCryptoNoMemory = 1007;

  private:
    constexpr Result(Space space, std::int32_t value) : space_(space), value_(value) {}

    Space space_ = Space::Library;
    std::int32_t value_ = 0;
};

inline constexpr Result kOk{};

// Prints a result as its space and value ("library 28", "engine -129"), so
// that a failing test row shows which space the result came from.
void PrintTo(const Result& result, std::ostream* out);

// The one place where the exception of operator new becomes a result: the
// body runs, and a std::bad_alloc it raises (after unwinding, which releases
// what the body held) gives the memory result. The body returns a Result or
// an unsigned code. Other exceptions pass: the library raises none, and the
// export guard stops whatever else might come.
template <class Body>
Result CatchExhaustion(Body&& body) {
    try {
        if constexpr (std::is_same_v<std::invoke_result_t<Body>, Result>) {
            return body();
        } else {
            return Result::FromCode(body());
        }
    } catch (const std::bad_alloc&) {
        return Result::Memory();
    }
}

// Called by RunEntry in a build that checks for unnoticed exhaustion, when
// an allocation failed on the thread while the body ran and the body's
// result is not the memory result: prints what the entry returned and aborts.
[[noreturn]] void ReportUnnoticedExhaustion(const Result& result);

// An operation run as a whole: CatchExhaustion, and the memory result also
// when any allocation failed on the thread while the body ran, whatever the
// body returned, so that a part that could not be made (a list passed over,
// an entry not imported) never decides the outcome. Every export runs its
// body so (interface/export_guard.h); so do the operations that the tools
// and the tests call without an export.
//
// A build configured with VESK2_CHECK_EXHAUSTION=ON also checks that the
// body noticed: an allocation that failed on the thread outside a benign
// region, with a result that is no memory code of any space, aborts the
// process (ReportUnnoticedExhaustion). The
// out-of-memory sweeps run in such a build name each place that still
// swallows a failure.
template <class Body>
Result RunEntry(Body&& body) {
    const std::uint64_t failures = MemFailuresOnThread();
    const Result result = CatchExhaustion(body);
    if (MemFailuresOnThread() == failures) return result;
#if defined(VESK2_CHECK_EXHAUSTION)
    if (!result.IsMemory()) ReportUnnoticedExhaustion(result);
#endif
    return Result::Memory();
}

}  // namespace vesk2::platform
