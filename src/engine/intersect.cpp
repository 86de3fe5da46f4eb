// SPDX-License-Identifier: Apache-2.0
// Intersection of tags and their elements.
#include "engine/keywords.h"
#include "engine/reader.h"
#include "engine/refcount.h"
#include "engine/tags.h"

namespace vesk2::engine {
namespace {

bool IsStarHeaded(const SpkiNode* element) {
    const SpkiNode* head = InnerHead(element);
    return head && head->kind == kKeywordHead && head->keyword == kKwStar;
}

// Appends a fresh node to a chain under construction.
struct ChainBuilder {
    SpkiNode* head = nullptr;
    SpkiNode* last = nullptr;

    void Append(SpkiNode* node) {
        if (!head) {
            head = node;
        } else {
            last->next = node;
        }
        last = node;
    }
    // Makes `tail` (shared, retained) the rest of the chain.
    void Attach(SpkiNode* tail) {
        if (!tail) return;
        Retain(tail);
        if (!head) {
            head = tail;
            last = nullptr;
        } else {
            last->next = tail;
        }
    }
};

SpkiNode* IntersectPrefixes(SpkiContext* context, SpkiNode* a, SpkiNode* b) {
    const SpkiNode* xa = InnerHead(a)->next->next;
    const SpkiNode* xb = InnerHead(b)->next->next;
    if (!xa || !xb || xa->kind != kAtom || xb->kind != kAtom) return nullptr;
    if (HasPrefix(xa, b)) return CopyNode(context, a);
    if (HasPrefix(xb, a)) return CopyNode(context, b);
    return nullptr;
}

SpkiNode* IntersectBounds(SpkiContext* context, SpkiNode* first, int firstKind, SpkiNode* second) {
    BoundsState state;
    InitBounds(&state);
    if (firstKind == kElementRange && KindOf(second) == kElementRange) {
        AddRange(context, &state, first, 1);
        AddRange(context, &state, second, 2);
    } else {
        SpkiNode* range = firstKind == kElementRange ? first : second;
        SpkiNode* prefix = firstKind == kElementRange ? second : first;
        AddRange(context, &state, range, 2);
        AddPrefix(context, &state, prefix);
    }
    SpkiNode* result = BuildRange(context, &state);
    ClearBounds(context, &state);
    return result;
}

// Adds one intersection result to the members of a set being built: a set
// adds its members instead (flattened), and a member equal to one already
// there is dropped.
void AddMember(SpkiContext* context, ChainBuilder* members, int* count, SpkiNode* result,
               int depth) {
    if (!result) return;
    if (KindOf(result) == kElementSet && depth < kMaxEngineNesting) {
        for (SpkiNode* m = InnerHead(result)->next->next; m; m = m->next) {
            SpkiNode* copy = CopyNode(context, m);
            AddMember(context, members, count, copy, depth + 1);
        }
        Release(context, result);
        return;
    }
    for (SpkiNode* m = members->head; m; m = m->next) {
        if (CompareElements(context, m, result) == REL_EQUAL) {
            Release(context, result);
            return;
        }
    }
    members->Append(result);
    ++*count;
}

}  // namespace

SpkiNode* IntersectSet(SpkiContext* context, SpkiNode* set, SpkiNode* x) {
    ChainBuilder members;
    int count = 0;
    for (SpkiNode* m = InnerHead(set)->next->next; m; m = m->next) {
        SpkiNode* result = nullptr;
        switch (CompareElements(context, m, x)) {
            case REL_EQUAL:
            case REL_SUBSET:
                result = CopyNode(context, m);
                break;
            case REL_SUPERSET:
                result = CopyNode(context, x);
                break;
            case REL_OVERLAP:
                result = IntersectElements(context, m, x);
                break;
            default:
                break;
        }
        AddMember(context, &members, &count, result, 0);
    }
    if (count <= 1) return members.head;
    SpkiNode* head = nullptr;
    if (ParseTemplate(context, "(1:*3:set)", &head)) {
        Release(context, members.head);
        return nullptr;
    }
    head->next->next = members.head;
    SpkiNode* node = NewListNode(context, head);
    Release(context, head);
    return node;
}

SpkiNode* IntersectElements(SpkiContext* context, SpkiNode* a, SpkiNode* b) {
    if (!a || !b) return nullptr;
    bool aList = a->kind == kList;
    bool bList = b->kind == kList;
    if (aList && bList && !IsStarHeaded(a) && !IsStarHeaded(b)) {
        SpkiNode* inner = IntersectLists(context, const_cast<SpkiNode*>(InnerHead(a)),
                                         const_cast<SpkiNode*>(InnerHead(b)));
        if (!inner) return nullptr;
        SpkiNode* node = NewListNode(context, inner);
        Release(context, inner);
        return node;
    }
    if (aList && bList) {
        SpkiElementKind ka = KindOf(a);
        SpkiElementKind kb = KindOf(b);
        if (ka == kElementAll) return CopyNode(context, b);
        if (kb == kElementAll) return CopyNode(context, a);
        if (ka == kElementSet) return IntersectSet(context, a, b);
        if (kb == kElementSet) return IntersectSet(context, b, a);
        if (ka == kElementPrefix && kb == kElementPrefix) return IntersectPrefixes(context, a, b);
        bool aBounded = ka == kElementPrefix || ka == kElementRange;
        bool bBounded = kb == kElementPrefix || kb == kElementRange;
        if (aBounded && bBounded) return IntersectBounds(context, a, ka, b);
        return nullptr;
    }
    switch (CompareElements(context, a, b)) {
        case REL_EQUAL:
        case REL_SUBSET:
            return CopyNode(context, a);
        case REL_SUPERSET:
            return CopyNode(context, b);
        default:
            return nullptr;
    }
}

SpkiNode* IntersectLists(SpkiContext* context, SpkiNode* a, SpkiNode* b) {
    switch (CompareLists(context, a, b)) {
        case REL_EQUAL:
        case REL_SUBSET:
            Retain(a);
            return a;
        case REL_SUPERSET:
            Retain(b);
            return b;
        case REL_DISJOINT:
            return nullptr;
        default:
            break;
    }
    // The rest of the two lists from position i compares as the join of the
    // element relations from i on and of the end marker (which list runs out
    // first). Elements are intersected one by one while that join is an
    // overlap; past the last such position the rest of one list serves as it
    // is. One walk finds that position, so long lists cost linear time.
    long lastOverlap = -1, lastSubset = -1, lastSuperset = -1;
    long position = 0;
    const SpkiNode* x = a;
    const SpkiNode* y = b;
    for (; x != y && x && y; x = x->next, y = y->next, ++position) {
        switch (CompareElements(context, x, y)) {
            case REL_SUBSET:
                lastSubset = position;
                break;
            case REL_SUPERSET:
                lastSuperset = position;
                break;
            case REL_OVERLAP:
                lastOverlap = position;
                break;
            default:
                break;  // equal; disjoint cannot occur once the whole is an overlap
        }
    }
    if (x != y && !y) lastSubset = position;    // b runs out first
    if (x != y && !x) lastSuperset = position;  // a runs out first
    long shared = lastSubset < lastSuperset ? lastSubset : lastSuperset;
    long stepwise = lastOverlap > shared ? lastOverlap : shared;

    ChainBuilder result;
    SpkiNode* ra = a;
    SpkiNode* rb = b;
    for (long i = 0; i <= stepwise && ra && rb; ++i, ra = ra->next, rb = rb->next) {
        SpkiNode* element = IntersectElements(context, ra, rb);
        if (!element) {
            Release(context, result.head);
            return nullptr;
        }
        result.Append(element);
    }
    // The relation of what is left is equal, subset (a's rest serves) or
    // superset (b's rest serves); with one list exhausted the other's rest
    // is appended unchanged.
    if (!ra) {
        result.Attach(rb);
    } else if (!rb) {
        result.Attach(ra);
    } else {
        int rest = CompareLists(context, ra, rb);
        result.Attach(rest == REL_SUPERSET ? rb : ra);
    }
    return result.head;
}

}  // namespace vesk2::engine
