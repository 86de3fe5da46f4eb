// SPDX-License-Identifier: Apache-2.0
#include "engine/pool.h"

#include "engine/digest.h"
#include "engine/errors.h"
#include "platform/memory.h"

namespace vesk2::engine {
namespace {

// Supplies the memory of one context. PoolAllocate cuts space from the current block by moving an
// offset forward and chains a new block when the rest is too small. Records of a fixed kind are
// reused through free lists, but their memory stays in the pool. The blocks go back to the
// allocator together in DestroyContext, so pointers into the pool end with the context.
void* LibraryAllocate(std::size_t size, void*) {
    return vesk2::platform::MemAlloc(size);
}
void LibraryRelease(void* block, void*) {
    vesk2::platform::MemFree(block);
}

constexpr SpkiAllocator kLibraryAllocator{LibraryAllocate, LibraryRelease, nullptr};

// A block with room for `usable` bytes after its header.
SpkiBlock* ObtainBlock(SpkiPool* pool, std::size_t usable) {
    // Header and payload are one allocation, so a single release frees both.
    void* memory = pool->allocator.allocate(usable + kBlockHeader, pool->allocator.user);
    if (!memory) {
        pool->exhausted = true;
        return nullptr;
    }
    auto* block = static_cast<SpkiBlock*>(memory);
    block->next = nullptr;
    block->start = static_cast<std::uint8_t*>(memory) + kBlockHeader;
    block->usable = usable;
    return block;
}

}  // namespace

// ObtainBlock places the payload kBlockHeader bytes in; a larger struct would overlap it.
static_assert(sizeof(SpkiBlock) == kBlockHeader);

// Must not be given a live context, since zeroing it would lose its blocks. The allocator struct
// is copied, but what its user pointer refers to has to outlive the context.
std::int32_t CreateContext(SpkiContext* context, const SpkiAllocator* allocator) {
    if (!context) return SPKI_ERR_NULL_PARAM;
    std::memset(context, 0, sizeof(*context));
    context->pool.allocator = allocator ? *allocator : kLibraryAllocator;
    SpkiBlock* block = ObtainBlock(&context->pool, kBlockUsable);
    if (!block) return SPKI_ERR_NO_POOL;
    context->pool.first = block;
    context->pool.current = block;
    context->pool.used = 0;
    return 0;
}

void DestroyContext(SpkiContext* context) {
    if (!context) return;
    CloseContextHashes(context);
    SpkiAllocator allocator = context->pool.allocator;
    SpkiBlock* block = context->pool.first;
    while (block) {
        // Read before the release, because the link lies inside the block being freed.
        SpkiBlock* next = block->next;
        allocator.release(block, allocator.user);
        block = next;
    }
    std::memset(context, 0, sizeof(*context));
}

void* PoolAllocate(SpkiPool* pool, std::size_t size) {
    if (!pool || !pool->current) return nullptr;
    // Keeps the rounding below and the added header size from wrapping round.
    if (size > (SIZE_MAX >> 1)) return nullptr;
    // Rounds up to a multiple of 8: 13 + 7 = 20, and clearing the low three bits leaves 16.
    size = (size + 7) & ~static_cast<std::size_t>(7);
    SpkiBlock* current = pool->current;
    if (pool->used + size < current->usable) {
        void* space = current->start + pool->used;
        pool->used += size;
        return space;
    }
    if (size > kBlockUsable) {
        // A block of its own, at the front of the chain; the current block
        // stays current, so its free rest is not lost.
        SpkiBlock* block = ObtainBlock(pool, size);
        if (!block) return nullptr;
        block->next = pool->first;
        pool->first = block;
        return block->start;
    }
    // Blocks are only ever added, so the current block is the last one.
    SpkiBlock* block = ObtainBlock(pool, kBlockUsable);
    if (!block) return nullptr;
    current->next = block;
    pool->current = block;
    // This request takes the front of the new block, so the offset starts behind it.
    pool->used = size;
    return block->start;
}

void* NewRecord(SpkiContext* context, SpkiKindIndex kind, std::size_t size) {
    SpkiFreeList& list = context->freeLists[kind];
    void* record = list.head;
    if (record) {
        // A free record keeps the link to the next one in its own first bytes, so a record must be
        // at least as large as a pointer.
        std::memcpy(&list.head, record, sizeof(void*));
    } else {
        record = PoolAllocate(&context->pool, size);
        if (!record) return nullptr;
    }
    std::memset(record, 0, size);
    return record;
}

// The caller must have given up the references the record holds, since they are simply
// overwritten. Recycling a record twice would link it to itself, and NewRecord would hand it out
// again while in use.
void RecycleRecord(SpkiContext* context, SpkiKindIndex kind, void* record, std::size_t size) {
    std::memset(record, 0, size);
    SpkiFreeList& list = context->freeLists[kind];
    // Written after the zeroing, which would otherwise wipe the link.
    std::memcpy(record, &list.head, sizeof(void*));
    list.head = record;
}

}  // namespace vesk2::engine
