// SPDX-License-Identifier: Apache-2.0
// The export boundary: the one place where a result of the library becomes
// the unsigned code an export returns, and where running out of memory is
// settled. The body runs inside a handler, so no exception crosses an
// export: operator new's std::bad_alloc gives the memory code (through
// vesk2::platform::RunEntry), anything else too. An allocation that failed
// anywhere in the body also gives the memory code, whatever the body
// returned (RunEntry; a checking build aborts there instead).
// docs/errors.md has the model.
#pragma once

#include <cstdint>

#include "base/failure_account.h"
#include "platform/memory.h"
#include "platform/result.h"
#include "vesk2.h"

namespace vesk2::api {

// The unsigned code of a result, as callers see it: a library code, a
// binding failure (TESSL_BIND_MODULE_MISSING 126, TESSL_BIND_ENTRY_MISSING
// 127) and a crypto code unchanged, an engine code as the two's complement
// of its negative value. The engine's memory codes (SPKI_ERR_NO_MEM -129,
// SPKI_ERR_NO_POOL 16386) are the memory code: running out of memory is 3
// at every export, wherever it was met.
constexpr std::uint32_t ExportCode(vesk2::platform::Result result) {
    if (result.space() == vesk2::platform::Space::Engine && result.IsMemory()) {
        return VESK2_ERR_MEM_ALLOC;
    }
    return result.Code();
}

// The body returns a vesk2::platform::Result or an unsigned code of the library.
template <class Body>
std::uint32_t GuardCode(Body&& body) noexcept {
    vesk2::platform::Result result;
    try {
        result = vesk2::platform::RunEntry(body);
    } catch (...) {
        result = vesk2::platform::Result::Memory();
    }
    return ExportCode(result);
}

// GuardCode for an export that keeps a failure account: `account` (may be
// null) is cleared, is the thread's current account while the body runs,
// and is settled with the code returned.
template <class Body>
std::uint32_t GuardAccounted(vesk2::base::FailureAccount* account, Body&& body) noexcept {
    vesk2::base::AccountScope scope(account);
    std::uint32_t code = GuardCode(body);
    // An account that could not be recorded whole fails the export as memory.
    if (account && account->textLost) code = VESK2_ERR_MEM_ALLOC;
    if (account) account->Settle(code);
    return code;
}

// GuardAccounted with the calling thread's account.
template <class Body>
std::uint32_t GuardThreadAccount(Body&& body) noexcept {
    return GuardAccounted(&vesk2::base::ThreadAccount(), body);
}

// For exports that return a list rather than a code: null when the body
// raises anything.
template <class Body>
auto GuardList(Body&& body) noexcept -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        return nullptr;
    }
}

// For exports without a result code: the failure is dropped.
template <class Body>
void GuardVoid(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

}  // namespace vesk2::api
