// SPDX-License-Identifier: Apache-2.0
// The outcomes of a folder check: one record per entry, in the order the
// entries are checked. They are handed up as they are; the exports turn them
// into the caller's four lists (interface/outcome_lists.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "manifest/body_object.h"
#include "platform/result.h"
#include "vesk2.h"

namespace vesk2::manifest {

// Result records: BodyObjects with a status, isDirectory and a path, held
// in the array itself so that a record costs no block of its own.
using BodyResults = std::vector<BodyObject>;

// Appends a record taking over `path` (a block of the library's allocator).
// A null path (memory ran out making it) gives the memory result; a record
// the array cannot take raises std::bad_alloc.
platform::Result RecordEntry(BodyResults& results, std::uint32_t status, std::uint32_t isDirectory,
                             char16_t* path, Vesk2Context* context);

// Records the folder (its path), then each of its files (path joined with
// the name), then each subfolder the same way, all with `status`.
platform::Result RecordTree(BodyResults& results, std::uint32_t status,
                            const BodyDirectory& directory, Vesk2Context* context);

// VESK2_ERR_HASH_MISMATCH when any record from `from` on (up to `to`) is
// invalid, else VESK2_ERR_FILE_NOT_FOUND when any is missing, else
// VESK2_ERR_EXTRA_FILES when any is extra, else 0.
Vesk2ErrorCode AggregateCode(const BodyResults& results, std::size_t from = 0,
                             std::size_t to = SIZE_MAX);

}  // namespace vesk2::manifest
