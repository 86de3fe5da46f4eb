// Hashing: SHA-1, SHA-256 and RIPEMD-160.
#include <openssl/provider.h>

#include <new>

#include "internal.h"

namespace tessl {
namespace {

const EVP_MD* Fetch(const char* name) {
    EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
    if (!md) {
        // Older libcrypto builds keep RIPEMD-160 in the legacy provider only.
        ERR_clear_error();
        if (OSSL_PROVIDER_try_load(nullptr, "legacy", 1)) md = EVP_MD_fetch(nullptr, name, nullptr);
        ERR_clear_error();
    }
    return md;
}

}  // namespace

const EVP_MD* DigestOf(std::uint32_t algorithm) {
    // Fetched once and kept for the life of the process.
    static const EVP_MD* const sha1 = Fetch("SHA1");
    static const EVP_MD* const sha256 = Fetch("SHA2-256");
    static const EVP_MD* const ripemd160 = Fetch("RIPEMD160");
    switch (algorithm) {
        case TESSL_HASH_SHA1:
            return sha1;
        case TESSL_HASH_SHA256:
            return sha256;
        case TESSL_HASH_RIPEMD160:
            return ripemd160;
        default:
            return nullptr;
    }
}

}  // namespace tessl

using namespace tessl;

TESSL_EXPORT uint32_t TESSLDelayLoadInit(void) {
    DigestOf(TESSL_HASH_SHA1);
    return TESSL_OK;
}

TESSL_EXPORT uint32_t tessl_HashAlloc(void** handle, uint32_t algorithm, uint64_t) {
    if (!handle) return TESSL_ERR_NULL_ARG;
    *handle = nullptr;
    if (algorithm != TESSL_HASH_SHA1 && algorithm != TESSL_HASH_SHA256 &&
        algorithm != TESSL_HASH_RIPEMD160) {
        return TESSL_ERR_UNKNOWN_HASH;
    }
    const EVP_MD* md = DigestOf(algorithm);
    if (!md) return TESSL_ERR_FAILED;
    auto* hash = new (std::nothrow) Hash;
    if (!hash) return TESSL_ERR_NO_MEMORY;
    hash->algorithm = algorithm;
    hash->state = EVP_MD_CTX_new();
    if (!hash->state) {
        delete hash;
        return TESSL_ERR_NO_MEMORY;
    }
    if (EVP_DigestInit_ex(hash->state, md, nullptr) != 1) {
        ERR_clear_error();
        EVP_MD_CTX_free(hash->state);
        delete hash;
        return TESSL_ERR_FAILED;
    }
    *handle = hash;
    return TESSL_OK;
}

TESSL_EXPORT uint32_t tessl_HashUpdate(void* handle, const void* bytes, uint32_t length, uint64_t) {
    if (!handle || (!bytes && length > 0)) return TESSL_ERR_NULL_ARG;
    Hash* hash = AsHash(handle);
    if (!hash) return TESSL_ERR_BAD_RECORD;
    if (length == 0) return TESSL_OK;
    if (EVP_DigestUpdate(hash->state, bytes, length) != 1) {
        ERR_clear_error();
        return TESSL_ERR_FAILED;
    }
    return TESSL_OK;
}

TESSL_EXPORT uint32_t tessl_HashFinal(void* handle, uint8_t* output, uint64_t) {
    if (!handle || !output) return TESSL_ERR_NULL_ARG;
    Hash* hash = AsHash(handle);
    if (!hash) return TESSL_ERR_BAD_RECORD;
    unsigned int written = 0;
    if (EVP_DigestFinal_ex(hash->state, output, &written) != 1 ||
        EVP_DigestInit_ex(hash->state, DigestOf(hash->algorithm), nullptr) != 1) {
        ERR_clear_error();
        return TESSL_ERR_FAILED;
    }
    return TESSL_OK;
}

TESSL_EXPORT uint32_t tessl_HashFree(void* handle, uint64_t) {
    if (!handle) return TESSL_OK;
    Hash* hash = AsHash(handle);
    if (!hash) return TESSL_ERR_BAD_RECORD;
    EVP_MD_CTX_free(hash->state);
    hash->mark = 0;
    delete hash;
    return TESSL_OK;
}

TESSL_EXPORT uint32_t tessl_HashInfo(uint32_t algorithm, void* info) {
    if (!info) return TESSL_ERR_NULL_ARG;
    if (Load32(info, TESSL_HASH_INFO_OFF_SIZE) < TESSL_HASH_INFO_SIZE) return TESSL_ERR_BAD_RECORD;
    uint32_t digest = 0, block = 0;
    switch (algorithm) {
        case TESSL_HASH_SHA1:
            digest = 20, block = 64;
            break;
        case TESSL_HASH_SHA256:
            digest = 32, block = 64;
            break;
        case TESSL_HASH_RIPEMD160:
            digest = 20, block = 64;
            break;
        default:
            return TESSL_ERR_UNKNOWN_HASH;
    }
    Store32(info, TESSL_HASH_INFO_OFF_ALGORITHM, algorithm);
    Store32(info, TESSL_HASH_INFO_OFF_DIGEST_LEN, digest);
    Store32(info, TESSL_HASH_INFO_OFF_BLOCK_LEN, block);
    return TESSL_OK;
}
