// SPDX-License-Identifier: Apache-2.0
#include "base/dir_list.h"

#include <memory>
#include <new>
#include <utility>

#include "base/path_routines.h"
#include "base/text_routines.h"
#include "platform/directory_search.h"
#include "platform/memory.h"
#include "vesk2.h"

namespace vesk2::base {

struct DirListState {
    WideText currentPath;
    WideText folderPrefix;  // the pattern without its last component
    WideText searchPattern;
    vesk2::platform::DirectorySearch* search = nullptr;
    vesk2::platform::FindData entry{};
    // A search or a path could not be made for memory: the listing ended
    // early.
    bool outOfMemory = false;
};

namespace {

// Opens a listing of the joined text `pattern` (taken over; null when it
// could not be made).
std::int32_t OpenPattern(DirList* handle, char16_t* pattern) {
    WideText joined(pattern);
    if (!joined) return VESK2_ERR_MEM_ALLOC;
    std::unique_ptr<DirListState> state(new (std::nothrow) DirListState);
    if (!state) return VESK2_ERR_MEM_ALLOC;
    // Only the last component is matched by the search, so full paths join
    // the names to what lies before it: for the folder F and the part *.acl
    // the prefix is F.
    std::size_t split = 0;
    for (std::size_t i = 0; pattern[i]; ++i) {
        if (IsSeparator(pattern[i])) split = i;
    }
    const char16_t kept = pattern[split];
    pattern[split] = u'\0';
    state->folderPrefix.reset(DuplicateText(pattern));
    pattern[split] = kept;
    state->searchPattern = std::move(joined);
    if (!state->folderPrefix) return VESK2_ERR_MEM_ALLOC;
    bool outOfMemory = false;
    vesk2::platform::DirectorySearch* probe =
        vesk2::platform::FindFirst(state->searchPattern.get(), &state->entry, &outOfMemory);
    if (!probe) return outOfMemory ? VESK2_ERR_MEM_ALLOC : VESK2_ERR_FILE_OPEN;
    vesk2::platform::FindClose(probe);  // the first DirListNext starts afresh
    *handle = state.release();
    return 0;
}

}  // namespace

std::int32_t DirListOpen(DirList* handle, const char16_t* folder, const char16_t* part1,
                         const char16_t* part2, const char16_t* part3) {
    if (!handle || *handle) return VESK2_ERR_INVALID_DATA;
    if (!folder) return VESK2_ERR_INVALID_PARAM;
    char16_t joined[kMaxPath + 1];
    if (!PathJoin(joined, kMaxPath + 1, folder, part1, part2, part3)) return -1;
    return OpenPattern(handle, DuplicateText(joined));
}

std::int32_t DirListOpenAnyLength(DirList* handle, const char16_t* folder,
                                  const char16_t* pattern) {
    if (!handle || *handle) return VESK2_ERR_INVALID_DATA;
    if (!folder) return VESK2_ERR_INVALID_PARAM;
    return OpenPattern(handle, PathJoin(nullptr, 0, folder, pattern));
}

const char16_t* DirListNext(DirList handle, bool fullPath) {
    if (!handle) return nullptr;
    for (;;) {
        if (!handle->search) {
            handle->search = vesk2::platform::FindFirst(handle->searchPattern.get(), &handle->entry,
                                                        &handle->outOfMemory);
            if (!handle->search) return nullptr;
        } else if (!vesk2::platform::FindNext(handle->search, &handle->entry)) {
            return nullptr;
        }
        const char16_t* name = handle->entry.name;
        if (name[0] == u'.' && (name[1] == u'\0' || (name[1] == u'.' && name[2] == u'\0'))) {
            continue;
        }
        if (!fullPath) return name;
        handle->currentPath.reset();
        const char16_t* prefix = handle->folderPrefix.get();
        // A pattern without a folder part lists the working folder: the
        // name alone is the path there.
        handle->currentPath.reset(prefix[0] || IsSeparator(handle->searchPattern[0])
                                      ? PathJoin(nullptr, 0, prefix, name)
                                      : DuplicateText(name));
        if (!handle->currentPath) handle->outOfMemory = true;
        return handle->currentPath.get();
    }
}

bool DirListRanOutOfMemory(DirList handle) {
    return handle && handle->outOfMemory;
}

bool DirListIsDirectory(DirList handle) {
    return handle && handle->entry.isDirectory;
}

void DirListClose(DirList* handle) {
    if (!handle || !*handle) return;
    vesk2::platform::FindClose((*handle)->search);
    delete *handle;
    *handle = nullptr;
}

}  // namespace vesk2::base
