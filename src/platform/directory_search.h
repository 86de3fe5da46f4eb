// SPDX-License-Identifier: Apache-2.0
// The platform's directory search: the entries of one folder whose names
// match a pattern, in the order the system delivers them. The pattern is the
// last component of the searched path; "*" matches any run of units and "?"
// exactly one, without regard to ASCII case, as file names are matched on
// the system the library was designed for. The entries "." and ".." are
// delivered first, when they match, as that system's search does; so "*"
// finds even an empty folder.
#pragma once

namespace vesk2::platform {

struct FindData {
    char16_t name[260];  // the entry's name, UTF-16, terminated
    bool isDirectory;    // a folder, or a link to one
};

class DirectorySearch;

// Starts a search on `path` (folder, separator, pattern; a path without a
// separator searches the working folder) and fills `data` with the first
// match. Null when the folder cannot be read, nothing matches or memory
// runs out; `outOfMemory` (may be null) is then set when memory ran out.
DirectorySearch* FindFirst(const char16_t* path, FindData* data, bool* outOfMemory = nullptr);
// The next match; false at the end.
bool FindNext(DirectorySearch* search, FindData* data);
// Ends a search (null accepted).
void FindClose(DirectorySearch* search);

// The name matching of the search.
bool MatchesPattern(const char16_t* name, const char16_t* pattern);

}  // namespace vesk2::platform
