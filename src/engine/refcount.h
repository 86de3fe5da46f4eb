// SPDX-License-Identifier: Apache-2.0
// Reference counting of engine records and the node builders. A record
// whose count drops to zero releases what it references and goes onto its
// kind's free list.
#pragma once

#include "engine/records.h"

namespace vesk2::engine {

void Retain(SpkiString* string);
void Retain(SpkiNode* node);
void Retain(SpkiTuple* tuple);
void Retain(SpkiPrincipal* principal);
void Retain(SpkiThreshold* threshold);

void Release(SpkiContext* context, SpkiString* string);
// Releases a node and, as counts reach zero, its payload and its next
// element; it works through a chain of any length or depth without
// recursing.
void Release(SpkiContext* context, SpkiNode* node);
void Release(SpkiContext* context, SpkiTuple* tuple);
void Release(SpkiContext* context, SpkiPrincipal* principal);
void Release(SpkiContext* context, SpkiThreshold* threshold);
void ReleaseLink(SpkiContext* context, SpkiLink* link);
void ReleaseIndexEntry(SpkiContext* context, SpkiIndexEntry* entry);

// Stores `value` into `*field`: retains the new value, releases the old
// one. With no field it only releases the value.
template <class Record>
void Assign(SpkiContext* context, Record** field, Record* value) {
    if (!field) {
        if (value) Release(context, value);
        return;
    }
    if (value) Retain(value);
    Record* previous = *field;
    *field = value;
    if (previous) Release(context, previous);
}

// New string of count 1 over the given bytes, not owning them.
SpkiString* NewString(SpkiContext* context, const std::uint8_t* bytes, std::int32_t length);
// New string of count 1 owning a pool copy of the bytes (and of the hint).
SpkiString* CopyString(SpkiContext* context, const std::uint8_t* bytes, std::int32_t length,
                       const std::uint8_t* hint, std::int32_t hintLength);

// The builders return a node of count 1 without a next element, or null
// when memory runs out. A payload taken is retained.
SpkiNode* NewKeywordNode(SpkiContext* context, std::int32_t keyword);
SpkiNode* NewAtomNode(SpkiContext* context, SpkiString* string);
SpkiNode* NewListNode(SpkiContext* context, SpkiNode* head);
SpkiNode* NewNameHead(SpkiContext* context, SpkiString* string);
// Same kind and payload (shared), no next element, no source.
SpkiNode* CopyNode(SpkiContext* context, const SpkiNode* node);

// A fresh tuple of count 1 with every field of `tuple` (shared).
SpkiTuple* CopyTuple(SpkiContext* context, const SpkiTuple* tuple);

}  // namespace vesk2::engine
