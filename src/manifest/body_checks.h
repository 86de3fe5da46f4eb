// SPDX-License-Identifier: Apache-2.0
// The two checks of a body tree: against the folder on disk, and against the
// tree of a second manifest.
#pragma once

#include <cstdint>

#include "manifest/body_object.h"
#include "manifest/body_results.h"
#include "platform/result.h"

namespace vesk2::manifest {

// Verifies the tree against the disk: every listed file is hashed and
// compared, every listed subfolder checked in turn, and every entry on disk
// that the manifest does not list is extra. With `topFoldersOnly`, the root
// is not scanned for extra entries. The root's diskPath must be set. The
// records are appended to `results` in the order the entries are checked.
//
// With `threads` above 1 the files are hashed on up to that many worker
// threads that live for this call; everything else (the walk, the pairing,
// the records, the messages) stays on the calling thread and in the same
// order, and every outcome is what one thread would have found.
//
// Names match without regard to ASCII case. A listed entry takes the disk
// entry of exactly its name, or else the one disk entry that matches it
// without regard to case when there is exactly one such entry and no other
// listed entry competes for it; every disk entry serves at most one listed
// entry, and the rest are extra. Disk entries are taken as what they name
// (a link to a folder is a folder); an entry whose kind cannot be read
// counts as a file.
//
// The memory result when a block cannot be had (the records made so far
// are then no outcome), else kOk.
platform::Result CheckFolder(BodyDirectory& root, BodyResults& results, bool topFoldersOnly,
                             unsigned threads);

// Compares a folder of the first tree with its counterpart of the second:
// equal names are valid when their digests are equal and invalid otherwise;
// names only in the first are missing, names only in the second extra.
// Returns the aggregate code of the records made in this call (a library
// result: VESK2_ERR_HASH_MISMATCH, VESK2_ERR_FILE_NOT_FOUND,
// VESK2_ERR_EXTRA_FILES or 0), or the memory result.
platform::Result CompareDirs(const BodyDirectory& first, const BodyDirectory& second,
                             BodyResults& results);

}  // namespace vesk2::manifest
