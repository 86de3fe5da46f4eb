// SPDX-License-Identifier: Apache-2.0
// Principals: a public key and every hash of it are one record, found
// through a 256-bucket index of 32-byte digests.
#pragma once

#include "engine/records.h"

namespace vesk2::engine {

// The principal of a "public-key" list: its SHA-256 and its SHA-1 (padded
// to 32 bytes) both lead to it. 0 and a reference for the caller, or a code.
std::int32_t KeyPrincipal(SpkiContext* context, SpkiNode* key, SpkiPrincipal** out);
// The principal of a (hash sha1|sha256 VALUE) list.
std::int32_t HashPrincipal(SpkiContext* context, SpkiNode* hash, SpkiPrincipal** out);
// By the list's keyword: hash, public-key, else SPKI_ERR_KEY_OR_HASH.
std::int32_t ResolvePrincipal(SpkiContext* context, SpkiNode* list, SpkiPrincipal** out);

// ResolvePrincipal of the key being authorized, remembered in the context
// for the rest of the reduction (the graph is not emptied in between).
std::int32_t ResolveKey(SpkiContext* context, SpkiNode* key, SpkiPrincipal** out);

// Makes a principal of every "public-key" list anywhere in the expression;
// stops at the first error.
std::int32_t RegisterKeys(SpkiContext* context, SpkiNode* expression);

// The name key of (principal, name): SHA-256 over the principal's digest
// and the canonical text of the name atom.
std::int32_t NameKey(SpkiContext* context, const SpkiPrincipal* principal, const SpkiString* name,
                     std::uint8_t key[32]);

}  // namespace vesk2::engine
