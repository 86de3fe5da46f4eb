// SPDX-License-Identifier: Apache-2.0
// k-of-n subjects: a threshold credential is split into one slot tuple per
// subject; slot tuples travel through the reduction, and each set of K slots
// that reach one principal yields an ordinary tuple to it.
//
// Two rules keep this finite and well defined:
// - A slot tuple equal (TupleEqual) to one already recorded in its slot is
//   dropped, like a duplicate ordinary tuple, so a delegation cycle that
//   leads a slot back to a principal it reached before ends. The number of
//   combinations tried in one reduction is bounded as well (kMaxSlotWork):
//   beyond it the reduction ends with SPKI_ERR_THRESHOLD rather than running
//   for ever on a threshold with many agreeing subjects.
// - A k-of-n may stand among the subjects of a k-of-n. The inner one is
//   split like the outer one (its subject field is the k-of-n list itself);
//   each satisfied combination of the inner threshold fills its slot of the
//   outer one, with the tags and windows intersected.
#pragma once

#include "engine/graph.h"

namespace vesk2::engine {

inline constexpr std::uint32_t kMaxSlotWork = 1u << 20;

// Splits a tuple whose subject is a k-of-n; the subjects are read by the
// running search.
std::int32_t SplitThreshold(SpkiContext* context, SpkiTuple* tuple, SpkiNode* key);

// Records an arriving slot tuple. *duplicate when an equal one is already
// recorded in its slot; *enumerate when K slots now reach its subject.
std::int32_t SlotArrived(SpkiContext* context, SpkiTuple* tuple, bool* duplicate, bool* enumerate);

// Starts the search for the combinations the slot tuple just recorded
// completes.
std::int32_t PushEnumeration(SpkiContext* context, SpkiTuple* tuple);

// The accumulated tuple narrowed by another slot tuple (count 1), or null
// when the tag or the window becomes empty.
SpkiTuple* AccumulateSlot(SpkiContext* context, SpkiTuple* accumulated, SpkiTuple* other);

// One step of a split or enumeration frame.
std::int32_t ThresholdStep(SpkiContext* context, SpkiFrame* frame);

}  // namespace vesk2::engine
