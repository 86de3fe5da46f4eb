// SPDX-License-Identifier: Apache-2.0
#include "stores/store_paths.h"

#include <string>

#include "base/path_routines.h"
#include "base/text_routines.h"
#include "logging/log.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/path_separator.h"
#include "platform/result.h"
#include "stores/store_directories.h"
#include "vesk2.h"

namespace vesk2::stores {
using base::CopyWide;
using base::DuplicateText;
using base::EqualsNoCase;
using base::FileNamePart;
using base::FindExtension;
using base::kMaxPath;
using base::PathJoin;
using sexp::StoreLocation;

namespace {

// Turns a store folder, a location and an object name into a directory or file path, and picks the
// permission modes by location. For a file, CalcPath lets BuildBase assemble everything before the
// extension in a fixed stack buffer, and allocates the result only once that has succeeded.
// BuildBase also creates the store folder on disk, with the mode from StoreFolderMode, whereas
// CalcDir only computes a path.
constexpr auto kHome = static_cast<std::uint32_t>(StoreLocation::Home);
constexpr auto kGlobal = static_cast<std::uint32_t>(StoreLocation::Global);
constexpr auto kHomeDirect = static_cast<std::uint32_t>(StoreLocation::HomeDirect);
constexpr auto kExplicit = static_cast<std::uint32_t>(StoreLocation::Explicit);

// The buffer capacity that leaves room for an explicit name's copy and for
// the separator after the store folder.
constexpr std::size_t kFolderCapacity = kMaxPath - 2;

char16_t* Fail(platform::Result* failure, platform::Result code) {
    if (failure) *failure = code;
    return nullptr;
}

// The path before the extension, in `buffer`; kOk or the failure.
platform::Result BuildBase(char16_t* buffer, const char16_t* folder, const char16_t* name,
                           std::uint32_t location) {
    if (!name) return VESK2_ERR_INVALID_PARAM;
    if (location == kExplicit) {
        return CopyWide(buffer, kFolderCapacity, name) == 0 ? platform::kOk
                                                            : VESK2_ERR_BUFFER_OVERFLOW;
    }
    if (location == kHomeDirect) {
        return PathJoin(buffer, kMaxPath, GetHomeDirectory(), name) ? platform::kOk
                                                                    : VESK2_ERR_BUFFER_OVERFLOW;
    }
    // Home and every value not handled above arrive here, so an unknown location falls back to the
    // home directory instead of failing.
    const char16_t* base = location == kGlobal ? GetGlobalDirectory() : GetHomeDirectory();
    if (!PathJoin(buffer, kFolderCapacity, base, folder ? folder : u"")) {
        return VESK2_ERR_BUFFER_OVERFLOW;
    }
    // Made on every call; a failure shows up when the file is used.
    vesk2::platform::CreateFolder(buffer, StoreFolderMode(location));
    // The folder has already been requested by now, so a name refused here can still leave it
    // created.
    const char16_t* file = FileNamePart(name);
    if (!file) return VESK2_ERR_INVALID_PARAM;
    std::size_t used = std::char_traits<char16_t>::length(buffer);
    // The join was held to kFolderCapacity, two units short of the buffer, which leaves room for
    // this separator and the terminator.
    buffer[used++] = vesk2::platform::kPathSeparator;
    buffer[used] = u'\0';
    return CopyWide(buffer + used, kMaxPath - used, file) == 0 ? platform::kOk
                                                               : VESK2_ERR_BUFFER_OVERFLOW;
}

// A new text of `a` followed by `b`.
char16_t* Concatenate(const char16_t* a, const char16_t* b) {
    std::size_t n = std::char_traits<char16_t>::length(a);
    std::size_t m = std::char_traits<char16_t>::length(b);
    auto* out = static_cast<char16_t*>(vesk2::platform::MemAlloc((n + m + 1) * sizeof(char16_t)));
    if (!out) return nullptr;
    std::char_traits<char16_t>::copy(out, a, n);
    // Copying m + 1 units brings the terminator of `b` along: lengths 3 and 4 give a block of 8
    // units, filled by copies of 3 and 5.
    std::char_traits<char16_t>::copy(out + n, b, m + 1);
    return out;
}

}  // namespace

std::uint32_t StoreFolderMode(std::uint32_t location) {
    return location == kGlobal ? 0755 : 0700;
}

std::uint32_t StoreFileMode(std::uint32_t location) {
    // HomeDirect and unknown values get the private mode, since their files lie under the home
    // directory.
    return location == kGlobal || location == kExplicit ? 0644 : 0600;
}

char16_t* CalcDir(const char16_t* folder, std::uint32_t location) {
    const bool empty = !folder || !folder[0];
    if (location == kHome) return PathJoin(nullptr, 0, GetHomeDirectory(), folder);
    if (location == kGlobal && !empty) {
        kv_orn_log_write(LogLevel::Debug, u"%s: Importing acl entries from global location",
                         u"KvVesk2::SExpression::CalcDir");
        return PathJoin(nullptr, 0, GetGlobalDirectory(), folder);
    }
    // Global gets this far only with an empty folder. Explicit and unknown values that have a
    // folder go on to the join below.
    if (location == kGlobal || location == kHomeDirect || empty) {
        return DuplicateText(GetHomeDirectory());
    }
    return PathJoin(nullptr, 0, GetHomeDirectory(), folder);
}

char16_t* CalcPath(const char16_t* folder, const char16_t* extension, const char16_t* name,
                   std::uint32_t location, platform::Result* failure) {
    char16_t buffer[kMaxPath] = {};
    // `failure` is written only on the failing paths; after a success it still holds what the
    // caller put there.
    const platform::Result code = BuildBase(buffer, folder, name, location);
    if (!code.ok()) return Fail(failure, code);
    const char16_t* present = FindExtension(buffer);
    // Another extension is not replaced but followed by the new one: with ".x", "a.X" stays as it
    // is and "a.y" becomes "a.y.x". The kMaxPath limit covers the buffer only, so the joined text
    // may be longer.
    const bool keep = !extension || !extension[0] || (present && EqualsNoCase(present, extension));
    char16_t* path = keep ? DuplicateText(buffer) : Concatenate(buffer, extension);
    return path ? path : Fail(failure, VESK2_ERR_MEM_ALLOC);
}

}  // namespace vesk2::stores
