// SPDX-License-Identifier: Apache-2.0
#include "engine/principal.h"

#include <cstring>

#include "engine/digest.h"
#include "engine/errors.h"
#include "engine/keywords.h"
#include "engine/pool.h"
#include "engine/printer.h"
#include "engine/reader.h"
#include "engine/refcount.h"
#include "engine/tags.h"

namespace vesk2::engine {
namespace {

// Gives each key or key hash a shared principal object, found through an index of 32-byte digests
// whose buckets are picked by the first byte. KeyPrincipal hashes a key list, HashPrincipal takes
// the digest written in a hash list, and both search the index before they create anything.
// RegisterKeys walks an expression and enters the keys in it. Functions that hand out a principal
// give the caller a reference to release. NameKey builds the digest under which the name indexes
// file a principal's name.
SpkiPrincipal* Find(SpkiContext* context, const std::uint8_t digest[32]) {
    for (SpkiIndexEntry* e = context->principals[digest[0]]; e; e = e->next) {
        if (std::memcmp(e->digest, digest, 32) == 0) return e->principal;
    }
    return nullptr;
}

// The entry takes its own reference, so the principal outlives the caller's release. A new key
// with two entries therefore stands at three references: one from NewPrincipal and one per entry.
bool AddEntry(SpkiContext* context, const std::uint8_t digest[32], SpkiPrincipal* principal) {
    auto* entry = New<SpkiIndexEntry, kFreeIndexEntry>(context);
    if (!entry) return false;
    std::memcpy(entry->digest, digest, 32);
    Retain(principal);
    entry->principal = principal;
    entry->next = context->principals[digest[0]];
    context->principals[digest[0]] = entry;
    return true;
}

// The initial reference belongs to the caller. The expression is retained because the principal
// may outlast the tree it came from.
SpkiPrincipal* NewPrincipal(SpkiContext* context, const std::uint8_t digest[32],
                            SpkiNode* expression) {
    auto* principal = New<SpkiPrincipal, kFreePrincipal>(context);
    if (!principal) return nullptr;
    principal->refs = 1;
    std::memcpy(principal->digest, digest, 32);
    Retain(expression);
    principal->expression = expression;
    return principal;
}

// The head of the list a node stands for: a list node's inner head, or the
// node itself when it is already a head.
SpkiNode* ListHead(SpkiNode* node) {
    return node && node->kind == kList ? const_cast<SpkiNode*>(InnerHead(node)) : node;
}

// Enters each public key found in the list and its sublists, stopping at the first error. A key's
// own contents are not searched, and lists nested deeper than kMaxEngineNesting are passed over
// without an error.
std::int32_t Register(SpkiContext* context, SpkiNode* head, int depth) {
    if (!head || depth > kMaxEngineNesting) return SPKI_OK;
    if (head->kind == kKeywordHead && head->keyword == kKwPublicKey) {
        SpkiPrincipal* principal = nullptr;
        std::int32_t rc = KeyPrincipal(context, head, &principal);
        // The call is made for its effect on the index, whose entries hold their own references,
        // so this one can go.
        Release(context, principal);
        return rc;
    }
    for (SpkiNode* e = head; e; e = e->next) {
        if (e->kind != kList) continue;
        std::int32_t rc = Register(context, ListHead(e), depth + 1);
        if (rc) return rc;
    }
    return SPKI_OK;
}

}  // namespace

// Identity is the SHA-256 of the key list, so equal keys read from different places share one
// object and can be compared by pointer.
std::int32_t KeyPrincipal(SpkiContext* context, SpkiNode* key, SpkiPrincipal** out) {
    if (!context || !key || !out) return SPKI_ERR_NULL_PARAM;
    *out = nullptr;
    key = ListHead(key);
    std::uint8_t digest[32] = {};
    {
        // The braces end this lease before the SHA-1 lease is taken. Each step runs only if the
        // one before it succeeded, so the first failure is the code returned.
        HashLease sha256(context, kHashSha256);
        std::int32_t rc = MapCryptoResult(sha256.status());
        if (!rc) rc = HashList(key, sha256.get(), nullptr, context->crypto);
        if (!rc) rc = MapCryptoResult(sha256.Finish(digest));
        if (rc) return rc;
    }
    // The match may also have been created by HashPrincipal from a hash list with this same
    // SHA-256 value.
    if (SpkiPrincipal* found = Find(context, digest)) {
        Retain(found);
        *out = found;
        return SPKI_OK;
    }
    // A new key: its SHA-1 leads to it as well.
    std::uint8_t shortDigest[32] = {};
    {
        HashLease sha1(context, kHashSha1);
        std::int32_t rc = MapCryptoResult(sha1.status());
        if (!rc) rc = HashList(key, sha1.get(), nullptr, context->crypto);
        if (!rc) rc = MapCryptoResult(sha1.Finish(shortDigest));
        if (rc) return rc;
    }
    SpkiPrincipal* principal = NewPrincipal(context, digest, key);
    if (!principal) return SPKI_ERR_NO_MEM;
    if (!AddEntry(context, digest, principal) || !AddEntry(context, shortDigest, principal)) {
        // Drops just the caller's reference; an entry added before the failure keeps its own.
        Release(context, principal);
        return SPKI_ERR_NO_MEM;
    }
    *out = principal;
    return SPKI_OK;
}

// Expects the keyword, an algorithm and a value atom, in that order, and does no hashing itself.
std::int32_t HashPrincipal(SpkiContext* context, SpkiNode* hash, SpkiPrincipal** out) {
    if (!context || !hash || !out) return SPKI_ERR_NULL_PARAM;
    *out = nullptr;
    hash = ListHead(hash);
    if (KeywordOf(hash) != kKwHash) return SPKI_ERR_NOT_HASH;
    const SpkiNode* algorithm = hash->next;
    // Keyword ids start at 1, so an algorithm without one is refused here, before its next pointer
    // is followed.
    if (KeywordOf(algorithm) < 1) return SPKI_ERR_UNKNOWN_HASH;
    const SpkiNode* value = algorithm->next;
    if (!value || value->kind != kAtom || !value->string) return SPKI_ERR_HASH_FORMAT;
    std::int32_t expected = 0;
    switch (KeywordOf(algorithm)) {
        case kKwSha1:
            expected = 20;
            break;
        case kKwSha256:
            expected = 32;
            break;
        default:
            return SPKI_ERR_UNKNOWN_HASH;
    }
    // The exact length also bounds the copy below to the 32-byte buffer: 20 bytes for sha1, 32 for
    // sha256.
    if (value->string->length != expected) return SPKI_ERR_HASH_LENGTH;
    std::uint8_t digest[32] = {};
    std::memcpy(digest, value->string->bytes, static_cast<std::size_t>(expected));
    if (SpkiPrincipal* found = Find(context, digest)) {
        Retain(found);
        *out = found;
        return SPKI_OK;
    }
    // The key itself has not been seen, so the hash list serves as the expression and there is a
    // single entry.
    SpkiPrincipal* principal = NewPrincipal(context, digest, hash);
    if (!principal) return SPKI_ERR_NO_MEM;
    if (!AddEntry(context, digest, principal)) {
        Release(context, principal);
        return SPKI_ERR_NO_MEM;
    }
    *out = principal;
    return SPKI_OK;
}

// Remembers the last key node and its principal, so repeated calls with the same node skip the
// hashing. Nodes are compared by address, not by content. On failure the out parameter is left as
// it was.
std::int32_t ResolveKey(SpkiContext* context, SpkiNode* key, SpkiPrincipal** out) {
    if (!context || !key || !out) return SPKI_ERR_NULL_PARAM;
    if (context->keyNode != key || !context->keyPrincipal) {
        SpkiPrincipal* principal = nullptr;
        std::int32_t rc = ResolvePrincipal(context, key, &principal);
        if (rc) return rc;
        // The old principal is released only after the new one was found, so an error leaves the
        // remembered pair intact.
        Release(context, context->keyPrincipal);
        context->keyPrincipal = principal;
        context->keyNode = key;
    }
    // This reference is the caller's; the context keeps its own.
    Retain(context->keyPrincipal);
    *out = context->keyPrincipal;
    return SPKI_OK;
}

std::int32_t ResolvePrincipal(SpkiContext* context, SpkiNode* list, SpkiPrincipal** out) {
    if (!context || !list || !out) return SPKI_ERR_NULL_PARAM;
    switch (KeywordOf(list)) {
        case kKwHash:
            return HashPrincipal(context, list, out);
        case kKwPublicKey:
            return KeyPrincipal(context, list, out);
        default:
            return SPKI_ERR_KEY_OR_HASH;
    }
}

std::int32_t RegisterKeys(SpkiContext* context, SpkiNode* expression) {
    if (!context || !expression) return SPKI_ERR_NULL_PARAM;
    return Register(context, ListHead(expression), 1);
}

// The key is SHA-256 over the principal's 32 digest bytes followed by the name's printed text.
// Because the digest has a fixed width, no separator is needed to tell where the name begins.
std::int32_t NameKey(SpkiContext* context, const SpkiPrincipal* principal, const SpkiString* name,
                     std::uint8_t key[32]) {
    if (!principal || !name) return SPKI_ERR_NULL_PARAM;
    // The atom's canonical text, as the printer writes it.
    std::uint8_t local[256];
    std::uint64_t length = PrintedAtomLength(name);
    std::uint8_t* text = local;
    // Up to 256 bytes fit on the stack. Longer text comes from the pool and stays there until
    // DestroyContext.
    if (length > sizeof(local)) {
        text = static_cast<std::uint8_t*>(PoolAllocate(&context->pool, length));
        if (!text) return SPKI_ERR_NO_MEM;
    }
    std::uint8_t* position = text;
    // PrintAtom gets no buffer size, so PrintedAtomLength must agree with what it writes.
    PrintAtom(name, &position);
    HashLease hash(context, kHashSha256);
    std::int32_t rc = MapCryptoResult(hash.status());
    if (!rc) rc = MapCryptoResult(HashFeed(hash.get(), principal->digest, 32, context->crypto));
    if (!rc) rc = MapCryptoResult(HashFeed(hash.get(), text, length, context->crypto));
    // The key is written at this last step, so callers may use it only when the result is 0.
    if (!rc) rc = MapCryptoResult(hash.Finish(key));
    return rc;
}

}  // namespace vesk2::engine
