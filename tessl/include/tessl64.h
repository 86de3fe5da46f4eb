/* SPDX-License-Identifier: Apache-2.0 */
/* The crypto module's interface: entry prototypes, result codes and the
 * layouts of the records its callers fill.
 *
 * Every entry returns 0 on success or one of the TESSL_ERR_ codes below.
 * Handles are opaque. The argument ctx is the caller's crypto handle; the
 * module accepts any value and does not interpret it.
 *
 * A program that binds the module at run time (and so declares functions of
 * the same names itself) defines TESSL64_NO_PROTOTYPES before including this
 * header; it then gets the codes, the layouts and the entry pointer types.
 */
#ifndef TESSL64_H
#define TESSL64_H

#include <stdint.h>

/* ---- Result codes ---------------------------------------------------- */
#define TESSL_OK 0u
/* A required pointer argument is null. */
#define TESSL_ERR_NULL_ARG 1001u
/* Unknown hash algorithm id (hash entries). */
#define TESSL_ERR_UNKNOWN_HASH 1003u
/* Out of memory. */
#define TESSL_ERR_NO_MEMORY 1007u
/* A record, handle or parameter block is not what the entry expects: size
 * field too small, wrong kind or tag, or not made by the module. */
#define TESSL_ERR_BAD_RECORD 1009u
/* Key material that does not form a valid key. */
#define TESSL_ERR_BAD_KEY 1014u
/* A length out of range: zero where data is needed, a digest of the wrong
 * size, a signature longer than the key allows. */
#define TESSL_ERR_BAD_LENGTH 1015u
/* The underlying arithmetic or digest failed for another reason. */
#define TESSL_ERR_FAILED 1017u
/* Unknown key type, record kind, signature scheme or signature hash. */
#define TESSL_ERR_UNKNOWN_ALGORITHM 1020u
/* The output buffer is absent or too small; the length needed was stored. */
#define TESSL_ERR_BUFFER_TOO_SMALL 1070u

/* ---- Hash algorithms ------------------------------------------------- */
#define TESSL_HASH_SHA1 0u      /* 20-byte digest */
#define TESSL_HASH_SHA256 2u    /* 32-byte digest */
#define TESSL_HASH_RIPEMD160 3u /* 20-byte digest */
#define TESSL_MAX_DIGEST 32u

/* Hash information record (32 bytes). The caller sets the size field. */
#define TESSL_HASH_INFO_SIZE 32u
#define TESSL_HASH_INFO_OFF_SIZE 0        /* uint32: 32, set by the caller */
#define TESSL_HASH_INFO_OFF_ALGORITHM 4   /* uint32: the algorithm id */
#define TESSL_HASH_INFO_OFF_DIGEST_LEN 24 /* uint32: digest length in bytes */
#define TESSL_HASH_INFO_OFF_BLOCK_LEN 28  /* uint32: block length in bytes */

/* ---- Key records ------------------------------------------------------ */
/* A key record starts with its size (uint32, set by the caller). Its init
 * entry writes the kind at byte 4 and allocates one big integer per slot;
 * a slot holds a pointer to that integer, which tessl_BigIntFromBuffer
 * fills (pass the slot's content, not its address). The zeroize entry
 * clears and frees every slot's integer and nulls the slot. */
#define TESSL_KEY_TYPE_DSA 0u
#define TESSL_KEY_TYPE_RSA 1u
#define TESSL_RECORD_KIND_DSS 6u
#define TESSL_RECORD_KIND_RSA 8u

#define TESSL_RECORD_OFF_SIZE 0 /* uint32 */
#define TESSL_RECORD_OFF_KIND 4 /* uint32, written by init */

/* RSA record, 32 bytes. */
#define TESSL_RSA_RECORD_SIZE 32u
#define TESSL_RSA_OFF_KEY_BITS 8  /* uint32: modulus bits (tessl_PublicKeyGetData) */
#define TESSL_RSA_OFF_MODULUS 16  /* slot n */
#define TESSL_RSA_OFF_EXPONENT 24 /* slot e */

/* DSA record, 80 bytes; the caller also sets 64 in the uint32 at byte 8,
 * which the module keeps as it is. Slots at 56 and 64 stay null (private
 * parts, never used by a public key). */
