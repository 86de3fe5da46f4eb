// SPDX-License-Identifier: Apache-2.0
// Shared pieces of the module: the objects behind its handles and record
// slots, and unaligned access to record fields. Nothing here depends on the
// crypto library behind the module (backend.h).
#pragma once

#include <cstdint>
#include <cstring>

#include "backend.h"
#include "integer.h"
#include "tessl64.h"

#ifdef _WIN32
#define TESSL_EXPORT extern "C" __declspec(dllexport)
#else
#define TESSL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace tessl {

// Every object starts with a mark, so that a pointer that is not one of
// ours (a slot's address instead of its content, a freed handle) is refused
// instead of used.
constexpr std::uint32_t kBigIntMark = 0x42494E54;  // "BINT"
constexpr std::uint32_t kHashMark = 0x48415348;    // "HASH"
constexpr std::uint32_t kKeyMark = 0x504B4559;     // "PKEY"

// The largest modulus (RSA) or p (DSA) a key may have.
constexpr std::size_t kMaxKeyBits = 16384;
constexpr std::size_t kMaxModulusBytes = kMaxKeyBits / 8;

struct BigInt {
    std::uint32_t mark = kBigIntMark;
    Integer value;
};

struct Hash {
    std::uint32_t mark = kHashMark;
    std::uint32_t algorithm = 0;
    backend::HashState* state = nullptr;
    // Set by a final, and on a kept hash handed out again: the state is
    // restarted when the hash is used, so a hash that is freed after its
    // final is never restarted.
    bool finished = false;
};

// The key's integers are kept here as well as in the crypto library's key:
// its size, its description and its export come from them.
struct Key {
    std::uint32_t mark = kKeyMark;
    std::uint32_t type = 0;  // TESSL_KEY_TYPE_*
    Integer n, e;            // RSA
    Integer p, q, g, y;      // DSA
    backend::KeyState* state = nullptr;
};

inline std::uint32_t Load32(const void* record, std::size_t offset) {
    std::uint32_t v;
    std::memcpy(&v, static_cast<const std::uint8_t*>(record) + offset, sizeof v);
    return v;
}
inline void Store32(void* record, std::size_t offset, std::uint32_t v) {
    std::memcpy(static_cast<std::uint8_t*>(record) + offset, &v, sizeof v);
}
inline void* LoadPtr(const void* record, std::size_t offset) {
    void* v;
    std::memcpy(&v, static_cast<const std::uint8_t*>(record) + offset, sizeof v);
    return v;
}
inline void StorePtr(void* record, std::size_t offset, void* v) {
    std::memcpy(static_cast<std::uint8_t*>(record) + offset, &v, sizeof v);
}

inline BigInt* AsBigInt(void* p) {
    auto* b = static_cast<BigInt*>(p);
    return b && b->mark == kBigIntMark ? b : nullptr;
}
inline Hash* AsHash(void* p) {
    auto* h = static_cast<Hash*>(p);
    return h && h->mark == kHashMark ? h : nullptr;
}
inline Key* AsKey(void* p) {
    auto* k = static_cast<Key*>(p);
    return k && k->mark == kKeyMark ? k : nullptr;
}

// The digest length of a hash id, or 0 for an unknown id.
std::uint32_t DigestLength(std::uint32_t algorithm);

// The integer in a record's slot, or null when the slot holds none of ours.
inline const Integer* SlotValue(const void* record, std::size_t offset) {
    BigInt* b = AsBigInt(LoadPtr(record, offset));
    return b ? &b->value : nullptr;
}

}  // namespace tessl
