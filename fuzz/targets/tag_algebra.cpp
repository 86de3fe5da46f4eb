// SPDX-License-Identifier: Apache-2.0
// The tag algebra over two lists read one after the other from the input:
// the comparison agrees in both directions on what is equal (it is
// conservative otherwise: two equal prefixes are each narrower than the
// other, and an empty set is disjoint from (* set (*)) one way and overlaps
// it the other), lists judged disjoint one way do not intersect the other
// way either, and an intersection is never judged disjoint from or wider
// than either operand, for every input. The last check compares forms in
// which a set that means every element is written (*), since the algebra
// never orders a set below (*) although (* set (*)) means the same.
#include <cstddef>
#include <cstdint>

#include "engine/engine.h"
#include "engine/keywords.h"
#include "engine/reader.h"
#include "engine/refcount.h"
#include "engine/tags.h"
#include "support/fuzz_checks.h"

using namespace vesk2::engine;
using fuzzsupport::Check;

namespace {

// Whether an element means every element: (*), or a set one of whose
// members does.
bool MeansAll(const SpkiNode* element, int depth) {
    const SpkiElementKind kind = KindOf(element);
    if (kind == kElementAll) return true;
    if (kind != kElementSet || depth >= kMaxEngineNesting) return false;
    for (const SpkiNode* m = InnerHead(element)->next->next; m; m = m->next) {
        if (MeansAll(m, depth + 1)) return true;
    }
    return false;
}

// A set that means every element. The algebra judges it narrower than (*),
// as it orders no set below a plain element.
bool IsAllSet(const SpkiNode* element) {
    return KindOf(element) == kElementSet && MeansAll(element, 0);
}

// Whether the list whose first element is `head` holds such a set where
// the algebra compares element by element: in it, or in a plain list in it
// (which the algebra reads from its innermost head, as here).
bool HoldsAllSet(const SpkiNode* head, int depth) {
    if (depth >= kMaxEngineNesting) return false;
    for (const SpkiNode* e = head; e; e = e->next) {
        if (IsAllSet(e)) return true;
        if (KindOf(e) == kElementPlainList && e->kind == kList &&
            HoldsAllSet(InnerHead(e), depth + 1))
            return true;
    }
    return false;
}

// A copy of the list whose first element is `head` in *out, with every set
// that means every element (where HoldsAllSet looks) written (*): the same
// tag, in a form the algebra compares without its caution about sets. The
// other elements are shared, not copied, since the algebra takes a list it
// meets twice for equal to itself (a malformed range is not equal to a
// copy of itself). False when memory runs out.
bool AllAsStar(SpkiContext* context, const SpkiNode* head, int depth, SpkiNode** out) {
    *out = nullptr;
    SpkiNode* last = nullptr;
    for (const SpkiNode* e = head; e; e = e->next) {
        SpkiNode* copy = nullptr;
        if (IsAllSet(e)) {
            if (SpkiNode* star = NewKeywordNode(context, kKwStar)) {
                copy = NewListNode(context, star);
                Release(context, star);
            }
        } else if (KindOf(e) == kElementPlainList && e->kind == kList &&
                   HoldsAllSet(InnerHead(e), depth + 1)) {
            SpkiNode* inner = nullptr;
            if (AllAsStar(context, InnerHead(e), depth + 1, &inner)) {
                copy = NewListNode(context, inner);
                Release(context, inner);
            }
        } else {
            copy = CopyNode(context, e);
        }
        if (!copy) {
            if (*out) Release(context, *out);
            *out = nullptr;
            return false;
        }
        (last ? last->next : *out) = copy;
        last = copy;
    }
    return true;
}

// Whether the algebra finds an intersection within an operand: equal,
// narrower, or undecided (two sets, which it cannot order); never disjoint
// or wider. Both are compared with every set that means everything written
// (*), which changes no tag's meaning.
bool Contained(SpkiContext* context, SpkiNode* meet, SpkiNode* operand) {
    SpkiNode* m = nullptr;
    SpkiNode* o = nullptr;
    auto within = [context](const SpkiNode* x, const SpkiNode* y) {
        const int relation = CompareLists(context, x, y);
        return relation == REL_EQUAL || relation == REL_SUBSET || relation == REL_OVERLAP;
    };
    if (!HoldsAllSet(meet, 0) && !HoldsAllSet(operand, 0)) return within(meet, operand);
    // Without memory for the copies there is nothing to judge.
    bool contained = true;
    if (AllAsStar(context, meet, 0, &m) && AllAsStar(context, operand, 0, &o))
        contained = within(m, o);
    if (m) Release(context, m);
    if (o) Release(context, o);
    return contained;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16)) return 0;
    SpkiContext context{};
    if (CreateContext(&context) != 0) return 0;
    SpkiCursor cursor{data, data + size};
    SpkiNode* a = nullptr;
    SpkiNode* b = nullptr;
    if (ParseExpression(&context, &cursor, &a) == 0 &&
        ParseExpression(&context, &cursor, &b) == 0) {
        int ab = CompareLists(&context, a, b);
        int ba = CompareLists(&context, b, a);
        Check(ab >= REL_EQUAL && ab <= REL_OVERLAP, "relation out of range");
        Check((ab == REL_EQUAL) == (ba == REL_EQUAL), "equal one way only");
        SpkiNode* meet = IntersectLists(&context, a, b);
        if (ab == REL_DISJOINT) {
            SpkiNode* other = IntersectLists(&context, b, a);
            Check(!other, "lists disjoint one way intersect the other way");
        }
        if (meet) {
            Check(ab != REL_DISJOINT, "disjoint lists intersect");
            Check(Contained(&context, meet, a), "intersection not within the first");
            Check(Contained(&context, meet, b), "intersection not within the second");
            Release(&context, meet);
        }
    }
    if (a) Release(&context, a);
    if (b) Release(&context, b);
    DestroyContext(&context);
    return 0;
}
