// SPDX-License-Identifier: Apache-2.0
// The names of a body tree, one after another in large blocks: a name costs
// its UTF-16 units and a terminator, and no block of its own. The pool
// belongs to the root of a tree and lives as long as it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk2::manifest {

class NamePool {
  public:
    NamePool() = default;
    ~NamePool();
    NamePool(const NamePool&) = delete;
    NamePool& operator=(const NamePool&) = delete;

    // A NUL-terminated UTF-16 copy of `length` UTF-8 bytes (decoded as the
    // library's UTF-8 texts are). Null when memory runs out.
    const char16_t* AddUtf8(const std::uint8_t* bytes, std::size_t length);

  private:
    struct Block {
        Block* next;
        std::size_t units;
        char16_t* Units() { return reinterpret_cast<char16_t*>(this + 1); }
    };
    // Room for `units` more units at the end of the current block (a new
    // block when it lacks them); null when memory runs out.
    char16_t* Reserve(std::size_t units);

    Block* blocks_ = nullptr;
    std::size_t used_ = 0;
};

}  // namespace vesk2::manifest
