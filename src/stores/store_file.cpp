// SPDX-License-Identifier: Apache-2.0
// Saving a list to its store file.
#include "stores/store_file.h"

#include <cstdio>

#include "base/path_routines.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/stale_files.h"
#include "sexp/s_expression.h"
#include "stores/store_directories.h"
#include "stores/store_paths.h"

namespace vesk2::stores {
using base::PathJoin;
using sexp::kLocationExplicit;
using sexp::kLocationGlobal;
using sexp::kLocationHome;
using sexp::kLocationHomeDirect;
using sexp::SExpression;

platform::Result SetStoreFile(SExpression& list, const char16_t* name) {
    if (!name) return VESK2_ERR_INVALID_PARAM;
    platform::Result failure = VESK2_ERR_MEM_ALLOC;
    char16_t* path =
        CalcPath(list.StoreFolder(), list.StoreExtension(), name, list.StoreLocation(), &failure);
    if (!path) return failure.ok() ? platform::Result::Memory() : failure;
    list.AdoptStoreFile(path);
    return platform::kOk;
}

platform::Result SaveToStore(SExpression& list, const char16_t* name) {
    if (name && !name[0]) return VESK2_ERR_INVALID_PARAM;
    const std::uint32_t location = list.StoreLocation();
    switch (location) {
        case kLocationHome:
        case kLocationGlobal: {
            const char16_t* base =
                location == kLocationGlobal ? GetGlobalDirectory() : GetHomeDirectory();
            char16_t* folder = PathJoin(nullptr, 0, base, list.StoreFolder());
            if (!folder) return VESK2_ERR_MEM_ALLOC;
            vesk2::platform::FolderResult made =
                vesk2::platform::CreateFolder(folder, StoreFolderMode(location));
            vesk2::platform::MemFree(folder);
            if (made == vesk2::platform::FolderResult::Failed) return VESK2_ERR_FILE_OPEN;
            break;
        }
        case kLocationHomeDirect:
        case kLocationExplicit:
            break;
        default:
            return VESK2_ERR_FIND_DIR;
    }
    if (name) {
        platform::Result code = SetStoreFile(list, name);
        if (!code.ok()) return code;
    }
    // The new contents go to a temporary file beside the target, renamed
    // over it once complete: a reader never sees a half-written store file.
    // The platform's writer makes its paths with the standard library, which
    // throws when memory runs out; the writer then drops the temporary file
    // as the exception passes.
    // Temporary files of writers that died before their rename go first.
    if (list.StoreFile()) vesk2::platform::RemoveStaleTemporaries(list.StoreFile());
    vesk2::platform::AtomicFileWriter writer;
    if (!list.StoreFile() || !writer.Begin(list.StoreFile(), StoreFileMode(location))) {
        std::fputs("Failed to open file\n", stdout);
        std::fflush(stdout);
        return VESK2_ERR_FILE_OPEN;
    }
    platform::Result code = list.WriteToFile(writer.Output());
    if (!code.ok()) return code;
    return writer.Commit() ? platform::kOk : VESK2_ERR_WRITE_FILE;
}

}  // namespace vesk2::stores
