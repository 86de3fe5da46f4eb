// Freed hashes kept for the next allocation of the same algorithm. Checking
// a folder makes and frees one hash per file; a kept hash spares its
// state's allocation and the crypto library's set-up of a hash.
#pragma once

#include "internal.h"

namespace tessl {

// A kept hash of `algorithm`, marked live and due for a restart at its first
// use (as after a final), or null.
Hash* TakeSpareHash(std::uint32_t algorithm);
// Keeps `hash` (its mark already cleared, so a stale handle is refused);
// false when one of its algorithm is kept already and the caller frees it.
bool KeepSpareHash(Hash* hash);
// Frees a hash and its state.
void DestroyHash(Hash* hash);

}  // namespace tessl
