// SPDX-License-Identifier: Apache-2.0
#include "base/file_item_lists.h"

#include "platform/memory.h"

namespace vesk2::base {

// Walks a linked list of file items once, giving each item's texts and then the item itself back
// to the library's allocator, and counts the items as it goes. A null start skips the loop and
// returns 0. The list must end in null and no item may be used afterwards, since the caller's
// pointer is left dangling.
std::uint32_t FreeFileItems(FileItem* first) {
    std::uint32_t count = 0;
    while (first) {
        // The link is read before the item is freed, because it lies in the memory being released.
        FileItem* next = first->next;
        vesk2::platform::MemFree(first->name);
        vesk2::platform::MemFree(first->reservedWide);
        // The narrow and wide fields of an item may hold the same pointer, and freeing both would
        // then release one block twice. The casts to void* allow pointers of different character
        // types to be compared.
        if (static_cast<void*>(first->nameUtf8) != static_cast<void*>(first->name)) {
            vesk2::platform::MemFree(first->nameUtf8);
        }
        // The reserved pair follows the same rule. Only the two fields of a pair are compared, so
        // a block shared between name and reservedWide would be freed twice.
        if (static_cast<void*>(first->reservedNarrow) != static_cast<void*>(first->reservedWide)) {
            vesk2::platform::MemFree(first->reservedNarrow);
        }
        vesk2::platform::MemFree(first);
        first = next;
        ++count;
    }
    return count;
}

}  // namespace vesk2::base
