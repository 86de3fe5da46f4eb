// SPDX-License-Identifier: Apache-2.0
// Bounded path routines under the 260-unit limit of store paths. Paths are
// read with the system's separators (platform/path_separator.h: '/' and '\'
// on Windows, only '/' on Linux, where '\' belongs to a name); a separator
// written is the system's ('/' on Linux, '\' on Windows).
#pragma once

#include <cstddef>

#include "platform/path_separator.h"

namespace vesk2::base {

// Units of a store path, terminator included.
constexpr std::size_t kMaxPath = 260;

// The runtime's invalid-argument number (EINVAL), the failure of the bounded
// copies and of the directory setters.
constexpr unsigned kInvalidArgument = 22;

inline bool IsSeparator(char16_t c) {
    return vesk2::platform::IsPathSeparator(c);
}

// Joins the non-null parts with one separator before every part but the first
// written; an empty part still gets its separator. With a null target,
// returns a new block of exactly the needed size (null when memory runs out);
// otherwise writes into the target and returns it, or writes nothing and
// returns null when the joined text and its terminator exceed the capacity.
char16_t* PathJoin(char16_t* target, std::size_t capacity, const char16_t* a,
                   const char16_t* b = nullptr, const char16_t* c = nullptr,
                   const char16_t* d = nullptr);

// Bounded copy: 0, or kInvalidArgument for a null or zero-sized target, a null
// source or a source that does not fit (the target is then emptied when it can
// be).
unsigned CopyWide(char16_t* target, std::size_t capacity, const char16_t* source);

// Bounded append within kMaxPath units, whatever the capacity says: 0, or
// kInvalidArgument for a target without a terminator in its first kMaxPath
// units, a null source or a result that does not fit (the whole target is then
// emptied).
unsigned AppendWide(char16_t* target, std::size_t capacity, const char16_t* source);

// The text after the last separator, the whole path when it has none; null
// for a null or empty path and for a path that ends in a separator.
const char16_t* FileNamePart(const char16_t* path);

// The dot that starts the extension of the last path component, or null: a
// dot at the start of the path or right after a separator is not one, and
// paths shorter than two units have none.
const char16_t* FindExtension(const char16_t* path);

}  // namespace vesk2::base
