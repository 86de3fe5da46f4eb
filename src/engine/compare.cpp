// SPDX-License-Identifier: Apache-2.0
#include <cstring>

#include "engine/bytes.h"
#include "engine/keywords.h"
#include "engine/ordered.h"
#include "engine/tags.h"

namespace vesk2::engine {
namespace {

bool IsStarForm(SpkiElementKind kind) {
    return kind == kElementSet || kind == kElementPrefix || kind == kElementRange;
}

bool IsSimple(SpkiElementKind kind) {
    return kind == kElementKeyword || kind == kElementName || kind == kElementAtom ||
           kind == kElementPlainList;
}

// The members of a set: the elements after its "set" atom.
const SpkiNode* SetMembers(const SpkiNode* set) {
    // Valid only once KindOf has returned kElementSet, which guarantees both nodes stepped over
    // here; an empty set gives null.
    return InnerHead(set)->next->next;
}

// The X atom node of a prefix, or null.
const SpkiNode* PrefixValue(const SpkiNode* prefix) {
    const SpkiNode* x = InnerHead(prefix)->next->next;
    return x && x->kind == kAtom ? x : nullptr;
}

int ComparePrefixes(const SpkiNode* a, const SpkiNode* b) {
    const SpkiNode* xa = PrefixValue(a);
    const SpkiNode* xb = PrefixValue(b);
    if (!xa || !xb) return REL_DISJOINT;
    // The longer prefix admits fewer strings: "abc" against "ab" is a subset.
    if (HasPrefix(xa, b)) return REL_SUBSET;
    if (HasPrefix(xb, a)) return REL_SUPERSET;
    return REL_DISJOINT;
}

// The result is read from the prefix's side, with the range added as side 2, so a caller holding
// them the other way round must swap it.
int MergeRangeAndPrefix(SpkiContext* context, const SpkiNode* prefix, const SpkiNode* range) {
    BoundsState state;
    InitBounds(&state);
    AddRange(context, &state, range, 2);
    AddPrefix(context, &state, prefix);
    int result = EvaluateBounds(&state);
    ClearBounds(context, &state);
    return result;
}

int MergeRanges(SpkiContext* context, const SpkiNode* a, const SpkiNode* b) {
    BoundsState state;
    InitBounds(&state);
    AddRange(context, &state, a, 1);
    AddRange(context, &state, b, 2);
    int result = EvaluateBounds(&state);
    ClearBounds(context, &state);
    return result;
}

int Swap(int relation) {
    if (relation == REL_SUBSET) return REL_SUPERSET;
    if (relation == REL_SUPERSET) return REL_SUBSET;
    return relation;
}

}  // namespace

// Steps down through leading nested lists, so ((x) y) yields the node of x, whose next runs along
// the innermost list and not to y. Null for a non-list or when the innermost list is empty.
const SpkiNode* InnerHead(const SpkiNode* element) {
    if (!element || element->kind != kList) return nullptr;
    const SpkiNode* head = element->list;
    while (head && head->kind == kList) head = head->list;
    return head;
}

// A list is a star form only if its head is the star keyword: (*) alone is kElementAll, (* set a
// b) is a set, and an unknown word after the star leaves a plain list. For set, prefix and range
// the head and second node exist, which SetMembers, PrefixValue and InRange rely on.
SpkiElementKind KindOf(const SpkiNode* element) {
    if (!element) return kElementNone;
    switch (element->kind) {
        case kKeywordHead:
            return kElementKeyword;
        case kNameHead:
            return kElementName;
        case kAtom:
            return kElementAtom;
        default:
            break;
    }
    const SpkiNode* head = InnerHead(element);
    if (!head || head->kind != kKeywordHead || head->keyword != kKwStar) return kElementPlainList;
    const SpkiNode* second = head->next;
    if (!second) return kElementAll;
    if (second->kind != kAtom || !second->string) return kElementPlainList;
    switch (second->string->keyword) {
        case kKwSet:
            return kElementSet;
        case kKwPrefix:
            return kElementPrefix;
        case kKwRange:
            return kElementRange;
        default:
            return kElementPlainList;
    }
}

// An atom reports its string's keyword, but a list whose head is an atom reports kKwNone, as only
// a keyword head counts there.
std::int32_t KeywordOf(const SpkiNode* element) {
    if (!element) return kKwNone;
    switch (element->kind) {
        case kKeywordHead:
            return element->keyword;
        case kNameHead:
            return kKwNone;
        case kAtom:
            return element->string ? element->string->keyword : kKwNone;
        default: {
            const SpkiNode* head = InnerHead(element);
            return head && head->kind == kKeywordHead ? head->keyword : kKwNone;
        }
    }
}

// Needs one member that covers the whole element; an element that merely overlaps a member, or is
// covered only by several members together, is not in the set.
bool InSet(SpkiContext* context, const SpkiNode* element, const SpkiNode* set) {
    SpkiElementKind kind = KindOf(set);
    if (kind == kElementAll) return true;
    if (kind != kElementSet) return false;
    for (const SpkiNode* m = SetMembers(set); m; m = m->next) {
        int r = CompareElements(context, element, m);
        if (r == REL_EQUAL || r == REL_SUBSET) return true;
    }
    return false;
}

bool SetOverlaps(SpkiContext* context, const SpkiNode* set, const SpkiNode* x) {
    if (KindOf(set) != kElementSet) return false;
    for (const SpkiNode* m = SetMembers(set); m; m = m->next) {
        if (CompareElements(context, m, x) != REL_DISJOINT) return true;
    }
    return false;
}

bool HasPrefix(const SpkiNode* atom, const SpkiNode* prefix) {
    if (!atom || atom->kind != kAtom || !atom->string) return false;
    if (KindOf(prefix) != kElementPrefix) return false;
    const SpkiNode* x = PrefixValue(prefix);
    if (!x || !x->string) return false;
    const SpkiString* value = atom->string;
    const SpkiString* start = x->string;
    if (!SameHint(value, start)) return false;
    if (value->length < start->length) return false;
    // An empty prefix matches every string with the same hint, and this is settled before the
    // bytes pointers are needed.
    if (start->length == 0) return true;
    if (!value->bytes || !start->bytes) return false;
    return std::memcmp(value->bytes, start->bytes, static_cast<std::size_t>(start->length)) == 0;
}

// The bound must be a keyword with exactly one atom valid for the range's type, otherwise it fails
// instead of being ignored. CompareOrdered gives 1 for a value below the bound, 2 above and 0
// equal, so an equal value passes kKwGe and kKwLe but not kKwG or kKwL.
bool BoundHolds(const SpkiString* value, const SpkiNode* bound, std::int32_t type) {
    const SpkiNode* head = InnerHead(bound);
    if (!head || head->kind != kKeywordHead) return false;
    const SpkiNode* v = head->next;
    if (!v || v->kind != kAtom || v->next || !v->string) return false;
    if (!IsValidFor(v->string, type)) return false;
    int c = CompareOrdered(value, v->string, type);
    switch (head->keyword) {
        case kKwG:
            return c == 2;
        case kKwGe:
            return c == 2 || c == 0;
        case kKwL:
            return c == 1;
        case kKwLe:
            return c == 1 || c == 0;
        default:
            return false;
    }
}

bool InRange(const SpkiNode* atom, const SpkiNode* range) {
    if (!atom || atom->kind != kAtom || !atom->string) return false;
    if (KindOf(range) != kElementRange) return false;
    const SpkiNode* t = InnerHead(range)->next->next;
    if (!t || t->kind != kAtom || !t->string) return false;
    std::int32_t type = t->string->keyword;
    if (!IsOrderingType(type) || !IsValidFor(atom->string, type)) return false;
    // The bounds are joined by "and"; a range with none admits any atom valid for its type.
    for (const SpkiNode* bound = t->next; bound; bound = bound->next) {
        if (!BoundHolds(atom->string, bound, type)) return false;
    }
    return true;
}

int CompareElements(SpkiContext* context, const SpkiNode* a, const SpkiNode* b) {
    if (a == b) return REL_EQUAL;
    if (!a || !b) return REL_DISJOINT;
    // Two list nodes holding the same list are the same element.
    if (a->kind == kList && b->kind == kList && a->list == b->list) return REL_EQUAL;
    SpkiElementKind ka = KindOf(a);
    SpkiElementKind kb = KindOf(b);
    if (kb == kElementAll) return ka == kElementAll ? REL_EQUAL : REL_SUBSET;
    if (ka == kElementAll) return REL_SUPERSET;
    // A member of a set may be narrower than the element it is compared with
    // ((post ged) against (post)): then the two overlap, and the intersection
    // keeps that member. Answering disjoint there would make the relation of
    // two sets depend on which comes first.
    if (kb == kElementSet) {
        if (IsSimple(ka) && InSet(context, a, b)) return REL_SUBSET;
        return SetOverlaps(context, b, a) ? REL_OVERLAP : REL_DISJOINT;
    }
    switch (ka) {
        case kElementKeyword:
            return kb == kElementKeyword && a->keyword == b->keyword ? REL_EQUAL : REL_DISJOINT;
        case kElementName:
            return kb == kElementName && CompareStrings(a->string, b->string) == 0 ? REL_EQUAL
                                                                                   : REL_DISJOINT;
        case kElementAtom:
            if (kb == kElementAtom) {
                return CompareStrings(a->string, b->string) == 0 ? REL_EQUAL : REL_DISJOINT;
            }
            if (kb == kElementPrefix) return HasPrefix(a, b) ? REL_SUBSET : REL_DISJOINT;
            if (kb == kElementRange) return InRange(a, b) ? REL_SUBSET : REL_DISJOINT;
            return REL_DISJOINT;
        case kElementPlainList:
            if (kb == kElementPlainList) return CompareLists(context, InnerHead(a), InnerHead(b));
            return REL_DISJOINT;
        case kElementSet:
            if (IsSimple(kb) && InSet(context, b, a)) return REL_SUPERSET;
            if (IsSimple(kb) || IsStarForm(kb)) {
                return SetOverlaps(context, a, b) ? REL_OVERLAP : REL_DISJOINT;
            }
            return REL_DISJOINT;
        case kElementPrefix:
            if (kb == kElementAtom) return HasPrefix(b, a) ? REL_SUPERSET : REL_DISJOINT;
            if (kb == kElementPrefix) return ComparePrefixes(a, b);
            if (kb == kElementRange) return MergeRangeAndPrefix(context, a, b);
            return REL_DISJOINT;
        case kElementRange:
            if (kb == kElementAtom) return InRange(b, a) ? REL_SUPERSET : REL_DISJOINT;
            if (kb == kElementPrefix) return Swap(MergeRangeAndPrefix(context, b, a));
            if (kb == kElementRange) return MergeRanges(context, a, b);
            return REL_DISJOINT;
        default:
            return REL_DISJOINT;
    }
}

// A longer list is the narrower one: (ftp) against (ftp host) runs out of a first and gives
// REL_SUPERSET. s folds the positions together: a subset and a superset make an overlap, an
// overlap stays, and one disjoint pair decides the whole.
int CompareLists(SpkiContext* context, const SpkiNode* a, const SpkiNode* b) {
    int s = REL_EQUAL;
    // Ends when both lists run out together, and also at a shared tail, whose remaining elements
    // are the same nodes.
    while (a != b) {
        // If a was narrower at an earlier position but b has more elements, neither contains the
        // other, so the result is overlap.
        if (!a) return s == REL_EQUAL || s == REL_SUPERSET ? REL_SUPERSET : REL_OVERLAP;
        if (!b) return s == REL_EQUAL || s == REL_SUBSET ? REL_SUBSET : REL_OVERLAP;
        switch (CompareElements(context, a, b)) {
            case REL_EQUAL:
                break;
            case REL_SUBSET:
                s = s == REL_EQUAL ? REL_SUBSET : s == REL_SUPERSET ? REL_OVERLAP : s;
                break;
            case REL_SUPERSET:
                s = s == REL_EQUAL ? REL_SUPERSET : s == REL_SUBSET ? REL_OVERLAP : s;
                break;
            case REL_OVERLAP:
                s = REL_OVERLAP;
                break;
            default:
                return REL_DISJOINT;
        }
        a = a->next;
        b = b->next;
    }
    return s;
}

}  // namespace vesk2::engine
