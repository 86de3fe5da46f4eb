// SPDX-License-Identifier: Apache-2.0
// Merging the bounds of prefixes and ranges, for their comparison and
// intersection.
#include <cstring>

#include "engine/keywords.h"
#include "engine/ordered.h"
#include "engine/reader.h"
#include "engine/refcount.h"
#include "engine/tags.h"

namespace vesk2::engine {
namespace {

// Drops both bounds and marks the state through upperSource. The mark is final: AddBound and
// AddRange add nothing to a marked state, and it takes InitBounds or ClearBounds to start again.
void Invalidate(SpkiContext* context, BoundsState* state) {
    Assign(context, &state->lower, static_cast<SpkiString*>(nullptr));
    Assign(context, &state->upper, static_cast<SpkiString*>(nullptr));
    state->lowerSource = 0;
    state->upperSource = kBoundsInvalid;
}

bool IsInvalid(const BoundsState* state) {
    return state->upperSource == kBoundsInvalid;
}

// Takes the ordering type of an operand; a second, different type makes the
// state invalid. The type is checked for every range, also for one without
// bounds, so that ranges of different types never meet.
bool TakeType(SpkiContext* context, BoundsState* state, std::int32_t type) {
    // kKwNone means that no operand has set a type yet, so the first one decides.
    if (state->type == kKwNone) {
        state->type = type;
        return true;
    }
    if (state->type == type) return true;
    Invalidate(context, state);
    return false;
}

// The bound (op V) of a range, or null when the list is not one.
const SpkiNode* BoundValue(const SpkiNode* bound, std::int32_t* op) {
    // Checks the shape only. Whether the keyword is one of the four comparison operators is left
    // to AddBound.
    const SpkiNode* head = InnerHead(bound);
    if (!head || head->kind != kKeywordHead) return nullptr;
    const SpkiNode* v = head->next;
    if (!v || v->kind != kAtom || !v->string) return nullptr;
    *op = head->keyword;
    return v;
}

SpkiNode* BoundList(SpkiContext* context, std::int32_t op, SpkiString* value) {
    SpkiNode* head = NewKeywordNode(context, op);
    SpkiNode* atom = head ? NewAtomNode(context, value) : nullptr;
    SpkiNode* list = atom ? NewListNode(context, head) : nullptr;
    // The atom gets no release of its own; once linked, it belongs to the head's chain.
    if (head) head->next = atom;
    Release(context, head);
    return list;
}

}  // namespace

// Overwrites the pointers without releasing them, so it is meant for a fresh state. One that
// already holds bounds goes through ClearBounds.
void InitBounds(BoundsState* state) {
    *state = BoundsState{};
    state->type = kKwNone;
}

void ClearBounds(SpkiContext* context, BoundsState* state) {
    Release(context, state->lower);
    Release(context, state->upper);
    InitBounds(state);
}

// Narrows the state to its intersection with one more bound, keeping the tightest lower and upper
// value together with the operand (source) each came from. CompareOrdered gives 1 when its first
// argument sorts lower, 2 when it sorts higher and 0 when both are equal; other results mean that
// the two have no order, which makes the state invalid.
void AddBound(SpkiContext* context, BoundsState* state, SpkiString* value, std::int32_t op,
              std::int32_t type, int source) {
    if (IsInvalid(state)) return;
    if (!TakeType(context, state, type)) return;
    if (!IsValidFor(value, type)) {
        Invalidate(context, state);
        return;
    }
    if (op == kKwG || op == kKwGe) {
        if (!state->lower) {
            Assign(context, &state->lower, value);
            state->lowerOp = op;
            state->lowerSource = source;
            return;
        }
        int c = CompareOrdered(value, state->lower, type);
        // The higher lower bound wins: with "b" held, a new "d" compares as 2 and replaces it.
        if (c == 2) {
            Assign(context, &state->lower, value);
            state->lowerOp = op;
            state->lowerSource = source;
        } else if (c == 0) {
            // At equal values the strict operator is tighter, so g replaces ge and takes over the
            // source. In the opposite order nothing changes.
            if (state->lowerOp == kKwGe && op == kKwG) {
                state->lowerOp = kKwG;
                state->lowerSource = source;
            }
        } else if (c != 1) {
            Invalidate(context, state);
        }
        return;
    }
    if (op == kKwL || op == kKwLe) {
        if (!state->upper) {
            Assign(context, &state->upper, value);
            state->upperOp = op;
            state->upperSource = source;
            return;
        }
        int c = CompareOrdered(value, state->upper, type);
        // Mirror image of the lower side: with "m" held, a new "d" compares as 1 and replaces it.
        if (c == 1) {
            Assign(context, &state->upper, value);
            state->upperOp = op;
            state->upperSource = source;
        } else if (c == 0) {
            if (state->upperOp == kKwLe && op == kKwL) {
                state->upperOp = kKwL;
                state->upperSource = source;
            }
        } else if (c != 2) {
            Invalidate(context, state);
        }
        return;
    }
    // An operator outside the four cannot be expressed as a bound, so the state becomes invalid
    // instead of ignoring it.
    Invalidate(context, state);
}

void AddRange(SpkiContext* context, BoundsState* state, const SpkiNode* range, int source) {
    if (KindOf(range) != kElementRange) {
        Invalidate(context, state);
        return;
    }
    // Steps over the star and the word range to the type atom. The KindOf check above has to come
    // first, because these links are followed without a test.
    const SpkiNode* t = InnerHead(range)->next->next;
    if (!t || t->kind != kAtom || !t->string || !IsOrderingType(t->string->keyword)) {
        Invalidate(context, state);
        return;
    }
    std::int32_t type = t->string->keyword;
    if (IsInvalid(state) || !TakeType(context, state, type)) return;
    for (const SpkiNode* bound = t->next; bound; bound = bound->next) {
        std::int32_t op = kKwNone;
        const SpkiNode* v = BoundValue(bound, &op);
        if (!v) {
            // Skipping a malformed bound would make the range wider than it was written. Bounds
            // after it still pass through the loop, but AddBound returns at once.
            Invalidate(context, state);
            continue;
        }
        AddBound(context, state, v->string, op, type, source);
    }
}

// Treats a prefix as a range of the alpha type with source 1, from X up to but not including the
// least string above all its extensions: "ab" becomes ge "ab" and l "ac".
void AddPrefix(SpkiContext* context, BoundsState* state, const SpkiNode* prefix) {
    const SpkiNode* x = KindOf(prefix) == kElementPrefix ? InnerHead(prefix)->next->next : nullptr;
    if (!x || x->kind != kAtom || !x->string) {
        Invalidate(context, state);
        return;
    }
    SpkiString* start = x->string;
    AddBound(context, state, start, kKwGe, kKwAlpha, 1);
    // Also stops when the new lower bound has passed an upper bound already held, a case that
    // EvaluateBounds detects although the state carries no mark.
    if (EvaluateBounds(state) == kBoundsInvalid) return;
    // The least string above every string that starts with X: X without its
    // trailing 0xFF bytes, last byte plus one. X made only of 0xFF has none.
    std::int32_t length = start->length;
    while (length > 0 && start->bytes[length - 1] == 0xFF) --length;
    // With no byte left to raise, X has no upper limit and the lower bound stands alone. An empty
    // X ends here as well.
    if (length == 0) return;
    SpkiString* successor =
        CopyString(context, start->bytes, length, start->hint, start->hintLength);
    if (!successor) {
        Invalidate(context, state);
        return;
    }
    // Cannot wrap, since the loop above stopped at a byte other than 0xFF: the bytes 61 FF are cut
    // to 61 and become 62. The write goes to the new copy, not to the operand's string.
    const_cast<std::uint8_t*>(successor->bytes)[length - 1]++;
    // The keyword depends on the bytes, so it is looked up after the increment. A string with a
    // hint gets none.
    successor->keyword =
        successor->hintLength > 0 ? kKwNone : LookupKeyword(successor->bytes, successor->length);
    AddBound(context, state, successor, kKwL, kKwAlpha, 1);
    Release(context, successor);
}

// Tells how the operands relate, judging by who supplied the surviving bounds. If ranges b to d
// and a to z are added as sources 1 and 2, both bounds come from 1 and the result is 1, the
// narrower range. With b to m and d to z, the lower comes from 2 and the upper from 1, which is an
// overlap.
int EvaluateBounds(const BoundsState* state) {
    if (IsInvalid(state)) return kBoundsInvalid;
    if (state->lower && state->upper) {
        int c = CompareOrdered(state->lower, state->upper, state->type);
        // Equal bounds leave a single value, and only when both include it; with g or l on either
        // side the range is empty.
        if (c == 0)
            return state->lowerOp == kKwGe && state->upperOp == kKwLe ? REL_OVERLAP
                                                                      : kBoundsInvalid;
        // The lower bound lies above the upper, or the two cannot be compared, so no value is
        // left.
        if (c != 1) return kBoundsInvalid;
    }
    if (!state->lower) return state->upperSource;
    if (state->lowerSource > 2) return kBoundsInvalid;
    if (!state->upper) return state->lowerSource;
    if (state->upperSource == kBoundsInvalid) return kBoundsInvalid;
    if (state->lowerSource == state->upperSource) return state->lowerSource;
    return REL_OVERLAP;
}

// Writes the state back as a range list: star, range, type, then the lower and the upper bound
// where present. Returns null for an invalid state, for one without an ordering type, and when a
// part cannot be made.
SpkiNode* BuildRange(SpkiContext* context, const BoundsState* state) {
    if (EvaluateBounds(state) == kBoundsInvalid || !IsOrderingType(state->type)) return nullptr;
    SpkiNode* head = nullptr;
    if (ParseTemplate(context, "(1:*5:range)", &head)) return nullptr;
    SpkiNode* last = head->next;
    const char* name = KeywordName(state->type);
    SpkiString* typeName = NewString(context, reinterpret_cast<const std::uint8_t*>(name),
                                     static_cast<std::int32_t>(std::strlen(name)));
    SpkiNode* typeAtom = typeName ? NewAtomNode(context, typeName) : nullptr;
    // AddRange recognizes the type by this keyword and not by the bytes, so it must be set for the
    // built range to be accepted as an operand again.
    if (typeName) typeName->keyword = state->type;
    Release(context, typeName);
    bool ok = typeAtom != nullptr;
    if (ok) {
        last->next = typeAtom;
        last = typeAtom;
    }
    const SpkiString* values[2] = {state->lower, state->upper};
    const std::int32_t ops[2] = {state->lowerOp, state->upperOp};
    for (int i = 0; i < 2 && ok; ++i) {
        if (!values[i]) continue;
        SpkiNode* bound = BoundList(context, ops[i], const_cast<SpkiString*>(values[i]));
        if (!bound) {
            ok = false;
            break;
        }
        last->next = bound;
        last = bound;
    }
    SpkiNode* range = ok ? NewListNode(context, head) : nullptr;
    // Runs on both paths: after success the list holds the chain itself, and after a failure this
    // lets go of the nodes linked so far.
    Release(context, head);
    return range;
}

}  // namespace vesk2::engine
