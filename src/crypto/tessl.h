// SPDX-License-Identifier: Apache-2.0
// The library's calls into the crypto module (libtessl64.so, imported under
// the name "tessl64.dll").
//
// Each function below has the name and arguments of the module entry it
// forwards to. They live in the global namespace with C++ linkage, so they do
// not collide with the module's own C symbols, and they are hidden inside
// libvesk2.so. The first call of any of them finds and loads the module; each
// entry is resolved once and later calls go straight to it. Safe to call from
// several threads.
//
// Results: 0 success, the module's codes (TESSL_ERR_*, tessl/include/tessl64.h),
// or a binding failure, which callers pass up unchanged:
//   126 TESSL_BIND_MODULE_MISSING  the module could not be found or loaded
//   127 TESSL_BIND_ENTRY_MISSING   the module lacks the entry
// A call that fails to bind changes none of its out arguments and is retried
// on the next call.
//
// The last argument ctx is the library context's crypto handle (0 without a
// context); the module does not interpret it.
#pragma once

#include <cstdint>

#define TESSL64_NO_PROTOTYPES
#include "../../tessl/include/tessl64.h"

inline constexpr std::uint32_t TESSL_BIND_MODULE_MISSING = 126;
inline constexpr std::uint32_t TESSL_BIND_ENTRY_MISSING = 127;

// Binds the module (no other effect); result ignored by the initialization.
std::uint32_t TESSLDelayLoadInit();

// Hashes: algorithm TESSL_HASH_SHA1 (0), TESSL_HASH_SHA256 (2) or
// TESSL_HASH_RIPEMD160 (3). Final writes the digest and restarts the hash.
std::uint32_t tessl_HashAlloc(void** handle, std::uint32_t algorithm, std::uint64_t ctx);
std::uint32_t tessl_HashUpdate(void* handle, const void* bytes, std::uint32_t length,
                               std::uint64_t ctx);
std::uint32_t tessl_HashFinal(void* handle, std::uint8_t* output, std::uint64_t ctx);
std::uint32_t tessl_HashFree(void* handle, std::uint64_t ctx);
// info: 32-byte record, 32 in its first uint32; digest length at byte 24.
std::uint32_t tessl_HashInfo(std::uint32_t algorithm, void* info);

// Key records. RSA: (8, 32-byte record with 32 at byte 0): slots n at 16,
// e at 24. DSA: (6, 80-byte record with 80 at 0 and 64 at 8): slots p 32,
// q 40, g 48, y 72. A slot holds a pointer to the module's big integer.
std::uint32_t tessl_RSAKeyStructInit(std::uint32_t kind, void* record);
std::uint32_t tessl_RSAKeyStructZeroize(std::uint32_t kind, void* record);
std::uint32_t tessl_DSSKeyStructInit(std::uint32_t kind, void* record);
std::uint32_t tessl_DSSKeyStructZeroize(std::uint32_t kind, void* record);
// slot: the slot's content (the integer), bytes most significant first.
// Called as (slot, bytes, &length, 0, nullptr, 0).
std::uint32_t tessl_BigIntFromBuffer(void* slot, const void* bytes, const std::uint32_t* length,
                                     std::uint32_t reserved1, const void* reserved2,
                                     std::uint64_t reserved3);

// Public keys. Define: (out key, 1 RSA / 0 DSA, kind 8 / 6, record, nullptr,
// ctx). GetData: key size in bits at byte 8 (RSA) or 20 (DSA) of a freshly
// initialized record.
std::uint32_t tessl_PublicKeyDefine(void** key, std::uint32_t type, std::uint32_t kind,
                                    const void* record, const void* reserved, std::uint64_t ctx);
std::uint32_t tessl_PublicKeyGetData(void* key, std::uint32_t kind, void* record,
                                     std::uint64_t ctx);
// scheme 2 RSA PKCS#1 v1.5, 4 RSA-PSS (RSA parameter block), 1 DSA (DSA
// block). Valid only when the result is 0 and *verdict nonzero.
std::uint32_t tessl_PublicKeyVerifySignature(void* key, std::uint32_t scheme, const void* params,
                                             const std::uint8_t* digest,
                                             std::uint32_t digest_length,
                                             const std::uint8_t* signature,
                                             std::uint32_t signature_length, std::uint32_t* verdict,
                                             std::uint64_t ctx);
// DER SubjectPublicKeyInfo; *length in/out; null buffer:
// TESSL_ERR_BUFFER_TOO_SMALL and the length needed.
std::uint32_t tessl_PublicKeyExport(void* key, std::uint32_t reserved1, const void* reserved2,
                                    std::uint8_t* buffer, std::uint32_t* length, std::uint64_t ctx);
std::uint32_t tessl_PublicKeyFree(void* key, std::uint64_t ctx);

// RFC 4648 Base64 with padding, no terminator. EncodeBase64's
// *output_length: the output's size on entry, the text's length on return.
std::uint32_t tessl_GetBase64Length(std::uint32_t input_length, std::uint32_t* output_length,
                                    std::uint32_t reserved1, const void* reserved2);
std::uint32_t tessl_EncodeBase64(const void* input, std::uint32_t input_length, char* output,
                                 std::uint32_t* output_length, std::uint32_t reserved1,
                                 const void* reserved2);
