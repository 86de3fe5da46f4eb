// SPDX-License-Identifier: Apache-2.0
#include "engine/threshold.h"

#include <cstring>

#include "engine/credential.h"
#include "engine/errors.h"
#include "engine/keywords.h"
#include "engine/pool.h"
#include "engine/refcount.h"
#include "engine/tags.h"
#include "engine/validity.h"

namespace vesk2::engine {
namespace {

// An unsigned big-endian integer of 1 to 3 bytes without hint, else -1.
std::int32_t SmallNumber(const SpkiNode* atom) {
    // Any atom that doesn't fit gives -1, which the caller's checks on K and N turn into a syntax
    // error. Three bytes reach at most 16777215, so the shifts can't overflow; the bytes 01 02
    // give 258.
    if (!atom || atom->kind != kAtom || !atom->string) return -1;
    const SpkiString* s = atom->string;
    if (s->hintLength > 0 || s->length < 1 || s->length > 3) return -1;
    std::int32_t value = 0;
    for (std::int32_t i = 0; i < s->length; ++i) value = (value << 8) | s->bytes[i];
    return value;
}

// Principals are compared by address, so a match means the very same record. Slot 0 never matches:
// the table starts zeroed and SlotArrived records nothing below slot 1.
bool SlotReaches(const SpkiThreshold* th, std::int32_t slot, const SpkiPrincipal* principal) {
    for (const SpkiSlotCell* cell = th->slots[slot]; cell; cell = cell->next) {
        if (cell->principal == principal) return true;
    }
    return false;
}

// A complete combination: an ordinary tuple from the threshold's issuer (or
// a slot tuple of the outer threshold) to the agreed principal.
std::int32_t Complete(SpkiContext* context, SpkiThreshold* th, SpkiTuple* accumulated) {
    SpkiTuple* result = CopyTuple(context, accumulated);
    if (!result) return SPKI_ERR_NO_MEM;
    result->slot = th->parentSlot;
    // The result gives up its own reference to the threshold, but `accumulated`, which the caller
    // holds, still keeps `th` alive for the reads below.
    Assign(context, &result->threshold, static_cast<SpkiThreshold*>(nullptr));
    if (th->parentSlot > 0) {
        Assign(context, &result->threshold, th->parent);
    } else {
        Assign(context, &result->issuer, th->issuer);
    }
    std::int32_t rc = AddTuple(context, result, nullptr, true);
    Release(context, result);
    return rc;
}

// Handles one subject per call and leaves the frame pointing at the next. Every slot tuple is a
// copy of the frame's tuple, so all share its tag, window and threshold and differ in slot and
// subject.
std::int32_t SplitStep(SpkiContext* context, SpkiFrame* frame) {
    SpkiTuple* slotTuple = frame->tuple;
    SpkiThreshold* th = slotTuple->threshold;
    const SpkiNode* element = frame->element;
    if (!element) {
        // Position starts at 1 and has moved past the last subject here. With N = 3 and three
        // subjects it stands at 4, so 3 were given; fewer than N is an error here, more than N is
        // caught below.
        std::int32_t given = frame->position - 1;
        PopFrame(context);
        return given == th->n ? SPKI_OK : SPKI_ERR_KOFN_SYNTAX;
    }
    if (frame->position > th->n || element->kind != kList) return SPKI_ERR_KOFN_SYNTAX;
    frame->element = element->next;
    std::int32_t position = frame->position++;
    SpkiTuple* copy = CopyTuple(context, slotTuple);
    if (!copy) return SPKI_ERR_NO_MEM;
    copy->slot = static_cast<std::int16_t>(position);
    // The subject field becomes the head inside the list, the form in which SplitThreshold
    // recognises a nested k-of-n. The cast is needed because Assign changes the node's reference
    // count.
    SpkiNode* subject = const_cast<SpkiNode*>(InnerHead(element));
    Assign(context, &copy->subjectField, subject);
    std::int32_t rc = ReadSubject(context, copy, subject);
    if (!rc) rc = AddTuple(context, copy, frame->keyNode, false);
    Release(context, copy);
    return rc;
}

// One step of the search for complete combinations: slots are picked in
// increasing position order, each one that reached the same principal
// either taken (with each of its cells) or skipped while enough remain; the
// new cell's own slot is always in.
std::int32_t EnumerateSlots(SpkiContext* context, SpkiFrame* frame) {
    // `depth` counts the slots already taken, the new one included, and `remaining` the agreeing
    // slots still undecided. With K = 2, slots 1, 2 and 3 agreeing and 3 new, the search starts at
    // depth 1 with 2 remaining: it takes 1 and completes {3,1}, then skips 1, takes 2 and
    // completes {3,2}. Skipping 2 as well would leave too few, so the frame ends.
    SpkiThreshold* th = frame->cell->threshold;
    const SpkiPrincipal* principal = frame->cell->principal;
    if (!frame->started) {
        if (frame->depth == th->k) {
            SpkiTuple* accumulated = frame->tuple;
            // The extra reference keeps the combination, and through it the threshold, alive once
            // the frame that held it is gone.
            Retain(accumulated);
            PopFrame(context);
            std::int32_t rc = Complete(context, th, accumulated);
            Release(context, accumulated);
            return rc;
        }
        // The new slot is passed over because the starting tuple already stands for it; slots that
        // didn't reach the principal were never counted in `remaining`.
        std::int32_t next = frame->position + 1;
        while (next <= th->slotCount &&
               (next == frame->newSlot || !SlotReaches(th, next, principal))) {
            ++next;
        }
        if (frame->depth > th->k || next > th->slotCount) {
            PopFrame(context);
            return SPKI_OK;
        }
        frame->started = true;
        frame->position = next;
        frame->cellCursor = th->slots[next];
    }
    // With this slot: each of its cells that reached the principal.
    while (SpkiSlotCell* cell = frame->cellCursor) {
        // The cursor moves on before a child is pushed, so when this frame runs again it continues
        // with the next cell.
        frame->cellCursor = cell->next;
        if (cell->principal != principal) continue;
        // Attempts are counted before the intersection, so those that narrow to nothing use up the
        // limit too. The counter lives in the context and is shared by all thresholds.
        if (++context->slotWork > kMaxSlotWork) return SPKI_ERR_THRESHOLD;
        SpkiTuple* narrowed = AccumulateSlot(context, frame->tuple, cell->tuple);
        if (!narrowed) continue;
        SpkiFrame* child = PushFrame(context, kFrameEnumerate, narrowed);
        Release(context, narrowed);
        if (!child) return SPKI_ERR_NO_MEM;
        child->cell = frame->cell;
        child->newSlot = frame->newSlot;
        // The child starts after this slot, so slots are picked in rising order and no set of
        // slots is tried twice in a different order.
        child->position = frame->position;
        child->depth = frame->depth + 1;
        child->remaining = frame->remaining - 1;
        return SPKI_OK;
    }
    // Without this slot, when enough slots remain.
    if (frame->depth + frame->remaining > th->k) {
        frame->started = false;
        frame->remaining -= 1;
        return SPKI_OK;
    }
    PopFrame(context);
    return SPKI_OK;
}

}  // namespace

std::int32_t SplitThreshold(SpkiContext* context, SpkiTuple* t, SpkiNode* key) {
    const SpkiNode* field = t->subjectField;
    const SpkiNode* kofn = nullptr;
    if (field && field->kind == kKeywordHead && field->keyword == kKwSubject) {
        const SpkiNode* inner = field->next;
        if (inner && inner->kind == kList && KeywordOf(inner) == kKwKOfN) kofn = InnerHead(inner);
    } else if (t->slot >= 1 && KeywordOf(field) == kKwKOfN) {
        kofn = field;  // a k-of-n among the subjects of a k-of-n
    }
    if (!kofn) return SPKI_ERR_KOFN_SYNTAX;
    // In (k-of-n 2 3 A B C), `kofn` is the keyword, the next two elements are K and N, and the
    // subjects start at nField->next.
    const SpkiNode* kField = kofn->next;
    const SpkiNode* nField = kField ? kField->next : nullptr;
    if (!kField || !nField || kField->kind != SpkiNodeKind::kAtom ||
        nField->kind != SpkiNodeKind::kAtom) {
        return SPKI_ERR_KOFN_SYNTAX;
    }
    std::int32_t kValue = SmallNumber(kField);
    std::int32_t n = SmallNumber(nField);
    auto k =
        static_cast<std::int16_t>(kValue < 0 ? -1 : static_cast<std::int16_t>(kValue & 0xFFFF));
    // An unreadable N is -1 and fails here as well, since K is at least 1.
    if (k < 1 || k > n) return SPKI_ERR_KOFN_SYNTAX;

    std::int32_t given = 0;
    for (const SpkiNode* e = nField->next; e; e = e->next) ++given;
    auto* th = New<SpkiThreshold, kFreeThreshold>(context);
    if (!th) return SPKI_ERR_NO_MEM;
    th->refs = 1;
    th->k = k;
    th->n = n;
    // The table is sized by the subjects present, so a huge N in a short list can't force a huge
    // allocation. A mismatch between the two counts is reported later, by SplitStep.
    th->slotCount = given < n ? given : n;
    th->parentSlot = t->slot;
    if (t->slot == 0) {
        Assign(context, &th->issuer, t->issuer);
    } else if (t->slot > 0) {
        Assign(context, &th->parent, t->threshold);
    }
    // Slots are numbered from 1, hence one entry more than the count; entry 0 stays empty.
    std::size_t bytes = sizeof(SpkiSlotCell*) * (static_cast<std::size_t>(th->slotCount) + 1);
    th->slots = static_cast<SpkiSlotCell**>(PoolAllocate(&context->pool, bytes));
    if (!th->slots) {
        Release(context, th);
        return SPKI_ERR_NO_MEM;
    }
    std::memset(th->slots, 0, bytes);

    SpkiTuple* slotTuple = CopyTuple(context, t);
    if (!slotTuple) {
        Release(context, th);
        return SPKI_ERR_NO_MEM;
    }
    // Slot tuples carry no issuer of their own; the threshold keeps it, and Complete puts it back
    // on the finished tuple.
    if (t->slot == 0) Assign(context, &slotTuple->issuer, static_cast<SpkiPrincipal*>(nullptr));
    // Drops the copy's reference to an outer threshold, which th->parent holds from here on.
    Release(context, slotTuple->threshold);
    slotTuple->threshold = th;  // takes the record's first reference
    SpkiFrame* frame = PushFrame(context, kFrameSplit, slotTuple);
    Release(context, slotTuple);
    if (!frame) return SPKI_ERR_NO_MEM;
    frame->element = nField->next;
    frame->position = 1;
    frame->keyNode = key;
    return SPKI_OK;
}

std::int32_t SlotArrived(SpkiContext* context, SpkiTuple* t, bool* duplicate, bool* enumerate) {
    *duplicate = false;
    *enumerate = false;
    SpkiThreshold* th = t->threshold;
    if (!th) return SPKI_ERR_THRESHOLD;
    if (t->subjectName) {
        *duplicate = true;  // not yet a principal: nothing to record
        return SPKI_OK;
    }
    // Guards the index into the slot table.
    if (t->slot < 1 || t->slot > th->slotCount) return SPKI_ERR_THRESHOLD;
    for (const SpkiSlotCell* cell = th->slots[t->slot]; cell; cell = cell->next) {
        if (TupleEqual(cell->tuple, t)) {
            *duplicate = true;
            return SPKI_OK;
        }
    }
    auto* cell = New<SpkiSlotCell, kFreeSlotCell>(context);
    if (!cell) return SPKI_ERR_NO_MEM;
    cell->threshold = th;
    // The cell holds counted references to the principal and the tuple, while its threshold
    // pointer is a plain one.
    Retain(t->subject);
    cell->principal = t->subject;
    Retain(t);
    cell->tuple = t;
    // New cells go in front: PushEnumeration finds the latest one there, and a cursor already
    // inside the list doesn't meet it.
    cell->next = th->slots[t->slot];
    th->slots[t->slot] = cell;
    // The count includes the cell just added. It stays at or above K for later arrivals, so each
    // of them starts a search, limited to combinations that contain the new cell.
    std::int32_t count = 0;
    for (std::int32_t slot = 0; slot <= th->slotCount; ++slot) {
        if (SlotReaches(th, slot, t->subject)) ++count;
    }
    *enumerate = count >= th->k;
    return SPKI_OK;
}

// Must follow SlotArrived for the same tuple before another cell enters that slot, because it
// takes the first cell of the slot as the new one.
std::int32_t PushEnumeration(SpkiContext* context, SpkiTuple* t) {
    SpkiThreshold* th = t->threshold;
    SpkiFrame* frame = PushFrame(context, kFrameEnumerate, t);
    if (!frame) return SPKI_ERR_NO_MEM;
    frame->cell = th->slots[t->slot];  // the cell just recorded
    frame->newSlot = t->slot;
    frame->position = 0;
    // The tuple itself is the first slot taken, so with K = 1 the first step already completes a
    // combination.
    frame->depth = 1;
    std::int32_t count = 0;
    for (std::int32_t slot = 0; slot <= th->slotCount; ++slot) {
        if (SlotReaches(th, slot, t->subject)) ++count;
    }
    frame->remaining = count - 1;
    return SPKI_OK;
}

SpkiTuple* AccumulateSlot(SpkiContext* context, SpkiTuple* a, SpkiTuple* b) {
    SpkiNode* tag = IntersectLists(context, a->tag, b->tag);
    if (!tag) return nullptr;
    // These dates are borrowed from `a` or `b` and retained only by Assign below, whereas `tag` is
    // an owned reference that each early return must release.
    SpkiString* notBefore = Later(a->notBefore, b->notBefore);
    SpkiString* notAfter = Earlier(a->notAfter, b->notAfter);
    if (IsEmptyWindow(notBefore, notAfter)) {
        Release(context, tag);
        return nullptr;
    }
    SpkiTuple* copy = CopyTuple(context, a);
    if (!copy) {
        Release(context, tag);
        return nullptr;
    }
    // The copy's shared tag is released and the new one moved in without another retain.
    // Everything else, subject and slot included, comes from `a`.
    Release(context, copy->tag);
    copy->tag = tag;
    Assign(context, &copy->notBefore, notBefore);
    Assign(context, &copy->notAfter, notAfter);
    return copy;
}

std::int32_t ThresholdStep(SpkiContext* context, SpkiFrame* frame) {
    // Any kind other than a split is run as an enumeration, so only these two frame kinds may be
    // passed in.
    return frame->kind == kFrameSplit ? SplitStep(context, frame) : EnumerateSlots(context, frame);
}

}  // namespace vesk2::engine
