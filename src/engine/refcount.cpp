// SPDX-License-Identifier: Apache-2.0
#include "engine/refcount.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "engine/keywords.h"
#include "engine/pool.h"

namespace vesk2::engine {

// A string's count has 16 bits. A string shared more often than that stays
// pinned instead of wrapping round; its memory goes with the pool.
constexpr std::int16_t kPinned = INT16_MAX;

// A count that climbs to kPinned stays there: from then on neither Retain nor Release changes it.
// Null is accepted in these overloads, so optional fields can be retained without a test.
void Retain(SpkiString* string) {
    if (string && string->refs != kPinned) ++string->refs;
}
void Retain(SpkiNode* node) {
    if (node) ++node->refs;
}
void Retain(SpkiTuple* tuple) {
    if (tuple) ++tuple->refs;
}
void Retain(SpkiPrincipal* principal) {
    if (principal) ++principal->refs;
}
void Retain(SpkiThreshold* threshold) {
    if (threshold) ++threshold->refs;
}

void Release(SpkiContext* context, SpkiString* string) {
    // The pinned test has to come before the decrement, or a pinned string would drop to 32766 and
    // start counting again with references missing.
    if (!string || string->refs == kPinned || --string->refs > 0) return;
    // Strings from the reader point into text that belongs to someone else; only those made by
    // CopyString hold pool blocks of their own.
    if (string->ownsBytes) {
        PoolFree(&context->pool, const_cast<std::uint8_t*>(string->hint));
        PoolFree(&context->pool, const_cast<std::uint8_t*>(string->bytes));
    }
    RecycleRecord(context, kFreeString, string, sizeof(*string));
}

void Release(SpkiContext* context, SpkiNode* node) {
    if (!node || --node->refs > 0) return;
    // Dead nodes wait on a stack threaded through their source field, which
    // a dead node no longer needs; so neither long chains nor deep nesting
    // recurse.
    node->source = nullptr;
    // Each pass frees one node and stacks those children whose last reference it held. For a list
    // node whose inner head and successor both have count 1, the successor ends up on top, so the
    // rest of the chain goes before the inner list.
    SpkiNode* pending = node;
    while (pending) {
        SpkiNode* dead = pending;
        pending = reinterpret_cast<SpkiNode*>(const_cast<std::uint8_t*>(dead->source));
        // The links must be read before the record is recycled, since it may be reused from then
        // on.
        SpkiNode* next = dead->next;
        SpkiNode* inner = dead->kind == kList ? dead->list : nullptr;
        if (dead->kind == kNameHead || dead->kind == kAtom) Release(context, dead->string);
        RecycleRecord(context, kFreeNode, dead, sizeof(*dead));
        for (SpkiNode* child : {inner, next}) {
            // The source field is overwritten only once the count is 0; a child that others still
            // hold keeps its text and stays off the stack.
            if (child && --child->refs == 0) {
                child->source = reinterpret_cast<const std::uint8_t*>(pending);
                pending = child;
            }
        }
    }
}

// A tuple counts its issuer while the issuer's link counts the tuple, so such a pair keeps itself
// alive and never gets past the first line. ReleaseGraph leaves those cycles to the pool.
void Release(SpkiContext* context, SpkiPrincipal* principal) {
    if (!principal || --principal->refs > 0) return;
    Release(context, principal->expression);
    for (SpkiLink* list : {principal->issued, principal->subjectOf}) {
        while (list) {
            SpkiLink* next = list->next;
            ReleaseLink(context, list);
            list = next;
        }
    }
    RecycleRecord(context, kFreePrincipal, principal, sizeof(*principal));
}

void Release(SpkiContext* context, SpkiThreshold* threshold) {
    if (!threshold || --threshold->refs > 0) return;
    // The array has slotCount + 1 lists, hence <=: a slotCount of 3 visits positions 0 to 3. The
    // test of slots covers a threshold released before its array was set.
    for (std::int32_t slot = 0; threshold->slots && slot <= threshold->slotCount; ++slot) {
        SpkiSlotCell* cell = threshold->slots[slot];
        while (cell) {
            SpkiSlotCell* next = cell->next;
            // A cell counts its tuple and its principal but not its threshold; a counted pointer
            // back would stop the threshold from ever reaching zero.
            Release(context, cell->tuple);
            Release(context, cell->principal);
            RecycleRecord(context, kFreeSlotCell, cell, sizeof(*cell));
            cell = next;
        }
    }
    // Letting go of the parent can free it in turn, so a chain of nested thresholds unwinds upward
    // by recursion.
    Release(context, threshold->parent);
    Release(context, threshold->issuer);
    RecycleRecord(context, kFreeThreshold, threshold, sizeof(*threshold));
}

// The fields released here are the same ones CopyTuple retains. A counted field added to SpkiTuple
// needs a line in both places.
void Release(SpkiContext* context, SpkiTuple* tuple) {
    if (!tuple || --tuple->refs > 0) return;
    Release(context, tuple->issuer);
    Release(context, tuple->issuerName);
    Release(context, tuple->subject);
    Release(context, tuple->subjectName);
    Release(context, tuple->furtherNames);
    Release(context, tuple->threshold);
    Release(context, tuple->subjectField);
    Release(context, tuple->tag);
    Release(context, tuple->notBefore);
    Release(context, tuple->notAfter);
    RecycleRecord(context, kFreeTuple, tuple, sizeof(*tuple));
}

// Does not unlink anything: the caller must have read next beforehand, as the record is recycled
// here.
void ReleaseLink(SpkiContext* context, SpkiLink* link) {
    if (!link) return;
    Release(context, link->tuple);
    RecycleRecord(context, kFreeLink, link, sizeof(*link));
}

void ReleaseIndexEntry(SpkiContext* context, SpkiIndexEntry* entry) {
    if (!entry) return;
    Release(context, entry->principal);
    RecycleRecord(context, kFreeIndexEntry, entry, sizeof(*entry));
}

// Keeps the pointer without copying, so the bytes must outlive the string. Fields not set here,
// such as ownsBytes and the hint, have to come cleared from New.
SpkiString* NewString(SpkiContext* context, const std::uint8_t* bytes, std::int32_t length) {
    auto* string = New<SpkiString, kFreeString>(context);
    if (!string) return nullptr;
    string->refs = 1;
    string->keyword = kKwNone;
    string->bytes = bytes;
    string->length = length;
    return string;
}

SpkiString* CopyString(SpkiContext* context, const std::uint8_t* bytes, std::int32_t length,
                       const std::uint8_t* hint, std::int32_t hintLength) {
    // The extra byte makes even an empty string ask for a block; it is not written and not counted
    // in length.
    auto* copy = static_cast<std::uint8_t*>(
        PoolAllocate(&context->pool, static_cast<std::size_t>(length) + 1));
    std::uint8_t* hintCopy = nullptr;
    if (hintLength > 0) {
        hintCopy = static_cast<std::uint8_t*>(
            PoolAllocate(&context->pool, static_cast<std::size_t>(hintLength)));
    }
    if (!copy || (hintLength > 0 && !hintCopy)) return nullptr;
    if (length > 0) std::memcpy(copy, bytes, static_cast<std::size_t>(length));
    if (hintLength > 0) std::memcpy(hintCopy, hint, static_cast<std::size_t>(hintLength));
    SpkiString* string = NewString(context, copy, length);
    if (!string) return nullptr;
    // Set only once both copies are in place, since it makes Release free the hint and the bytes
    // together.
    string->ownsBytes = 1;
    string->hint = hintCopy;
    string->hintLength = hintLength > 0 ? hintLength : 0;
    // The same rule as in ReadAtom: a hint rules out a keyword.
    string->keyword = hintLength > 0 ? kKwNone : LookupKeyword(copy, length);
    return string;
}

namespace {

SpkiNode* NewNode(SpkiContext* context, std::int32_t kind) {
    auto* node = New<SpkiNode, kFreeNode>(context);
    if (!node) return nullptr;
    node->refs = 1;
    node->kind = kind;
    return node;
}

}  // namespace

SpkiNode* NewKeywordNode(SpkiContext* context, std::int32_t keyword) {
    SpkiNode* node = NewNode(context, kKeywordHead);
    if (node) node->keyword = keyword;
    return node;
}

SpkiNode* NewAtomNode(SpkiContext* context, SpkiString* string) {
    SpkiNode* node = NewNode(context, kAtom);
    if (!node) return nullptr;
    // Retained only after the node exists, so a failure leaves the string's count as it was. The
    // caller keeps its own reference and must still release it.
    Retain(string);
    node->string = string;
    return node;
}

SpkiNode* NewNameHead(SpkiContext* context, SpkiString* string) {
    SpkiNode* node = NewNode(context, kNameHead);
    if (!node) return nullptr;
    Retain(string);
    node->string = string;
    return node;
}

SpkiNode* NewListNode(SpkiContext* context, SpkiNode* head) {
    SpkiNode* node = NewNode(context, kList);
    if (!node) return nullptr;
    Retain(head);
    node->list = head;
    return node;
}

// Copies one element, not the chain: the string or inner list is shared and counted, while next
// and source stay unset. The copy can thus be linked into another list without disturbing the
// first.
SpkiNode* CopyNode(SpkiContext* context, const SpkiNode* node) {
    if (!node) return nullptr;
    switch (node->kind) {
        case kKeywordHead:
            return NewKeywordNode(context, node->keyword);
        case kNameHead:
            return NewNameHead(context, node->string);
        case kAtom:
            return NewAtomNode(context, node->string);
        default:
            return NewListNode(context, node->list);
    }
}

SpkiTuple* CopyTuple(SpkiContext* context, const SpkiTuple* tuple) {
    auto* copy = New<SpkiTuple, kFreeTuple>(context);
    if (!copy) return nullptr;
    *copy = *tuple;
    // The assignment also brought over the original's count, so a tuple with 5 holders would yield
    // a copy that is never freed. The copied pointers are not yet counted either, which the Retain
    // calls make good.
    copy->refs = 1;
    Retain(copy->issuer);
    Retain(copy->issuerName);
    Retain(copy->subject);
    Retain(copy->subjectName);
    Retain(copy->furtherNames);
    Retain(copy->threshold);
    Retain(copy->subjectField);
    Retain(copy->tag);
    Retain(copy->notBefore);
    Retain(copy->notAfter);
    return copy;
}

}  // namespace vesk2::engine
