// SPDX-License-Identifier: Apache-2.0
// Store paths: the folder of a store kind at a location (CalcDir) and the
// file of a named object in it (CalcPath). Both return a new UTF-16 text of
// the library's allocator (vesk2::platform::MemFree releases it).
#pragma once

#include <cstdint>

#include "platform/result.h"
#include "sexp/store_location.h"

namespace vesk2::stores {

// The modes of the folders and files the stores make, applied exactly
// whatever the umask: the machine-wide global store 0755 and 0644 (only
// root changes it, every user reads it), the user's own home store 0700
// and 0600, a file at a path the caller named (Explicit) 0644.
std::uint32_t StoreFolderMode(std::uint32_t location);
std::uint32_t StoreFileMode(std::uint32_t location);

// Home: home directory/folder. Global with a non-empty folder: global
// directory/folder (logged). Global with an empty folder and HomeDirect: the
// home directory. Any other value: as Home (the home directory alone for an
// empty folder). Null when memory runs out.
char16_t* CalcDir(const char16_t* folder, std::uint32_t location);
inline char16_t* CalcDir(const char16_t* folder, sexp::StoreLocation location) {
    return CalcDir(folder, static_cast<std::uint32_t>(location));
}

// The store file of `name` for a kind with store folder `folder` and file
// extension `extension`:
//   Home (and any value above 3)  home directory/folder/file-name part of name
//   Global                        global directory/folder/file-name part of name
//   HomeDirect                    home directory/name
//   Explicit                      name
// then the extension, unless the path already ends in it (ASCII case ignored).
// Home and Global make the store folder. Null when memory runs out, when the
// name is null, when a Home or Global name has no file-name part (it ends in a
// separator or is empty), or when the path before the extension would not fit
// in 260 units: a path that does not fit is never cut down to another file's
// path. `failure`, when given, receives VESK2_ERR_MEM_ALLOC,
// VESK2_ERR_INVALID_PARAM (no name, or no file-name part) or
// VESK2_ERR_BUFFER_OVERFLOW (too long).
char16_t* CalcPath(const char16_t* folder, const char16_t* extension, const char16_t* name,
                   std::uint32_t location, vesk2::platform::Result* failure = nullptr);
inline char16_t* CalcPath(const char16_t* folder, const char16_t* extension, const char16_t* name,
                          sexp::StoreLocation location,
                          vesk2::platform::Result* failure = nullptr) {
    return CalcPath(folder, extension, name, static_cast<std::uint32_t>(location), failure);
}

}  // namespace vesk2::stores
