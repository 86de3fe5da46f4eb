// SPDX-License-Identifier: Apache-2.0
#include "crypto/guarded_load.h"

#include <cstring>
#include <mutex>

#include "crypto/binding.h"
#include "crypto/module_locator.h"

namespace vesk2::crypto {
namespace {

// Null gives the empty text, and a name of 1024 bytes or more is cut to 1023 to leave room for the
// terminator.
void CopyName(char (&to)[1024], const char* from) {
    std::size_t n = from ? std::strlen(from) : 0;
    if (n >= sizeof to) n = sizeof to - 1;
    if (n) std::memcpy(to, from, n);
    to[n] = '\0';
}

}  // namespace

std::uint32_t GuardedLoad(std::uint32_t selector, CryptoEntryCall entry, LoadReport* report) {
    LoadingContext& context = GetLoadingContext();
    std::lock_guard<std::mutex> hold(context.lock);
    context.currentEntry.store(reinterpret_cast<const void*>(entry));
    context.selector.store(selector);

    LoadReport local{};
    local.status = kLoadCalled;
    // The caller's report is complete before the entry runs, so a successful call needs no second
    // write.
    if (report) *report = local;

    BindFailure failure{};
    if (!entry) {
        failure.code = kBindInvalid;
    } else {
        // Without this, a failure left by an earlier call on this thread would be blamed on this
        // entry. The clearing after the read keeps this failure from leaking into later checks.
        ClearBindFailure();
        entry();
        failure = LastBindFailure();
        ClearBindFailure();
    }
    if (failure.code == kBindModuleNotFound || failure.code == kBindEntryNotFound ||
        failure.code == kBindInvalid) {
        // For example, code 0xC06D007F becomes status 2, and only that status also carries the
        // entry's name.
        local.status = failure.code == kBindModuleNotFound  ? kLoadModuleMissing
                       : failure.code == kBindEntryNotFound ? kLoadEntryMissing
                                                            : kLoadInvalid;
        CopyName(local.module, kCryptoImportName);
        if (local.status == kLoadEntryMissing) CopyName(local.entry, failure.entry);
        if (report) *report = local;
    }

    context.currentEntry.store(nullptr);
    context.selector.store(LoadingContext::kDefaultSelector);
    return local.status;
}

}  // namespace vesk2::crypto