#define TESSL_DSS_RECORD_SIZE 80u
#define TESSL_DSS_OFF_CLASS 8     /* uint32: 64, set by the caller */
#define TESSL_DSS_OFF_KEY_BITS 20 /* uint32: bits of p (tessl_PublicKeyGetData) */
#define TESSL_DSS_OFF_P 32
#define TESSL_DSS_OFF_Q 40
#define TESSL_DSS_OFF_G 48
#define TESSL_DSS_OFF_Y 72

/* ---- Signature schemes and their parameter blocks --------------------- */
#define TESSL_SCHEME_DSA 1u
#define TESSL_SCHEME_RSA_PKCS1 2u
#define TESSL_SCHEME_RSA_PSS 4u

/* RSA block (both RSA schemes), 48 bytes, zero but for these fields. */
#define TESSL_RSA_PARAMS_SIZE 48u
#define TESSL_RSA_PARAMS_TAG 0x7AFAB04Du
#define TESSL_RSA_PARAMS_OFF_SIZE 0      /* uint32: 48 */
#define TESSL_RSA_PARAMS_OFF_TAG 4       /* uint32: the tag */
#define TESSL_RSA_PARAMS_OFF_HASH 12     /* uint32: the digest's hash id */
#define TESSL_RSA_PARAMS_OFF_MGF_HASH 20 /* uint32: the MGF1 hash id (PSS) */
#define TESSL_RSA_PARAMS_OFF_SALT_RULE     \
    40 /* uint32: 4 = PSS salt length read \
          from the signature */
#define TESSL_PSS_SALT_RECOVER 4u

/* DSA block, 24 bytes, zero but for these fields. The signature is r
 * followed by s, each as long as q. */
#define TESSL_DSA_PARAMS_SIZE 24u
#define TESSL_DSA_PARAMS_TAG 0x1A5A6C5Bu
#define TESSL_DSA_PARAMS_OFF_SIZE 0 /* uint32: 24 */
#define TESSL_DSA_PARAMS_OFF_TAG 4  /* uint32: the tag */

