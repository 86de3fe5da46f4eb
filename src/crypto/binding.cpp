// SPDX-License-Identifier: Apache-2.0
#include "crypto/binding.h"

#include <atomic>

#include "crypto/module_locator.h"
#include "crypto/tessl.h"
#include "platform/module.h"
#include "platform/result.h"

namespace vesk2::crypto {
namespace {

// The library's result type tells binding failures and the module's codes
// apart by these values.
static_assert(TESSL_BIND_MODULE_MISSING == vesk2::platform::Result::kBindModuleMissing);
static_assert(TESSL_BIND_ENTRY_MISSING == vesk2::platform::Result::kBindEntryMissing);
static_assert(TESSL_ERR_NULL_ARG == vesk2::platform::Result::kFirstCryptoCode);
static_assert(TESSL_ERR_NO_MEMORY == vesk2::platform::Result::kCryptoNoMemory);

constexpr const char* kCryptoEntryNames[] = {
    "TESSLDelayLoadInit",     "tessl_HashAlloc",
    "tessl_HashUpdate",       "tessl_HashFinal",
    "tessl_HashFree",         "tessl_HashInfo",
    "tessl_RSAKeyStructInit", "tessl_RSAKeyStructZeroize",
    "tessl_DSSKeyStructInit", "tessl_DSSKeyStructZeroize",
    "tessl_BigIntFromBuffer", "tessl_PublicKeyDefine",
    "tessl_PublicKeyGetData", "tessl_PublicKeyVerifySignature",
    "tessl_PublicKeyExport",  "tessl_PublicKeyFree",
    "tessl_GetBase64Length",  "tessl_EncodeBase64",
};
constexpr int kEntryCount = static_cast<int>(CryptoEntry::Count);
// A name or enumerator added on one side alone stops the build. The order is not checked, so a
// swapped pair would bind the wrong entry.
static_assert(sizeof kCryptoEntryNames / sizeof kCryptoEntryNames[0] == kEntryCount);

// Constant-initialized, so they are usable at any point of the process's life.
constinit std::atomic<void*> g_module{nullptr};
// A null slot means not resolved yet. Failed lookups are not stored, so the next call tries again.
constinit std::atomic<void*> g_entries[kEntryCount] = {};
constinit thread_local BindFailure t_failure{};

void* BindModule() {
    void* module = g_module.load(std::memory_order_acquire);
    if (module) return module;
    void* loaded = LocateModule(kCryptoImportName);
    if (!loaded) return nullptr;
    // Publish the handle; a thread that lost the race frees its own load.
    if (g_module.compare_exchange_strong(module, loaded, std::memory_order_acq_rel)) {
        return loaded;
    }
    // The failed exchange has written the winner's handle into module, so both threads continue
    // with the same one.
    vesk2::platform::ModuleClose(loaded);
    return module;
}

}  // namespace

// Success leaves t_failure as it was, so an older failure stays visible until ClearBindFailure. A
// caller that wants the outcome of one call has to clear it first, as GuardedLoad does.
std::uint32_t BindCryptoEntry(CryptoEntry entry, void** address) {
    int index = static_cast<int>(entry);
    if (index < 0 || index >= kEntryCount) {
        t_failure = {kBindInvalid, nullptr};
        return TESSL_BIND_ENTRY_MISSING;
    }
    // Pairs with the release store below. Two threads may both find the slot empty and look the
    // entry up; both then store what they found in the same module.
    void* resolved = g_entries[index].load(std::memory_order_acquire);
    if (!resolved) {
        void* module = BindModule();
        if (!module) {
            t_failure = {kBindModuleNotFound, nullptr};
            return TESSL_BIND_MODULE_MISSING;
        }
        resolved = vesk2::platform::ModuleSymbol(module, kCryptoEntryNames[index]);
        if (!resolved) {
            // The name points into the static table, so it remains valid for as long as the
            // failure is kept.
            t_failure = {kBindEntryNotFound, kCryptoEntryNames[index]};
            return TESSL_BIND_ENTRY_MISSING;
        }
        g_entries[index].store(resolved, std::memory_order_release);
    }
    *address = resolved;
    return 0;
}

BindFailure LastBindFailure() {
    return t_failure;
}

void ClearBindFailure() {
    t_failure = {};
}

void* BoundCryptoModule() {
    return g_module.load(std::memory_order_acquire);
}

void ResetCryptoBinding() {
    // The slots go first because their addresses point into the module that is closed next.
    for (auto& slot : g_entries) slot.store(nullptr, std::memory_order_release);
    vesk2::platform::ModuleClose(g_module.exchange(nullptr, std::memory_order_acq_rel));
}

}  // namespace vesk2::crypto
