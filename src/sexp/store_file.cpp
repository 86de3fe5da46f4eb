// Saving a list to its store file.
#include <cstdio>
#include <new>

#include "platform/file.h"
#include "platform/memory.h"
#include "sexp/s_expression.h"
#include "stores/path_routines.h"
#include "stores/store_directories.h"
#include "stores/store_paths.h"

namespace KvVesk2 {

std::uint32_t SExpression::SetStoreFile(const char16_t* name) {
    if (!name) return VESK2_ERR_INVALID_PARAM;
    std::uint32_t failure = VESK2_ERR_MEM_ALLOC;
    char16_t* path = CalcPath(StoreFolder(), StoreExtension(), name, location_, &failure);
    if (!path) return failure ? failure : std::uint32_t{VESK2_ERR_MEM_ALLOC};
    vesk2::MemFree(filePath_);
    filePath_ = path;
    return 0;
}

std::uint32_t SExpression::Save(const char16_t* name) {
    if (name && !name[0]) return VESK2_ERR_INVALID_PARAM;
    switch (location_) {
        case kLocationHome:
        case kLocationGlobal: {
            const char16_t* base =
                location_ == kLocationGlobal ? GetGlobalDirectory() : GetHomeDirectory();
            char16_t* folder = PathJoin(nullptr, 0, base, StoreFolder());
            if (!folder) return VESK2_ERR_MEM_ALLOC;
            vesk2::FolderResult made = vesk2::CreateFolder(folder, StoreFolderMode(location_));
            vesk2::MemFree(folder);
            if (made == vesk2::FolderResult::Failed) return VESK2_ERR_FILE_OPEN;
            break;
        }
        case kLocationHomeDirect:
        case kLocationExplicit:
            break;
        default:
            return VESK2_ERR_FIND_DIR;
    }
    if (name) {
        std::uint32_t code = SetStoreFile(name);
        if (code != 0) return code;
    }
    // The new contents go to a temporary file beside the target, renamed
    // over it once complete: a reader never sees a half-written store file.
    // The platform's writer makes its paths with the standard library, which
    // throws when memory runs out; the temporary file is then dropped.
    try {
        vesk2::AtomicFileWriter writer;
        if (!filePath_ || !writer.Begin(filePath_, StoreFileMode(location_))) {
            std::fputs("Failed to open file\n", stdout);
            std::fflush(stdout);
            return VESK2_ERR_FILE_OPEN;
        }
        std::uint32_t code = WriteToFile(writer.Output());
        if (code != 0) return code;
        return writer.Commit() ? 0 : std::uint32_t{VESK2_ERR_WRITE_FILE};
    } catch (const std::bad_alloc&) {
        return VESK2_ERR_MEM_ALLOC;
    }
}

}  // namespace KvVesk2
