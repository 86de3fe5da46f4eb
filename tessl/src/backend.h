// SPDX-License-Identifier: Apache-2.0
// The few calls into the crypto library behind the module: libcrypto
// (backend_openssl.cpp) or libgcrypt (backend_gcrypt.cpp), chosen when the
// module is built. Everything else (records, argument checks, result codes,
// key checks, paddings, DER, Base64, the kept hashes) is shared, so that the
// two give the same results on the same input.
//
// Calls that return a uint32_t give TESSL_OK or a module result code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessl {
class Integer;
}

namespace tessl::backend {

// ---- Hashes (algorithm: a known TESSL_HASH_* id) ---------------------------
struct HashState;

// A started hash: TESSL_ERR_NO_MEMORY or TESSL_ERR_FAILED when none can be
// made.
std::uint32_t HashOpen(std::uint32_t algorithm, HashState** out);
// Starts the hash afresh.
bool HashRestart(HashState* state);
bool HashUpdate(HashState* state, const void* bytes, std::size_t length);
// Writes the digest; the state must be restarted before further use.
bool HashFinal(HashState* state, std::uint8_t* output);
// Frees the state (null accepted).
void HashClose(HashState* state);
// Has `release` run before the crypto library's own clean-up, where it
// has one that would free what the module still holds. Called once.
void ReleaseBeforeCleanup(void (*release)());

// ---- Public keys -------------------------------------------------------------
struct KeyState;

// Keys from integers the shared checks have accepted. A DSA key whose q
// does not divide p - 1 gives TESSL_ERR_BAD_KEY.
std::uint32_t MakeRsaKey(const Integer& n, const Integer& e, KeyState** out);
std::uint32_t MakeDsaKey(const Integer& p, const Integer& q, const Integer& g, const Integer& y,
                         KeyState** out);
// Frees the key (null accepted).
void KeyClose(KeyState* key);

// The RSA public operation: signature^e mod n, written to output as
// `length` bytes (the modulus's length, as is the signature's, whose value
// is below the modulus).
std::uint32_t RsaPublic(KeyState* key, const std::uint8_t* signature, std::uint8_t* output,
                        std::size_t length);

// DSA verification of r and s (each as long as q) over `value`, the digest
// already cut to the length of q. A signature that fails the check is a
// verdict (*valid false), not an error.
std::uint32_t DsaVerify(KeyState* key, const std::uint8_t* value, std::size_t valueLength,
                        const std::uint8_t* r, const std::uint8_t* s, std::size_t half,
                        bool* valid);

}  // namespace tessl::backend
