// SPDX-License-Identifier: Apache-2.0
// The engine's block pool and its per-kind free lists.
#pragma once

#include <cstddef>
#include <cstring>

#include "engine/records.h"

namespace vesk2::engine {

// Zeroes the context and gives its pool one block: 0, or SPKI_ERR_NO_POOL
// when the block cannot be obtained. A null allocator means the library allocator.
std::int32_t CreateContext(SpkiContext* context, const SpkiAllocator* allocator = nullptr);

// Returns every block of the pool and zeroes the context.
void DestroyContext(SpkiContext* context);

// Space from the pool, 8-byte aligned, not zeroed; null when the allocator
// fails. Requests are served from 4096-byte blocks (4072 bytes usable);
// larger ones get a block of their own. Nothing is returned before
// DestroyContext.
void* PoolAllocate(SpkiPool* pool, std::size_t size);

// Space that the pool keeps until DestroyContext (the pool's free operation).
inline void PoolFree(SpkiPool*, void*) {}

// A zeroed record of a fixed kind: from the kind's free list, else the pool.
void* NewRecord(SpkiContext* context, SpkiKindIndex kind, std::size_t size);
// Zeroes a record and keeps it for the next NewRecord of its kind.
void RecycleRecord(SpkiContext* context, SpkiKindIndex kind, void* record, std::size_t size);

template <class Record, SpkiKindIndex Kind>
Record* New(SpkiContext* context) {
    return static_cast<Record*>(NewRecord(context, Kind, sizeof(Record)));
}

}  // namespace vesk2::engine