/* ---- Entries ---------------------------------------------------------- */
#ifdef __cplusplus
extern "C" {
#endif

/* Pointer types of the entries, for a caller that resolves them by name. */
typedef uint32_t (*tessl_DelayLoadInit_fn)(void);
typedef uint32_t (*tessl_HashAlloc_fn)(void** handle, uint32_t algorithm, uint64_t ctx);
typedef uint32_t (*tessl_HashUpdate_fn)(void* handle, const void* bytes, uint32_t length,
                                        uint64_t ctx);
typedef uint32_t (*tessl_HashFinal_fn)(void* handle, uint8_t* output, uint64_t ctx);
typedef uint32_t (*tessl_HashFree_fn)(void* handle, uint64_t ctx);
typedef uint32_t (*tessl_HashInfo_fn)(uint32_t algorithm, void* info);
typedef uint32_t (*tessl_KeyStruct_fn)(uint32_t kind, void* record);
typedef uint32_t (*tessl_BigIntFromBuffer_fn)(void* slot, const void* bytes, const uint32_t* length,
                                              uint32_t reserved1, const void* reserved2,
                                              uint64_t reserved3);
typedef uint32_t (*tessl_PublicKeyDefine_fn)(void** key, uint32_t type, uint32_t kind,
                                             const void* record, const void* reserved,
                                             uint64_t ctx);
typedef uint32_t (*tessl_PublicKeyGetData_fn)(void* key, uint32_t kind, void* record, uint64_t ctx);
typedef uint32_t (*tessl_PublicKeyVerifySignature_fn)(
    void* key, uint32_t scheme, const void* params, const uint8_t* digest, uint32_t digest_length,
    const uint8_t* signature, uint32_t signature_length, uint32_t* verdict, uint64_t ctx);
typedef uint32_t (*tessl_PublicKeyExport_fn)(void* key, uint32_t reserved1, const void* reserved2,
                                             uint8_t* buffer, uint32_t* length, uint64_t ctx);
typedef uint32_t (*tessl_PublicKeyFree_fn)(void* key, uint64_t ctx);
typedef uint32_t (*tessl_GetBase64Length_fn)(uint32_t input_length, uint32_t* output_length,
                                             uint32_t reserved1, const void* reserved2);
typedef uint32_t (*tessl_EncodeBase64_fn)(const void* input, uint32_t input_length, char* output,
                                          uint32_t* output_length, uint32_t reserved1,
                                          const void* reserved2);

#ifndef TESSL64_NO_PROTOTYPES

/* Called once when a program binds the module; returns 0. */
uint32_t TESSLDelayLoadInit(void);

/* Opens a hash of the given algorithm in *handle (which is overwritten). */
uint32_t tessl_HashAlloc(void** handle, uint32_t algorithm, uint64_t ctx);
/* Feeds length bytes (bytes may be null when length is 0). */
uint32_t tessl_HashUpdate(void* handle, const void* bytes, uint32_t length, uint64_t ctx);
/* Writes the digest (its length from tessl_HashInfo) and starts the hash
 * afresh, so the handle can be fed again. */
uint32_t tessl_HashFinal(void* handle, uint8_t* output, uint64_t ctx);
/* Releases a hash; a null handle is accepted. */
uint32_t tessl_HashFree(void* handle, uint64_t ctx);
/* Fills the hash information record of the algorithm. */
uint32_t tessl_HashInfo(uint32_t algorithm, void* info);

/* Key records: init allocates the slots' integers, zeroize clears and
 * frees them. kind is TESSL_RECORD_KIND_RSA or TESSL_RECORD_KIND_DSS. */
uint32_t tessl_RSAKeyStructInit(uint32_t kind, void* record);
uint32_t tessl_RSAKeyStructZeroize(uint32_t kind, void* record);
uint32_t tessl_DSSKeyStructInit(uint32_t kind, void* record);
uint32_t tessl_DSSKeyStructZeroize(uint32_t kind, void* record);
/* Sets a slot's integer from *length bytes, most significant byte first.
 * The reserved arguments must be 0. */
uint32_t tessl_BigIntFromBuffer(void* slot, const void* bytes, const uint32_t* length,
                                uint32_t reserved1, const void* reserved2, uint64_t reserved3);

/* Makes a public key from a filled record; type TESSL_KEY_TYPE_RSA with
 * kind 8 or TESSL_KEY_TYPE_DSA with kind 6. reserved must be null. */
uint32_t tessl_PublicKeyDefine(void** key, uint32_t type, uint32_t kind, const void* record,
                               const void* reserved, uint64_t ctx);
/* Fills a freshly initialized record of the key's kind: its key size in bits
 * and the key's integers in the slots. */
uint32_t tessl_PublicKeyGetData(void* key, uint32_t kind, void* record, uint64_t ctx);
/* Verifies a signature over a digest. Result 0 means the check ran; the
 * signature is valid only when *verdict is then nonzero. A signature that
 * does not fit the key (longer than the modulus, DSA not 2 * |q|) gives
 * TESSL_ERR_BAD_LENGTH. */
uint32_t tessl_PublicKeyVerifySignature(void* key, uint32_t scheme, const void* params,
                                        const uint8_t* digest, uint32_t digest_length,
                                        const uint8_t* signature, uint32_t signature_length,
                                        uint32_t* verdict, uint64_t ctx);
/* Writes the key as a DER SubjectPublicKeyInfo. *length holds the buffer's
 * size on entry and the length written (or needed) on return; a null or too
 * small buffer gives TESSL_ERR_BUFFER_TOO_SMALL with the length needed. */
uint32_t tessl_PublicKeyExport(void* key, uint32_t reserved1, const void* reserved2,
                               uint8_t* buffer, uint32_t* length, uint64_t ctx);
/* Releases a key; a null key is accepted. */
uint32_t tessl_PublicKeyFree(void* key, uint64_t ctx);

/* The length of the RFC 4648 Base64 text of input_length bytes (with
 * padding, no terminator). */
uint32_t tessl_GetBase64Length(uint32_t input_length, uint32_t* output_length, uint32_t reserved1,
                               const void* reserved2);
/* Writes the Base64 text of the input, without a terminator. *output_length
 * holds the output's size on entry and the text's length on return; too
 * small gives TESSL_ERR_BUFFER_TOO_SMALL with the length needed. */
uint32_t tessl_EncodeBase64(const void* input, uint32_t input_length, char* output,
                            uint32_t* output_length, uint32_t reserved1, const void* reserved2);

#endif /* TESSL64_NO_PROTOTYPES */

#ifdef __cplusplus
}
#endif

#endif /* TESSL64_H */
