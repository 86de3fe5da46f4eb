// SPDX-License-Identifier: Apache-2.0
#include "spare_hash.h"

#include <atomic>

namespace tessl {
namespace {

int SlotOf(std::uint32_t algorithm) {
    switch (algorithm) {
        case TESSL_HASH_SHA1:
            return 0;
        case TESSL_HASH_SHA256:
            return 1;
        case TESSL_HASH_RIPEMD160:
            return 2;
        default:
            return -1;
    }
}

// A few kept hashes per algorithm, one per slot, so that threads hashing
// files side by side each find one. Each slot is taken and filled with one
// atomic exchange, so a hash is handed to one caller only.
constexpr int kSparesPerAlgorithm = 16;
std::atomic<Hash*> g_spare[3][kSparesPerAlgorithm];

void ReleaseSpares() {
    for (auto& slots : g_spare) {
        for (auto& slot : slots) DestroyHash(slot.exchange(nullptr));
    }
}

// Frees the kept hashes before the crypto library's clean-up where it has
// one (libcrypto's, whether that runs at exit or when the program calls it
// itself: libcrypto runs its own exit handlers first). Made at the first
// keep; the destructor frees them as well when the process exits or the
// module is unloaded without that clean-up. On libcrypto the module is
// never unloaded (it is linked with -z nodelete), so the handler stays
// valid.
struct SpareRelease {
    SpareRelease() { backend::ReleaseBeforeCleanup(&ReleaseSpares); }
    ~SpareRelease() { ReleaseSpares(); }
};

}  // namespace

void DestroyHash(Hash* hash) {
    if (!hash) return;
    backend::HashClose(hash->state);
    delete hash;
}

Hash* TakeSpareHash(std::uint32_t algorithm) {
    int slot = SlotOf(algorithm);
    if (slot < 0) return nullptr;
    Hash* hash = nullptr;
    for (auto& spare : g_spare[slot]) {
        // A look before the exchange keeps the empty slots unwritten.
        if (spare.load(std::memory_order_relaxed) && (hash = spare.exchange(nullptr))) break;
    }
    if (!hash) return nullptr;
    // Restarted at its first use, as after a final.
    hash->finished = true;
    hash->mark = kHashMark;
    return hash;
}

bool KeepSpareHash(Hash* hash) {
    int slot = SlotOf(hash->algorithm);
    if (slot < 0) return false;
    static SpareRelease release;
    for (auto& spare : g_spare[slot]) {
        Hash* none = nullptr;
        if (spare.compare_exchange_strong(none, hash)) return true;
    }
    return false;
}

}  // namespace tessl
