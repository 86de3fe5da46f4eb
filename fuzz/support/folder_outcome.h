// SPDX-License-Identifier: Apache-2.0
// The independent check of a folder verification's outcome: what the four
// lists and the result code must say about a body and the folder on disk,
// judged from the body as the producer toolkit reads it and from the files
// hashed by the toolkit's own code.
#pragma once

#include <cstdint>
#include <string>

#include "producer/sexp.h"
#include "vesk2.h"

namespace fuzzsupport {

struct FolderOutcome {
    // The folder checked, as handed to the library (no trailing '/').
    std::string folder;
    // The body as the producer toolkit reads it; null when its stricter
    // reader refuses the text (the checks that need the body are skipped).
    const vesk2::producer::Sexp* body = nullptr;
    // The file entries' second atoms are sizes in bytes (version 1 1).
    bool declaresSizes = false;
    // Extra entries alone give a result of 0 (a verification without
    // fail-on-extra), not VESK2_ERR_EXTRA_FILES.
    bool extraPasses = false;
    // The code comes from the folder check alone. A whole verification
    // also returns 22 and 5 for causes before the check (a certificate's
    // hash element that differs from its digest is 22), with empty lists.
    bool codeOfCheckOnly = true;
    std::uint32_t code = 0;
    const FileItem* valid = nullptr;
    const FileItem* invalid = nullptr;
    const FileItem* missing = nullptr;
    const FileItem* extra = nullptr;
};

// Aborts with a finding unless: no name is in two lists; every name lies
// inside the folder; what is valid or extra is on disk (a valid file a
// regular file); the code is the one the lists give (invalid 22, else
// missing 5, else extra 74 or 0), no list is filled for any other code,
// and empty lists come with none of these codes but 0 (with
// codeOfCheckOnly);
// and, when the body was read, every entry of the body is in a list (a
// folder whose only differences are extra entries may be extra), a
// valid or invalid file is one the body lists, a file is valid exactly when
// the SHA-256 of the file opened matches its entry (and, with sizes, its
// size the declared one), and a file listed as missing is not on disk
// under its own name.
void CheckFolderOutcome(const FolderOutcome& outcome);

}  // namespace fuzzsupport
