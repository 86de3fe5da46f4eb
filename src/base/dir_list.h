// SPDX-License-Identifier: Apache-2.0
// DirList: the directory iterator of the stores and the folder walk, over the
// platform's directory search. A listing is opened on a folder joined with up
// to three pattern parts (the last component is matched, for example
// "*.acl"), yields the matching entry names or full paths in the order the
// system delivers them, skips "." and "..", and is closed by its user.
#pragma once

#include <cstdint>

namespace vesk2::base {

struct DirListState;
using DirList = DirListState*;

// Opens a listing into `handle`, which must be null. Returns 0;
// VESK2_ERR_INVALID_DATA when `handle` is a null pointer or the handle is not
// null; VESK2_ERR_INVALID_PARAM for a null folder; -1 when the joined pattern
// does not fit in 261 units; VESK2_ERR_FILE_OPEN when nothing matches or the
// folder cannot be searched; VESK2_ERR_MEM_ALLOC when memory runs out.
std::int32_t DirListOpen(DirList* handle, const char16_t* folder, const char16_t* part1,
                         const char16_t* part2 = nullptr, const char16_t* part3 = nullptr);

// DirListOpen of `folder` and one pattern part without the 261-unit limit:
// the folder walk of a verification, which must list every folder the
// system can open, whatever the length of its path (the stores keep their
// limit). The results are DirListOpen's but for -1.
std::int32_t DirListOpenAnyLength(DirList* handle, const char16_t* folder, const char16_t* pattern);

// The next entry other than "." and "..": its bare name, or with `fullPath`
// the folder of the pattern joined with the name. Null at the end (also when
// the full path cannot be made). The text belongs to the listing and stays
// valid until the next call on it or its closing.
const char16_t* DirListNext(DirList handle, bool fullPath);

// Whether the entry last returned by DirListNext is a folder (or a link to
// one), as the search reported it.
bool DirListIsDirectory(DirList handle);
// Whether the listing ended early because memory ran out (DirListNext gave
// null before the last entry).
bool DirListRanOutOfMemory(DirList handle);

// Closes the listing and sets the handle to null; a null handle is ignored.
void DirListClose(DirList* handle);

}  // namespace vesk2::base
