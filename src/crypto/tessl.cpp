// SPDX-License-Identifier: Apache-2.0
// Forwarders from the library's crypto calls to the module's entries.
#include "crypto/tessl.h"

#include <type_traits>

#include "crypto/binding.h"

using vesk2::crypto::CryptoEntry;

// Defines the forwarder of one entry: bind (once), then call the module.
// The pointer type is checked against the forwarder's own signature.
#define TESSL_FORWARD(Name, Id, PointerType, Params, Args)                                  \
    std::uint32_t Name Params {                                                             \
        static_assert(std::is_same_v<decltype(&::Name), PointerType>);                      \
        void* address = nullptr;                                                            \
        if (std::uint32_t rc = vesk2::crypto::BindCryptoEntry(CryptoEntry::Id, &address)) { \
            return rc;                                                                      \
        }                                                                                   \
        return reinterpret_cast<PointerType>(address) Args;                                 \
    }

// Each line below expands to one complete function. Params and Args are parenthesized, so the
// commas inside them do not split the macro's arguments, and Args must repeat the parameter names
// in order. The static_assert compares the forwarder with its pointer type but cannot check Id:
// the four KeyStruct forwarders share one type, so a mistaken Id among them would compile and call
// another entry. A nonzero result of the binding returns before the module is called, which leaves
// the caller's out arguments untouched. This first forwarder takes no arguments, which lets it
// serve as a CryptoEntryCall for GuardedLoad.
TESSL_FORWARD(TESSLDelayLoadInit, DelayLoadInit, tessl_DelayLoadInit_fn, (), ())

TESSL_FORWARD(tessl_HashAlloc, HashAlloc, tessl_HashAlloc_fn,
              (void** handle, std::uint32_t algorithm, std::uint64_t ctx), (handle, algorithm, ctx))
TESSL_FORWARD(tessl_HashUpdate, HashUpdate, tessl_HashUpdate_fn,
              (void* handle, const void* bytes, std::uint32_t length, std::uint64_t ctx),
              (handle, bytes, length, ctx))
TESSL_FORWARD(tessl_HashFinal, HashFinal, tessl_HashFinal_fn,
              (void* handle, std::uint8_t* output, std::uint64_t ctx), (handle, output, ctx))
TESSL_FORWARD(tessl_HashFree, HashFree, tessl_HashFree_fn, (void* handle, std::uint64_t ctx),
              (handle, ctx))
TESSL_FORWARD(tessl_HashInfo, HashInfo, tessl_HashInfo_fn, (std::uint32_t algorithm, void* info),
              (algorithm, info))

TESSL_FORWARD(tessl_RSAKeyStructInit, RSAKeyStructInit, tessl_KeyStruct_fn,
              (std::uint32_t kind, void* record), (kind, record))
TESSL_FORWARD(tessl_RSAKeyStructZeroize, RSAKeyStructZeroize, tessl_KeyStruct_fn,
              (std::uint32_t kind, void* record), (kind, record))
TESSL_FORWARD(tessl_DSSKeyStructInit, DSSKeyStructInit, tessl_KeyStruct_fn,
              (std::uint32_t kind, void* record), (kind, record))
TESSL_FORWARD(tessl_DSSKeyStructZeroize, DSSKeyStructZeroize, tessl_KeyStruct_fn,
              (std::uint32_t kind, void* record), (kind, record))
TESSL_FORWARD(tessl_BigIntFromBuffer, BigIntFromBuffer, tessl_BigIntFromBuffer_fn,
              (void* slot, const void* bytes, const std::uint32_t* length, std::uint32_t reserved1,
               const void* reserved2, std::uint64_t reserved3),
              (slot, bytes, length, reserved1, reserved2, reserved3))

TESSL_FORWARD(tessl_PublicKeyDefine, PublicKeyDefine, tessl_PublicKeyDefine_fn,
              (void** key, std::uint32_t type, std::uint32_t kind, const void* record,
               const void* reserved, std::uint64_t ctx),
              (key, type, kind, record, reserved, ctx))
TESSL_FORWARD(tessl_PublicKeyGetData, PublicKeyGetData, tessl_PublicKeyGetData_fn,
              (void* key, std::uint32_t kind, void* record, std::uint64_t ctx),
              (key, kind, record, ctx))
TESSL_FORWARD(tessl_PublicKeyVerifySignature, PublicKeyVerifySignature,
              tessl_PublicKeyVerifySignature_fn,
              (void* key, std::uint32_t scheme, const void* params, const std::uint8_t* digest,
               std::uint32_t digest_length, const std::uint8_t* signature,
               std::uint32_t signature_length, std::uint32_t* verdict, std::uint64_t ctx),
              (key, scheme, params, digest, digest_length, signature, signature_length, verdict,
               ctx))
TESSL_FORWARD(tessl_PublicKeyExport, PublicKeyExport, tessl_PublicKeyExport_fn,
              (void* key, std::uint32_t reserved1, const void* reserved2, std::uint8_t* buffer,
               std::uint32_t* length, std::uint64_t ctx),
              (key, reserved1, reserved2, buffer, length, ctx))
TESSL_FORWARD(tessl_PublicKeyFree, PublicKeyFree, tessl_PublicKeyFree_fn,
              (void* key, std::uint64_t ctx), (key, ctx))

TESSL_FORWARD(tessl_GetBase64Length, GetBase64Length, tessl_GetBase64Length_fn,
              (std::uint32_t input_length, std::uint32_t* output_length, std::uint32_t reserved1,
               const void* reserved2),
              (input_length, output_length, reserved1, reserved2))
TESSL_FORWARD(tessl_EncodeBase64, EncodeBase64, tessl_EncodeBase64_fn,
              (const void* input, std::uint32_t input_length, char* output,
               std::uint32_t* output_length, std::uint32_t reserved1, const void* reserved2),
              (input, input_length, output, output_length, reserved1, reserved2))
