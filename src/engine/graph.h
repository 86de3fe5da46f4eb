// SPDX-License-Identifier: Apache-2.0
// The reduction graph: routing, inserting and combining 5-tuples.
//
// The search is depth first, as if every combination were inserted and
// combined further before the next candidate is tried, but it keeps its
// pending steps in frames on the context instead of on the call stack, so
// chains and cycles of any length cost no stack.
#pragma once

#include "engine/records.h"

namespace vesk2::engine {

// Routes a tuple into the graph and runs the search it starts to its end.
// The caller keeps its reference to the tuple.
std::int32_t RunTuple(SpkiContext* context, SpkiTuple* tuple, SpkiNode* key);

// Routes a tuple: threshold split, name use, name definition or insertion.
// Work it starts is left as frames for the running search.
std::int32_t AddTuple(SpkiContext* context, SpkiTuple* tuple, SpkiNode* key, bool derived);

// Indexes and combines a tuple whose subject is a principal.
std::int32_t InsertTuple(SpkiContext* context, SpkiTuple* tuple);

// Adds the delegation of `earlier` to `later` (earlier's subject is later's
// issuer) when its tag and window are not empty.
std::int32_t Combine(SpkiContext* context, SpkiTuple* earlier, SpkiTuple* later);

bool TupleEqual(const SpkiTuple* a, const SpkiTuple* b);
// Structural equality of two node chains.
bool ChainEqual(const SpkiNode* a, const SpkiNode* b);

// A new, empty tuple of count 1.
SpkiTuple* NewTuple(SpkiContext* context);

// Puts a link to the tuple at the front of a list; false without memory.
bool PushLink(SpkiContext* context, SpkiLink** list, SpkiTuple* tuple, const std::uint8_t* key);

// Frames of the search, made by the name and threshold steps.
enum SpkiFrameKind : int {
    kFrameBackward,
    kFrameForward,
    kFrameIndexSlot,
    kFrameNameUse,
    kFrameNameDefinition,
    kFrameSplit,
    kFrameEnumerate,
};

struct SpkiFrame {
    SpkiFrame* below;
    int kind;
    bool started;
    SpkiTuple* tuple;  // counted
    SpkiLink* link;    // position in the list being walked
    std::uint8_t key[32];
    // Threshold split: the next subject element, its position, the key.
    const SpkiNode* element;
    SpkiNode* keyNode;
    std::int32_t position;
    // Threshold combinations.
    SpkiSlotCell* cell;
    SpkiSlotCell* cellCursor;
    std::int32_t newSlot;
    std::int32_t depth;
    std::int32_t remaining;
};

// A new frame of the given kind on top of the search (the tuple retained).
SpkiFrame* PushFrame(SpkiContext* context, int kind, SpkiTuple* tuple);
// Drops the frame on top of the search.
void PopFrame(SpkiContext* context);
// Drops every pending frame.
void ClearFrames(SpkiContext* context);

}  // namespace vesk2::engine
