// SPDX-License-Identifier: Apache-2.0
// A public key as a DER SubjectPublicKeyInfo (RFC 5280, with the RSA and DSA
// forms of RFC 3279), written from the key's integers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "internal.h"

namespace tessl {

// The length of the key's SubjectPublicKeyInfo.
std::size_t SpkiLength(const Key& key);
// Writes it; `out` holds at least SpkiLength(key) bytes.
void WriteSpki(const Key& key, std::uint8_t* out);

}  // namespace tessl
