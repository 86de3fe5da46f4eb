// SPDX-License-Identifier: Apache-2.0
// Binding of the crypto module on first use: the module is loaded by the
// first call of any entry and each entry is resolved once.
#pragma once

#include <cstdint>

namespace vesk2::crypto {

// The entries the library imports, in the order of kCryptoEntryNames.
enum class CryptoEntry : int {
    DelayLoadInit,
    HashAlloc,
    HashUpdate,
    HashFinal,
    HashFree,
    HashInfo,
    RSAKeyStructInit,
    RSAKeyStructZeroize,
    DSSKeyStructInit,
    DSSKeyStructZeroize,
    BigIntFromBuffer,
    PublicKeyDefine,
    PublicKeyGetData,
    PublicKeyVerifySignature,
    PublicKeyExport,
    PublicKeyFree,
    GetBase64Length,
    EncodeBase64,
    Count
};

// The module's name as the library imports it (also the name of its
// registry value).
inline constexpr const char kCryptoImportName[] = "tessl64.dll";

// Failure codes of a binding, as the platform's delayed binding raises them.
inline constexpr std::uint32_t kBindModuleNotFound = 0xC06D007E;
inline constexpr std::uint32_t kBindEntryNotFound = 0xC06D007F;
inline constexpr std::uint32_t kBindInvalid = 0xC06D0057;

// Resolves the entry, loading the module first when needed. Returns 0 with
// *address set, or TESSL_BIND_MODULE_MISSING / TESSL_BIND_ENTRY_MISSING after
// noting the failure for this thread (see LastBindFailure).
std::uint32_t BindCryptoEntry(CryptoEntry entry, void** address);

// The last binding failure on this thread since ClearBindFailure: the
// failure code (0 when none) and the entry that failed (null when none).
struct BindFailure {
    std::uint32_t code = 0;
    const char* entry = nullptr;
};
BindFailure LastBindFailure();
void ClearBindFailure();

// The bound module, or null while it is not loaded.
void* BoundCryptoModule();

// Tests only: forgets every resolved entry and releases the module, so the
// next call binds afresh. Not safe while other threads call the module.
void ResetCryptoBinding();

}  // namespace vesk2::crypto
