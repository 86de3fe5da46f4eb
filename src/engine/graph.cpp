// SPDX-License-Identifier: Apache-2.0
#include "engine/graph.h"

#include <cstring>

#include "engine/bytes.h"
#include "engine/errors.h"
#include "engine/names.h"
#include "engine/pool.h"
#include "engine/principal.h"
#include "engine/reader.h"
#include "engine/refcount.h"
#include "engine/tags.h"
#include "engine/threshold.h"
#include "engine/validity.h"

namespace vesk2::engine {
// Searches for delegation chains by joining tuples where one's subject is the other's issuer.
// RunTuple routes a tuple with AddTuple, then calls Step on the top frame until none is left or a
// code ends the search. InsertTuple links the tuple under its issuer and subject and pushes frames
// that walk the neighbouring links. Each match goes through Combine, whose result re-enters
// AddTuple and may push more frames, which makes the search depth first. Frames live on the
// context and return to a spare list when popped.
void PopFrame(SpkiContext* context) {
    SpkiFrame* frame = context->frames;
    context->frames = frame->below;
    Release(context, frame->tuple);
    std::memset(frame, 0, sizeof(*frame));
    frame->below = context->spareFrames;
    context->spareFrames = frame;
}

namespace {

// Subject-of link, then the combinations: backward first, then forward.
std::int32_t IndexAndCombine(SpkiContext* context, SpkiTuple* t) {
    // The link goes in before any frame runs, so later steps can find this tuple through its
    // subject.
    if (!PushLink(context, &t->subject->subjectOf, t, nullptr)) return SPKI_ERR_NO_MEM;
    // The forward frame is pushed first and so ends up below the backward one, which runs first.
    // Forward needs propagate, because this tuple would be the earlier half of the pair; backward
    // needs target, because it would be the later half.
    if (t->propagate && !PushFrame(context, kFrameForward, t)) return SPKI_ERR_NO_MEM;
    if (t->target && t->issuer && !PushFrame(context, kFrameBackward, t)) return SPKI_ERR_NO_MEM;
    return SPKI_OK;
}

bool StringEqual(const SpkiString* a, const SpkiString* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return CompareStrings(a, b) == 0;
}

// Along a chain iteratively, into nested lists recursively (nesting is
// bounded by the reader).
bool ChainEqualAt(const SpkiNode* a, const SpkiNode* b, int depth) {
    for (; a && b; a = a->next, b = b->next) {
        // From a shared node on, both chains are the same, so the rest need not be compared.
        if (a == b) return true;
        if (a->kind != b->kind) return false;
        switch (a->kind) {
            case kKeywordHead:
                if (a->keyword != b->keyword) return false;
                break;
            case kNameHead:
            case kAtom:
                if (!StringEqual(a->string, b->string)) return false;
                break;
            default:
                // Identical list pointers count as equal without descending. Past the depth limit,
                // different pointers count as unequal.
                if (a->list != b->list &&
                    (depth > 2 * kMaxEngineNesting || !ChainEqualAt(a->list, b->list, depth + 1))) {
                    return false;
                }
        }
    }
    // At least one chain has ended here, so this is true only when both have: a chain that is a
    // mere prefix of the other is not equal.
    return a == b;
}

// One step of the frame on top: one candidate tried, or the frame done.
std::int32_t Step(SpkiContext* context) {
    SpkiFrame* frame = context->frames;
    SpkiTuple* t = frame->tuple;
    switch (frame->kind) {
        case kFrameBackward:
            if (!frame->started) {
                frame->started = true;
                // The list head is read when the frame first runs, not when it is pushed, so links
                // added by frames above it in the meantime are seen.
                frame->link = t->issuer->subjectOf;
            }
            while (SpkiLink* link = frame->link) {
                // The position moves on before Combine, because Combine may push frames on top;
                // when this frame runs again it continues with the next candidate.
                frame->link = link->next;
                if (link->tuple->propagate) return Combine(context, link->tuple, t);
            }
            break;
        case kFrameForward:
            if (!frame->started) {
                frame->started = true;
                frame->link = t->subject->issued;
            }
            while (SpkiLink* link = frame->link) {
                frame->link = link->next;
                if (link->tuple->target) return Combine(context, t, link->tuple);
            }
            break;
        case kFrameIndexSlot: {
            // PopFrame drops the frame's reference, so the tuple is held across it. The frame must
            // go first, since IndexAndCombine pushes new frames that would otherwise sit on top of
            // it.
            Retain(t);
            PopFrame(context);
            std::int32_t rc = IndexAndCombine(context, t);
            Release(context, t);
            return rc;
        }
        case kFrameNameUse:
        case kFrameNameDefinition:
            return NameStep(context, frame);
        case kFrameSplit:
        case kFrameEnumerate:
            return ThresholdStep(context, frame);
        default:
            break;
    }
    PopFrame(context);
    return SPKI_OK;
}

}  // namespace

// Takes a spare frame if there is one and otherwise allocates from the pool. Null means no memory,
// and the stack is then unchanged.
SpkiFrame* PushFrame(SpkiContext* context, int kind, SpkiTuple* tuple) {
    SpkiFrame* frame = context->spareFrames;
    if (frame) {
        context->spareFrames = frame->below;
    } else {
        frame = static_cast<SpkiFrame*>(PoolAllocate(&context->pool, sizeof(SpkiFrame)));
        if (!frame) return nullptr;
    }
    std::memset(frame, 0, sizeof(*frame));
    frame->kind = kind;
    Retain(tuple);
    frame->tuple = tuple;
    frame->below = context->frames;
    context->frames = frame;
    return frame;
}

void ClearFrames(SpkiContext* context) {
    while (context->frames) PopFrame(context);
}

SpkiTuple* NewTuple(SpkiContext* context) {
    auto* tuple = New<SpkiTuple, kFreeTuple>(context);
    if (tuple) tuple->refs = 1;
    return tuple;
}

// The link holds its own reference to the tuple. Since links go in at the front, a walk already
// under way does not meet them. A non-null key must point to 32 bytes.
bool PushLink(SpkiContext* context, SpkiLink** list, SpkiTuple* tuple, const std::uint8_t* key) {
    auto* link = New<SpkiLink, kFreeLink>(context);
    if (!link) return false;
    if (key) std::memcpy(link->digest, key, 32);
    Retain(tuple);
    link->tuple = tuple;
    link->next = *list;
    *list = link;
    return true;
}

std::int32_t RunTuple(SpkiContext* context, SpkiTuple* tuple, SpkiNode* key) {
    std::int32_t rc = AddTuple(context, tuple, key, false);
    while (!rc && context->frames) rc = Step(context);
    // After an error, frames may still be pending. Dropping them releases their tuples and leaves
    // the stack empty for the next credential.
    ClearFrames(context);
    return rc;
}

std::int32_t AddTuple(SpkiContext* context, SpkiTuple* t, SpkiNode* key, bool derived) {
    SpkiPrincipal* keyPrincipal = nullptr;
    if (key) {
        std::int32_t rc = ResolveKey(context, key, &keyPrincipal);
        if (rc) return rc;
    }
    std::int32_t rc;
    if (!t->subject) {
        rc = SplitThreshold(context, t, key);
    } else if (t->subjectName) {
        rc = AddNameUse(context, t);
    } else {
        // Marks a tuple that ends at the requested key, or at any principal when no key is given.
        // Derived tuples are not marked here.
        if (!derived && (!key || t->subject == keyPrincipal)) t->target = true;
        rc = t->issuerName ? AddNameDefinition(context, t) : InsertTuple(context, t);
    }
    Release(context, keyPrincipal);
    return rc;
}

std::int32_t InsertTuple(SpkiContext* context, SpkiTuple* t) {
    if (t->slot >= 1) {
        bool enumerate = false;
        bool duplicate = false;
        std::int32_t rc = SlotArrived(context, t, &duplicate, &enumerate);
        // A duplicate slot tuple ends here with SPKI_OK, neither indexed nor combined.
        if (rc || duplicate) return rc;
        if (!enumerate) return IndexAndCombine(context, t);
        // The combinations this slot completes come first; the slot tuple is
        // indexed and combined once they are done.
        if (!PushFrame(context, kFrameIndexSlot, t)) return SPKI_ERR_NO_MEM;
        return PushEnumeration(context, t);
    }
    // Tuples without an issuer, such as those of ACL entries, go on the context's root list.
    SpkiLink** list = t->issuer ? &t->issuer->issued : &context->roots;
    for (SpkiLink* link = *list; link; link = link->next) {
        // An equal tuple adds nothing new. Stopping here also ends cycles, where combining leads
        // back to a tuple already in the graph.
        if (TupleEqual(link->tuple, t)) return SPKI_OK;
    }
    if (!PushLink(context, list, t, nullptr)) return SPKI_ERR_NO_MEM;
    return IndexAndCombine(context, t);
}

// Starts from a copy of the later tuple t and takes issuer, slot and threshold from the earlier
// tuple u, so the result runs from u's issuer to t's subject.
std::int32_t Combine(SpkiContext* context, SpkiTuple* u, SpkiTuple* t) {
    SpkiTuple* combined = CopyTuple(context, t);
    if (!combined) return SPKI_ERR_NO_MEM;
    combined->slot = u->slot;
    Assign(context, &combined->threshold, u->threshold);
    Assign(context, &combined->issuer, u->issuer);
    SpkiNode* tag = IntersectLists(context, u->tag, t->tag);
    Release(context, combined->tag);
    combined->tag = tag;
    // The window is the overlap of both: 2020 to 2024 combined with 2022 to 2026 gives 2022 to
    // 2024.
    Assign(context, &combined->notBefore, Later(u->notBefore, t->notBefore));
    Assign(context, &combined->notAfter, Earlier(u->notAfter, t->notAfter));
    std::int32_t rc = SPKI_OK;
    // With a null tag or an empty window nothing is delegated, so the combination is dropped and
    // the search continues with SPKI_OK.
    if (tag && !IsEmptyWindow(combined->notBefore, combined->notAfter)) {
        rc = AddTuple(context, combined, nullptr, true);
    }
    Release(context, combined);
    return rc;
}

bool ChainEqual(const SpkiNode* a, const SpkiNode* b) {
    return ChainEqualAt(a, b, 0);
}

bool TupleEqual(const SpkiTuple* a, const SpkiTuple* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    // Principals and thresholds compare by address, strings and node chains by content. The chains
    // come last, as they cost the most to walk.
    return a->target == b->target && a->propagate == b->propagate && a->slot == b->slot &&
           a->issuer == b->issuer && StringEqual(a->issuerName, b->issuerName) &&
           a->subject == b->subject && StringEqual(a->subjectName, b->subjectName) &&
           a->threshold == b->threshold && StringEqual(a->notBefore, b->notBefore) &&
           StringEqual(a->notAfter, b->notAfter) && ChainEqual(a->furtherNames, b->furtherNames) &&
           ChainEqual(a->tag, b->tag) && ChainEqual(a->subjectField, b->subjectField);
}

}  // namespace vesk2::engine
