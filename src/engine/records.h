// SPDX-License-Identifier: Apache-2.0
// The records of the trust engine. Every record lives in the pool of one
// SpkiContext and never outlives it; counted references tie them together.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk2::engine {

// The value of an atom. Parsed atoms point into the text they were read
// from; atoms the engine makes itself own their bytes (in the pool).
struct SpkiString {
    std::int16_t refs;
    std::int16_t ownsBytes;
    std::int32_t keyword;  // keyword id, or -1 (always -1 with a display hint)
    std::int32_t hintLength;
    const std::uint8_t* hint;
    std::int32_t length;
    const std::uint8_t* bytes;
};

enum SpkiNodeKind : std::int32_t {
    kKeywordHead = 1,
    kNameHead = 2,
    kAtom = 3,
    kList = 4,
};

// One element of a list; a list is the chain of its elements from its head.
struct SpkiNode {
    std::int32_t refs;
    std::int32_t kind;
    SpkiNode* next;
    const std::uint8_t* source;  // head of a parsed list: its whole text
    std::int32_t sourceLength;
    union {
        std::int32_t keyword;  // kKeywordHead
        SpkiString* string;    // kNameHead, kAtom
        SpkiNode* list;        // kList: head of the inner list
    };
};

struct SpkiTuple;
struct SpkiThreshold;
struct SpkiPrincipal;

// A counted reference to a tuple in one of the graph's lists. The digest is
// the name key in the name indexes.
struct SpkiLink {
    SpkiLink* next;
    std::uint8_t digest[32];
    SpkiTuple* tuple;
};

// One entry of the principal index.
struct SpkiIndexEntry {
    SpkiIndexEntry* next;
    std::uint8_t digest[32];
    SpkiPrincipal* principal;
};

// A public key or hash; a key and every hash of it are one record.
struct SpkiPrincipal {
    std::int32_t refs;
    std::uint8_t digest[32];
    SpkiNode* expression;  // the public-key list, or the hash list
    SpkiLink* issued;      // tuples issued by it, most recent first
    SpkiLink* subjectOf;   // tuples whose subject it is, most recent first
};

// A 5-tuple of the reduction.
struct SpkiTuple {
    std::int32_t refs;
    bool target;        // the subject is, or resolves to, the principal asked about
    bool propagate;     // the subject may delegate
    std::int16_t slot;  // -1 ACL-rooted, 0 certificate, 1..N slot of a k-of-n
    SpkiPrincipal* issuer;
    SpkiString* issuerName;
    SpkiPrincipal* subject;
    SpkiString* subjectName;
    SpkiNode* furtherNames;
    SpkiThreshold* threshold;
    SpkiNode* subjectField;
    SpkiNode* tag;
    SpkiString* notBefore;
    SpkiString* notAfter;
};

// One slot tuple recorded in a slot of a threshold. The threshold pointer is
// not counted: the cell belongs to the threshold.
struct SpkiSlotCell {
    SpkiSlotCell* next;
    SpkiThreshold* threshold;
    SpkiPrincipal* principal;
    SpkiTuple* tuple;
};

// One k-of-n subject.
struct SpkiThreshold {
    std::int32_t refs;
    std::int16_t k;
    std::int16_t parentSlot;
    std::int32_t n;
    std::int32_t slotCount;  // slots that can receive cells: min(N, subjects given)
    SpkiThreshold* parent;
    SpkiPrincipal* issuer;
    SpkiSlotCell** slots;  // slotCount + 1 lists; position 0 stays empty
};

// One pending step of the reduction's depth-first search (see graph.cpp).
struct SpkiFrame;

// The pool's allocator: a pair of callbacks sharing a user value.
struct SpkiAllocator {
    void* (*allocate)(std::size_t size, void* user);
    void (*release)(void* block, void* user);
    void* user;
};

struct SpkiBlock {
    SpkiBlock* next;
    std::uint8_t* start;
    std::size_t usable;
};

struct SpkiPool {
    SpkiAllocator allocator;
    SpkiBlock* first;
    SpkiBlock* current;
    std::size_t used;
    // A block could not be obtained since the last reset: the parts of the
    // engine that cannot fail (tag algebra, key registration) may then have
    // lost a result, so the reduction reports the lack of memory.
    bool exhausted;
};

inline constexpr std::size_t kBlockSize = 4096;
inline constexpr std::size_t kBlockHeader = 24;
inline constexpr std::size_t kBlockUsable = kBlockSize - kBlockHeader;
inline constexpr int kIndexBuckets = 256;

// The freed records of one kind, ready for reuse.
struct SpkiFreeList {
    void* head;
};

enum SpkiKindIndex {
    kFreeString,
    kFreeNode,
    kFreeTuple,
    kFreeLink,
    kFreeIndexEntry,
    kFreeSlotCell,
    kFreeThreshold,
    kFreePrincipal,
    kFreeListCount,
};

// The whole state of one reduction or one tag comparison.
struct SpkiContext {
    SpkiIndexEntry* principals[kIndexBuckets];
    SpkiLink* issuerNames[kIndexBuckets];
    SpkiLink* subjectNames[kIndexBuckets];
    SpkiLink* roots;
    SpkiFreeList freeLists[kFreeListCount];
    SpkiPool pool;
    std::uint64_t crypto;
    // The pending steps of the search and their spare records.
    SpkiFrame* frames;
    SpkiFrame* spareFrames;
    // Threshold combinations tried in this reduction (bounded).
    std::uint32_t slotWork;
    // Open hashes kept for reuse (a finished hash starts afresh), by
    // algorithm: SHA-1 and SHA-256.
    void* hashes[2];
    // The principal of the key being authorized, once resolved.
    SpkiNode* keyNode;
    SpkiPrincipal* keyPrincipal;
};

}  // namespace vesk2::engine
