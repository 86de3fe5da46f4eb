// SPDX-License-Identifier: Apache-2.0
// Making FileItem lists, the form in which exports hand lists of names to the
// caller. Items and their texts come from the library's allocator; a list
// handed out is released by the caller with FreeFileItemList.
#pragma once

#include <cstdint>

#include "base/file_item_lists.h"
#include "vesk2.h"

namespace vesk2::api {

constexpr std::uint32_t kFileItemSize = 48;

// A new item holding copies of the name. Given one form, the other is
// converted from it; given both, both are copied unchanged. Null when both
// are null or memory runs out.
FileItem* CreateFileItem(const char16_t* name, const char* nameUtf8, std::uint32_t isDirectory);

// A new item that takes over `name` (a block of the library's allocator) and
// makes its UTF-8 form. On failure (null) the name stays the caller's.
FileItem* CreateFileItemTakingName(char16_t* name, std::uint32_t isDirectory);

// Owns a list while it is built; frees it unless released to a caller.
class FileItemList {
  public:
    FileItemList() = default;
    ~FileItemList() { base::FreeFileItems(head_); }
    FileItemList(const FileItemList&) = delete;
    FileItemList& operator=(const FileItemList&) = delete;

    // Links an item (not null) at the end or at the head of the list.
    void Append(FileItem* item);
    void Prepend(FileItem* item);
    // Make and link an item: false when memory runs out (list unchanged).
    bool Append(const char16_t* name, const char* nameUtf8, std::uint32_t isDirectory);
    bool Prepend(const char16_t* name, const char* nameUtf8, std::uint32_t isDirectory);

    FileItem* head() const { return head_; }
    // Hands the list over; this holder is empty afterwards.
    FileItem* Release();

  private:
    FileItem* head_ = nullptr;
    FileItem* tail_ = nullptr;
};

}  // namespace vesk2::api
