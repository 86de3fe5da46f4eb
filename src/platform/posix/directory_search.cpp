// SPDX-License-Identifier: Apache-2.0
#include "platform/directory_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <new>
#include <string>

#include "platform/path_separator.h"
#include "platform/text.h"

namespace vesk2::platform {
namespace {

// The folder part of a search path in the system's form (the bytes of the
// conversion of names); false when it has none, and then `*outOfMemory`
// when memory ran out.
bool NativeFolder(const char16_t* path, std::size_t length, std::string* folder,
                  bool* outOfMemory) {
    try {
        // No folder part: the working folder.
        if (length == 0) {
            *folder = ".";
        } else if (!Utf16ToNative(std::u16string_view(path, length), folder)) {
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        *outOfMemory = true;
        return false;
    }
}

}  // namespace

class DirectorySearch {
  public:
    DIR* dir = nullptr;
    int fd = -1;
    int dots = 0;  // "." and ".." delivered so far
    char16_t pattern[260] = {};
};

namespace {

bool NextMatch(DirectorySearch* search, FindData* data) {
    while (search->dots < 2) {
        const char16_t* dot = search->dots++ == 0 ? u"." : u"..";
        if (MatchesPattern(dot, search->pattern)) {
            std::memcpy(data->name, dot, (std::char_traits<char16_t>::length(dot) + 1) * 2);
            data->isDirectory = true;
            return true;
        }
    }
    while (dirent* entry = readdir(search->dir)) {
        const char* raw = entry->d_name;
        if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0) continue;
        std::size_t bytes = std::strlen(raw);
        // No byte gives more than one unit, so a name the system holds
        // (at most NAME_MAX bytes) fits.
        std::size_t units = NativeToUtf16(raw, bytes, nullptr, 0);
        if (units >= sizeof data->name / sizeof data->name[0]) continue;
        NativeToUtf16(raw, bytes, data->name, units);
        data->name[units] = u'\0';
        if (!MatchesPattern(data->name, search->pattern)) continue;
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat status;
            folder = fstatat(search->fd, raw, &status, 0) == 0 && S_ISDIR(status.st_mode);
        }
        data->isDirectory = folder;
        return true;
    }
    return false;
}

}  // namespace

DirectorySearch* FindFirst(const char16_t* path, FindData* data, bool* outOfMemory) {
    bool ignored = false;
    if (!outOfMemory) outOfMemory = &ignored;
    *outOfMemory = false;
    if (!path || !data) return nullptr;
    std::size_t length = WideLength(path);
    std::size_t split = length;
    while (split > 0 && !IsPathSeparator(path[split - 1])) --split;
    std::size_t patternLength = length - split;
    if (patternLength == 0 || patternLength >= 260) return nullptr;

    // A path of one separator and a pattern searches the root folder.
    std::size_t folderLength = split == 1 ? 1 : (split == 0 ? 0 : split - 1);
    std::string folder;
    if (!NativeFolder(path, folderLength, &folder, outOfMemory)) return nullptr;
    auto* search = new (std::nothrow) DirectorySearch;
    if (!search) {
        *outOfMemory = true;
        return nullptr;
    }
    std::memcpy(search->pattern, path + split, patternLength * sizeof(char16_t));
    search->dir = opendir(folder.c_str());
    if (!search->dir) {
        delete search;
        return nullptr;
    }
    search->fd = dirfd(search->dir);
    if (!NextMatch(search, data)) {
        FindClose(search);
        return nullptr;
    }
    return search;
}

bool FindNext(DirectorySearch* search, FindData* data) {
    return search && data && NextMatch(search, data);
}

void FindClose(DirectorySearch* search) {
    if (!search) return;
    if (search->dir) closedir(search->dir);
    delete search;
}

}  // namespace vesk2::platform
