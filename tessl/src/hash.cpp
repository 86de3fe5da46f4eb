// SPDX-License-Identifier: Apache-2.0
// Hashing: SHA-1, SHA-256 and RIPEMD-160.
#include <new>

#include "internal.h"
#include "spare_hash.h"

namespace tessl {

// Offers SHA-1, SHA-256 and RIPEMD-160 through opaque handles, and reports their sizes. Allocation
// hands out a kept spare when there is one and otherwise opens a new back-end state. Update and
// final check the handle's mark and restart a finished state before they touch it, so one handle
// can hash several messages in turn. Free clears the mark and destroys the object only if it is
// not kept as a spare.
std::uint32_t DigestLength(std::uint32_t algorithm) {
    switch (algorithm) {
        case TESSL_HASH_SHA1:
        case TESSL_HASH_RIPEMD160:
            return 20;
        case TESSL_HASH_SHA256:
            return 32;
        default:
            return 0;
    }
}

namespace {

// Restarts a finished hash.
bool Resume(Hash* hash) {
    if (!hash->finished) return true;
    if (!backend::HashRestart(hash->state)) return false;
    // Cleared only after the restart worked, so that a failed restart is tried again on the next
    // call.
    hash->finished = false;
    return true;
}

}  // namespace
}  // namespace tessl

using namespace tessl;

TESSL_EXPORT uint32_t TESSLDelayLoadInit(void) {
    return TESSL_OK;
}

TESSL_EXPORT uint32_t tessl_HashAlloc(void** handle, uint32_t algorithm, uint64_t) {
    if (!handle) return TESSL_ERR_NULL_ARG;
    *handle = nullptr;
    if (algorithm != TESSL_HASH_SHA1 && algorithm != TESSL_HASH_SHA256 &&
        algorithm != TESSL_HASH_RIPEMD160) {
        return TESSL_ERR_UNKNOWN_HASH;
    }
    // A spare already has a back-end state, which saves the allocations and the digest lookup in
    // HashOpen.
    if (Hash* spare = TakeSpareHash(algorithm)) {
        *handle = spare;
        return TESSL_OK;
    }
    auto* hash = new (std::nothrow) Hash;
    if (!hash) return TESSL_ERR_NO_MEMORY;
    hash->algorithm = algorithm;
    // HashOpen sets the state only on success, so on failure there is just the Hash itself to
    // delete.
    if (uint32_t rc = backend::HashOpen(algorithm, &hash->state)) {
        delete hash;
        return rc;
    }
    *handle = hash;
    return TESSL_OK;
}

TESSL_EXPORT uint32_t tessl_HashUpdate(void* handle, const void* bytes, uint32_t length, uint64_t) {
    if (!handle || (!bytes && length > 0)) return TESSL_ERR_NULL_ARG;
    Hash* hash = AsHash(handle);
    if (!hash) return TESSL_ERR_BAD_RECORD;
    // Comes before the test for length 0, so even an empty update after a final begins a new
    // message.
    if (!Resume(hash)) return TESSL_ERR_FAILED;
    if (length == 0) return TESSL_OK;
    if (!backend::HashUpdate(hash->state, bytes, length)) return TESSL_ERR_FAILED;
    return TESSL_OK;
}

// The caller must provide 20 or 32 bytes depending on the algorithm, as no buffer length is passed
// in. A second final with no update between gives the digest of the empty message, because Resume
// restarts the state first.
TESSL_EXPORT uint32_t tessl_HashFinal(void* handle, uint8_t* output, uint64_t) {
    if (!handle || !output) return TESSL_ERR_NULL_ARG;
    Hash* hash = AsHash(handle);
    if (!hash) return TESSL_ERR_BAD_RECORD;
    if (!Resume(hash)) return TESSL_ERR_FAILED;
    if (!backend::HashFinal(hash->state, output)) return TESSL_ERR_FAILED;
    // The state is restarted only if the hash is used again, so that the
    // usual allocate, feed, final, free costs no restart.
    hash->finished = true;
    return TESSL_OK;
}

TESSL_EXPORT uint32_t tessl_HashFree(void* handle, uint64_t) {
    if (!handle) return TESSL_OK;
    Hash* hash = AsHash(handle);
    if (!hash) return TESSL_ERR_BAD_RECORD;
    // AsHash refuses the object for as long as the mark is zero.
    hash->mark = 0;
    if (!KeepSpareHash(hash)) DestroyHash(hash);
    return TESSL_OK;
}

TESSL_EXPORT uint32_t tessl_HashInfo(uint32_t algorithm, void* info) {
    if (!info) return TESSL_ERR_NULL_ARG;
    // The caller fills in the size field beforehand; checking it first keeps the stores below
    // inside the record.
    if (Load32(info, TESSL_HASH_INFO_OFF_SIZE) < TESSL_HASH_INFO_SIZE) return TESSL_ERR_BAD_RECORD;
    // The digest sizes must agree with DigestLength.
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
