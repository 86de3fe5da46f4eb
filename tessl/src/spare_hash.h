// SPDX-License-Identifier: Apache-2.0
// Freed hashes kept for the next allocation of the same algorithm. Checking
// a folder makes and frees one hash per file; a kept hash spares its
// state's allocation and the crypto library's set-up of a hash. Safe to
// use from several threads at once: a few hashes are kept per algorithm,
// and each is handed to one thread only.
#pragma once

#include "internal.h"

namespace tessl {

// A kept hash of `algorithm`, marked live and due for a restart at its first
// use (as after a final), or null.
Hash* TakeSpareHash(std::uint32_t algorithm);
// Keeps `hash` (its mark already cleared, so a stale handle is refused);
// false when as many of its algorithm as are kept already wait, and the
// caller frees it.
bool KeepSpareHash(Hash* hash);
// Frees a hash and its state.
void DestroyHash(Hash* hash);

}  // namespace tessl
