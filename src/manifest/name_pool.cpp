// SPDX-License-Identifier: Apache-2.0
#include "manifest/name_pool.h"

#include "platform/memory.h"
#include "platform/text.h"

namespace vesk2::manifest {
namespace {

// Units of a block: 64 KiB, large enough that the per-block cost vanishes
// and small enough that a small tree wastes little.
constexpr std::size_t kBlockUnits = 32768 - 16;

}  // namespace

NamePool::~NamePool() {
    while (blocks_) {
        Block* next = blocks_->next;
        vesk2::platform::MemFree(blocks_);
        blocks_ = next;
    }
}

char16_t* NamePool::Reserve(std::size_t units) {
    if (!blocks_ || blocks_->units - used_ < units) {
        const std::size_t size = units > kBlockUnits ? units : kBlockUnits;
        auto* block =
            static_cast<Block*>(vesk2::platform::MemAlloc(sizeof(Block) + size * sizeof(char16_t)));
        if (!block) return nullptr;
        block->next = blocks_;
        block->units = size;
        blocks_ = block;
        used_ = 0;
    }
    return blocks_->Units() + used_;
}

const char16_t* NamePool::AddUtf8(const std::uint8_t* bytes, std::size_t length) {
    // No UTF-8 byte yields more than one unit: room for `length` units and
    // the terminator holds the name; what it does not use stays free.
    char16_t* out = Reserve(length + 1);
    if (!out) return nullptr;
    std::size_t units =
        vesk2::platform::Utf8ToUtf16(reinterpret_cast<const char*>(bytes), length, out, length);
    out[units] = u'\0';
    used_ += units + 1;
    return out;
}

}  // namespace vesk2::manifest
