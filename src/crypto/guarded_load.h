// SPDX-License-Identifier: Apache-2.0
// The guarded loader: binds the crypto module by calling one of its entries
// under a chosen registry location selector, and turns a binding failure
// into a status instead of a failed call.
#pragma once

#include <cstdint>

namespace vesk2::crypto {

// Status of a guarded load.
enum GuardedLoadStatus : std::uint32_t {
    kLoadCalled = 0,         // the entry was bound and called, and returned
    kLoadModuleMissing = 1,  // the module was not found
    kLoadEntryMissing = 2,   // the module was found but lacks the entry
    kLoadInvalid = 3,        // the binding was refused as invalid (no entry given)
};

// Filled for the caller: the status, the module's name (for statuses 1 to
// 3) and the entry's name (for status 2); narrow, NUL-terminated, truncated
// to fit.
struct LoadReport {
    std::uint32_t status;
    char module[1024];
    char entry[1024];
};
static_assert(sizeof(LoadReport) == 2052);

// An entry of the module as the library calls it, with no arguments (for
// the initialization: TESSLDelayLoadInit of crypto/tessl.h).
using CryptoEntryCall = std::uint32_t (*)();

// Calls the entry with the selector in force (serialized with other guarded
// loads), then restores the selector 100. The entry's own result is not
// kept. report may be null. Returns the status.
std::uint32_t GuardedLoad(std::uint32_t selector, CryptoEntryCall entry, LoadReport* report);

}  // namespace vesk2::crypto
