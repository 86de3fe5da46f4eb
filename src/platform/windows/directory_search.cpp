// SPDX-License-Identifier: Apache-2.0
// The directory search on FindFirstFileW / FindNextFileW. The system's own
// pattern matching chooses the candidates; each is then checked once more
// with MatchesPattern, because the system also matches a pattern against
// the short (8.3) names and reads "*.*" as "*", so that both builds list the
// same entries for the same pattern.
#include "platform/directory_search.h"

#include <windows.h>

#include <cstring>
#include <new>
#include <string>

#include "platform/text.h"
#include "platform/windows/wide.h"

namespace vesk2::platform {
namespace {

bool IsSeparator(char16_t c) {
    return c == u'/' || c == u'\\';
}

}  // namespace

class DirectorySearch {
  public:
    HANDLE handle = INVALID_HANDLE_VALUE;
    char16_t pattern[260] = {};
};

namespace {

// Takes the system's entry when its name matches; false to go on.
bool Accept(const DirectorySearch* search, const WIN32_FIND_DATAW& found, FindData* data) {
    std::size_t units = std::char_traits<wchar_t>::length(found.cFileName);
    if (units >= sizeof data->name / sizeof data->name[0]) return false;
    std::memcpy(data->name, found.cFileName, (units + 1) * sizeof(char16_t));
    if (!MatchesPattern(data->name, search->pattern)) return false;
    data->isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return true;
}

bool NextMatch(DirectorySearch* search, FindData* data) {
    WIN32_FIND_DATAW found;
    while (FindNextFileW(search->handle, &found)) {
        if (Accept(search, found, data)) return true;
    }
    return false;
}

}  // namespace

DirectorySearch* FindFirst(const char16_t* path, FindData* data, bool* outOfMemory) {
    bool ignored = false;
    if (!outOfMemory) outOfMemory = &ignored;
    *outOfMemory = false;
    if (!path || !data) return nullptr;
    win::KeepLastError keep;
    std::size_t length = WideLength(path);
    std::size_t split = length;
    while (split > 0 && !IsSeparator(path[split - 1])) --split;
    std::size_t patternLength = length - split;
    if (patternLength == 0 || patternLength >= 260) return nullptr;

    auto* search = new (std::nothrow) DirectorySearch;
    if (!search) {
        *outOfMemory = true;
        return nullptr;
    }
    std::memcpy(search->pattern, path + split, patternLength * sizeof(char16_t));
    WIN32_FIND_DATAW found;
    try {
        search->handle =
            FindFirstFileExW(win::FilePath(std::u16string_view(path, length)).c_str(),
                             FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    } catch (...) {
        // The system form of the path could not be made.
        *outOfMemory = true;
        search->handle = INVALID_HANDLE_VALUE;
    }
    if (search->handle == INVALID_HANDLE_VALUE) {
        delete search;
        return nullptr;
    }
    if (!Accept(search, found, data) && !NextMatch(search, data)) {
        FindClose(search);
        return nullptr;
    }
    return search;
}

bool FindNext(DirectorySearch* search, FindData* data) {
    win::KeepLastError keep;
    return search && data && NextMatch(search, data);
}

void FindClose(DirectorySearch* search) {
    if (!search) return;
    win::KeepLastError keep;
    if (search->handle != INVALID_HANDLE_VALUE) ::FindClose(search->handle);
    delete search;
}

}  // namespace vesk2::platform
