// SPDX-License-Identifier: Apache-2.0
#include "engine/digest.h"

#include "crypto/tessl.h"
#include "engine/records.h"

namespace vesk2::engine {

// Runs digests through the crypto module and keeps finished hashes on the context for reuse. A
// digest goes through open, feed, finish and close, and module results are passed back unchanged.
// HashLease takes the kept handle for its algorithm, or opens one, and its destructor returns it
// only after a successful Finish.
std::uint32_t HashOpen(SpkiHash* hash, int algorithm, std::uint64_t crypto) {
    hash->handle = nullptr;
    return tessl_HashAlloc(&hash->handle, static_cast<std::uint32_t>(algorithm), crypto);
}

std::uint32_t HashFeed(SpkiHash* hash, const std::uint8_t* bytes, std::size_t length,
                       std::uint64_t crypto) {
    // The module takes 32-bit lengths; longer pieces go in parts.
    while (length > 0) {
        // For example, 0x50000000 bytes go in as 0x40000000 and then 0x10000000.
        std::uint32_t piece =
            length > 0x40000000u ? 0x40000000u : static_cast<std::uint32_t>(length);
        std::uint32_t rc = tessl_HashUpdate(hash->handle, bytes, piece, crypto);
        if (rc) return rc;
        bytes += piece;
        length -= piece;
    }
    return 0;
}

std::uint32_t HashFinish(SpkiHash* hash, std::uint8_t* digest, std::uint64_t crypto) {
    return tessl_HashFinal(hash->handle, digest, crypto);
}

void HashClose(SpkiHash* hash, std::uint64_t crypto) {
    if (!hash || !hash->handle) return;
    tessl_HashFree(hash->handle, crypto);
    hash->handle = nullptr;
}

HashLease::HashLease(SpkiContext* context, int algorithm)
    : context_(context), slot_(algorithm == kHashSha1 ? 0 : 1) {
    hash_.handle = context->hashes[slot_];
    // Emptying the slot makes an overlapping lease open its own hash instead of sharing this one.
    context->hashes[slot_] = nullptr;
    if (!hash_.handle) status_ = HashOpen(&hash_, algorithm, context->crypto);
}

HashLease::~HashLease() {
    // If another lease has refilled the slot meanwhile, this handle is closed, so one is kept per
    // slot.
    if (clean_ && !context_->hashes[slot_]) {
        context_->hashes[slot_] = hash_.handle;
    } else {
        HashClose(&hash_, context_->crypto);
    }
}

std::uint32_t HashLease::Finish(std::uint8_t* digest) {
    std::uint32_t rc = HashFinish(&hash_, digest, context_->crypto);
    clean_ = rc == 0;
    return rc;
}

void CloseContextHashes(SpkiContext* context) {
    for (void*& handle : context->hashes) {
        SpkiHash hash{handle};
        HashClose(&hash, context->crypto);
        handle = nullptr;
    }
}

}  // namespace vesk2::engine
