// SPDX-License-Identifier: Apache-2.0
// The tag algebra: five-valued comparison and intersection of tags and
// their elements. Nothing here fails: malformed or incomparable parts simply
// do not match.
#pragma once

#include "engine/records.h"

namespace vesk2::engine {

enum SpkiRelation : int {
    REL_EQUAL = 0,
    REL_SUBSET = 1,    // the first is contained in the second
    REL_SUPERSET = 2,  // the second is contained in the first
    REL_DISJOINT = 3,  // nothing in common, or not comparable
    REL_OVERLAP = 4,   // something in common; the intersection must be computed
};

enum SpkiElementKind : int {
    kElementNone,
    kElementKeyword,
    kElementName,
    kElementAtom,
    kElementPlainList,
    kElementAll,     // (*)
    kElementSet,     // (* set m1 m2 ...)
    kElementPrefix,  // (* prefix X)
    kElementRange,   // (* range T b1 b2 ...)
};

// The kind of an element, looking through list nodes to the inner head.
SpkiElementKind KindOf(const SpkiNode* element);
// The head of the innermost list a list node holds (null for other kinds).
const SpkiNode* InnerHead(const SpkiNode* element);
// The keyword of an element (-1 for a name head, a non-keyword atom or null).
std::int32_t KeywordOf(const SpkiNode* element);

int CompareElements(SpkiContext* context, const SpkiNode* a, const SpkiNode* b);
// Compares two lists given by their first elements; a longer list that
// extends a shorter one is narrower.
int CompareLists(SpkiContext* context, const SpkiNode* a, const SpkiNode* b);

bool InSet(SpkiContext* context, const SpkiNode* element, const SpkiNode* set);
// True when some member of the set has something in common with x (a member
// wider than x included), so that the two must be intersected.
bool SetOverlaps(SpkiContext* context, const SpkiNode* set, const SpkiNode* x);
bool HasPrefix(const SpkiNode* atom, const SpkiNode* prefix);
bool InRange(const SpkiNode* atom, const SpkiNode* range);
bool BoundHolds(const SpkiString* value, const SpkiNode* bound, std::int32_t type);

// The strictest bounds of one or two prefix or range operands.
struct BoundsState {
    SpkiString* lower;
    std::int32_t lowerOp;
    int lowerSource;
    SpkiString* upper;
    std::int32_t upperOp;
    int upperSource;  // 3 marks the whole state invalid
    std::int32_t type;
};

inline constexpr int kBoundsInvalid = 3;

void InitBounds(BoundsState* state);
// Drops the references the state holds.
void ClearBounds(SpkiContext* context, BoundsState* state);
void AddRange(SpkiContext* context, BoundsState* state, const SpkiNode* range, int source);
void AddPrefix(SpkiContext* context, BoundsState* state, const SpkiNode* prefix);
void AddBound(SpkiContext* context, BoundsState* state, SpkiString* value, std::int32_t op,
              std::int32_t type, int source);
// 0 no bounds, 1 or 2 every effective bound from that operand, 3 empty or
// invalid, 4 bounds from both.
int EvaluateBounds(const BoundsState* state);
// The range the state describes, as a new list node, or null when empty.
SpkiNode* BuildRange(SpkiContext* context, const BoundsState* state);

// Intersections return new references (count 1) or null when empty; they
// share substructure with their inputs.
SpkiNode* IntersectLists(SpkiContext* context, SpkiNode* a, SpkiNode* b);
SpkiNode* IntersectElements(SpkiContext* context, SpkiNode* a, SpkiNode* b);
SpkiNode* IntersectSet(SpkiContext* context, SpkiNode* set, SpkiNode* x);

}  // namespace vesk2::engine
