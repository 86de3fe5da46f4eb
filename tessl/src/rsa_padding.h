// SPDX-License-Identifier: Apache-2.0
// The checks of a decoded RSA signature (the signature raised to the public
// exponent, as long as the modulus): EMSA-PKCS1-v1_5 and EMSA-PSS with MGF1
// (RFC 8017, 9.2 and 9.1.2), the PSS salt length read from the encoding.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessl {

// True when `encoded` (k bytes) is the PKCS#1 v1.5 encoding of the digest
// (as long as its hash's digests) under the hash's DigestInfo.
bool Pkcs1Matches(const std::uint8_t* encoded, std::size_t k, std::uint32_t hash,
                  const std::uint8_t* digest);

// Sets *valid when `encoded` (k bytes, of a modulus of modulusBits) is a
// PSS encoding of the digest with the given hash and MGF1 hash, whatever
// its salt length. Returns a module result (the hashes it computes can
// fail).
std::uint32_t PssMatches(const std::uint8_t* encoded, std::size_t k, std::size_t modulusBits,
                         std::uint32_t hash, std::uint32_t mgfHash, const std::uint8_t* digest,
                         bool* valid);

}  // namespace tessl
