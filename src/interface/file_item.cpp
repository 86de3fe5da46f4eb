// SPDX-License-Identifier: Apache-2.0
#include "interface/file_item.h"

#include "base/file_item_lists.h"
#include "base/text_routines.h"
#include "platform/memory.h"

namespace vesk2::api {
using base::DuplicateText;
using base::NarrowText;
using base::Utf8ToWide;
using base::WideText;
using base::WideToUtf8;

namespace {

// Stores the two name pointers without copying them. On null nothing has been taken over, and the
// caller still has to free both.
FileItem* NewItem(char16_t* name, char* nameUtf8, std::uint32_t isDirectory) {
    auto* item = static_cast<FileItem*>(vesk2::platform::MemAlloc(sizeof(FileItem)));
    if (!item) return nullptr;
    *item = FileItem{};
    item->name = name;
    item->nameUtf8 = nameUtf8;
    item->size = kFileItemSize;
    item->isDirectory = isDirectory;
    return item;
}

}  // namespace

// Callers see this size in each item, so a change of layout has to stop the build.
static_assert(sizeof(FileItem) == kFileItemSize);

FileItem* CreateFileItem(const char16_t* name, const char* nameUtf8, std::uint32_t isDirectory) {
    if (!name && !nameUtf8) return nullptr;
    // At least one form is present here, so a conversion runs only when its source is not null.
    WideText wide(name ? DuplicateText(name) : Utf8ToWide(nameUtf8));
    NarrowText narrow(nameUtf8 ? DuplicateText(nameUtf8) : WideToUtf8(name));
    if (!wide || !narrow) return nullptr;
    // The holders keep ownership during this call, so a failure frees both texts; they let go only
    // once the item exists.
    FileItem* item = NewItem(wide.get(), narrow.get(), isDirectory);
    if (!item) return nullptr;
    wide.release();
    narrow.release();
    return item;
}

FileItem* CreateFileItemTakingName(char16_t* name, std::uint32_t isDirectory) {
    if (!name) return nullptr;
    NarrowText narrow(WideToUtf8(name));
    if (!narrow) return nullptr;
    FileItem* item = NewItem(name, narrow.get(), isDirectory);
    // On failure the UTF-8 text is freed by its holder, while the name is left to the caller.
    if (item) narrow.release();
    return item;
}

void FileItemList::Append(FileItem* item) {
    // Cuts any link the item had, as it becomes the new end.
    item->next = nullptr;
    if (tail_) {
        tail_->next = item;
    } else {
        head_ = item;
    }
    tail_ = item;
}

void FileItemList::Prepend(FileItem* item) {
    item->next = head_;
    head_ = item;
    // The first item is also the last. Without this the next Append would find no tail and
    // overwrite the head.
    if (!tail_) tail_ = item;
}

bool FileItemList::Append(const char16_t* name, const char* nameUtf8, std::uint32_t isDirectory) {
    FileItem* item = CreateFileItem(name, nameUtf8, isDirectory);
    if (!item) return false;
    Append(item);
    return true;
}

bool FileItemList::Prepend(const char16_t* name, const char* nameUtf8, std::uint32_t isDirectory) {
    FileItem* item = CreateFileItem(name, nameUtf8, isDirectory);
    if (!item) return false;
    Prepend(item);
    return true;
}

FileItem* FileItemList::Release() {
    FileItem* head = head_;
    // Clearing the head keeps the destructor from freeing the list handed over; clearing the tail
    // keeps a later Append from writing into it.
    head_ = tail_ = nullptr;
    return head;
}

}  // namespace vesk2::api

uint32_t FreeFileItemList(FileItem* first) {
    return vesk2::base::FreeFileItems(first);
}
