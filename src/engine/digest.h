// SPDX-License-Identifier: Apache-2.0
// The engine's one door to the crypto module: open, feed, finish and close
// a hash. Results are crypto-module codes; MapCryptoResult turns them into
// engine codes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk2::engine {

enum SpkiHashAlgorithm : int {
    kHashSha1 = 0,
    kHashSha256 = 2,
};

struct SpkiHash {
    void* handle;
};

std::uint32_t HashOpen(SpkiHash* hash, int algorithm, std::uint64_t crypto);
std::uint32_t HashFeed(SpkiHash* hash, const std::uint8_t* bytes, std::size_t length,
                       std::uint64_t crypto);
// Writes the digest (20 or 32 bytes).
std::uint32_t HashFinish(SpkiHash* hash, std::uint8_t* digest, std::uint64_t crypto);
// Closes an open hash; a closed or never opened one is left alone.
void HashClose(SpkiHash* hash, std::uint64_t crypto);

// Closes the hash when the holder goes.
class ScopedHash {
  public:
    explicit ScopedHash(std::uint64_t crypto) : crypto_(crypto) {}
    ~ScopedHash() { HashClose(&hash_, crypto_); }
    ScopedHash(const ScopedHash&) = delete;
    ScopedHash& operator=(const ScopedHash&) = delete;
    SpkiHash* get() { return &hash_; }

  private:
    SpkiHash hash_{nullptr};
    std::uint64_t crypto_;
};

struct SpkiContext;

// A hash of the context's, open and empty, for one digest. A hash that was
// not finished cleanly (an error on the way) is closed instead of being
// handed out again.
class HashLease {
  public:
    HashLease(SpkiContext* context, int algorithm);
    ~HashLease();
    HashLease(const HashLease&) = delete;
    HashLease& operator=(const HashLease&) = delete;

    // The crypto result of opening the hash (0 when it is ready).
    std::uint32_t status() const { return status_; }
    SpkiHash* get() { return &hash_; }
    // Writes the digest; on success the hash goes back to the context.
    std::uint32_t Finish(std::uint8_t* digest);

  private:
    SpkiContext* context_;
    int slot_;
    SpkiHash hash_{nullptr};
    std::uint32_t status_ = 0;
    bool clean_ = false;
};

// Closes the context's kept hashes.
void CloseContextHashes(SpkiContext* context);

}  // namespace vesk2::engine
