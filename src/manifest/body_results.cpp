// SPDX-License-Identifier: Apache-2.0
#include "manifest/body_results.h"

#include "base/path_routines.h"

namespace vesk2::manifest {
using base::DuplicateText;
using base::PathJoin;
using base::WideText;

platform::Result RecordEntry(BodyResults& results, std::uint32_t status, std::uint32_t isDirectory,
                             char16_t* path, Vesk2Context* context) {
    WideText owned(path);
    if (!owned) return platform::Result::Memory();
    // The record takes the path only once it is in the array: if the array
    // cannot grow, the path is freed exactly once.
    results.emplace_back(context, nullptr, isDirectory, status);
    results.back().name = std::move(owned);
    return platform::kOk;
}

platform::Result RecordTree(BodyResults& results, std::uint32_t status,
                            const BodyDirectory& directory, Vesk2Context* context) {
    platform::Result r =
        RecordEntry(results, status, 1, DuplicateText(directory.name.get()), context);
    if (!r.ok()) return r;
    for (const auto& file : directory.files.items) {
        r = RecordEntry(results, status, 0, PathJoin(nullptr, 0, directory.name.get(), file.name),
                        context);
        if (!r.ok()) return r;
    }
    for (const auto& folder : directory.subfolders.items) {
        r = RecordTree(results, status, *folder, context);
        if (!r.ok()) return r;
    }
    return platform::kOk;
}

Vesk2ErrorCode AggregateCode(const BodyResults& results, std::size_t from, std::size_t to) {
    std::uint32_t seen = 0;
    if (to > results.size()) to = results.size();
    for (std::size_t i = from; i < to; ++i) seen |= results[i].status;
    if (seen & kStatusInvalid) return VESK2_ERR_HASH_MISMATCH;
    if (seen & kStatusMissing) return VESK2_ERR_FILE_NOT_FOUND;
    if (seen & kStatusExtra) return VESK2_ERR_EXTRA_FILES;
    return VESK2_SUCCESS;
}

}  // namespace vesk2::manifest
