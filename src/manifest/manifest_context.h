// SPDX-License-Identifier: Apache-2.0
// The manifest context: what a caller verifies (folder, manifest, requested
// tag), its options, and the outcomes of the last verification or of the
// comparisons made on it. A plain heap structure owned by the caller from
// CreateManifestContext until DeleteManifestContext.
#pragma once

#include <cstdint>
#include <string>

#include "base/failure_account.h"
#include "base/text_routines.h"
#include "platform/result.h"
#include "sexp/ref.h"
#include "sexp/s_expression.h"
#include "sexp/time_stamp.h"
#include "vesk2.h"

// More threads than this are taken as this many.
inline constexpr std::uint32_t kMaxVerifyThreads = 256;

struct Vesk2ManifestContext {
    // Crypto handle for the context's expressions; null for contexts made by
    // the exports (handle 0).
    Vesk2Context* library = nullptr;
    vesk2::base::WideText folderPath;
    vesk2::base::WideText manifestPath;
    // The list (tag ...) the signer must be authorized for.
    vesk2::sexp::Ref<vesk2::sexp::SExpression> requestedTag;
    std::uint8_t failOnExtraEntries = 0;
    std::uint8_t allowOnlySignedFolders = 0;
    // Scan the top folder for extra entries also in a manifest that signs
    // folders (CheckTopFolder).
    std::uint8_t checkTopFolder = 0;
    // The most threads a verification may hash files on; 0 or 1: the
    // calling thread alone.
    std::uint32_t verifyThreads = 0;
    vesk2::base::WideText extraAclFolder;
    // The telemetry entry of the last manifest read.
    std::string statusText;
    FileItem* valid = nullptr;
    FileItem* invalid = nullptr;
    FileItem* missing = nullptr;
    FileItem* extra = nullptr;
    FileItem* ignored = nullptr;
    // Filled by a manifest read; kept until the next read or deletion.
    vesk2::sexp::Ref<vesk2::sexp::SExpression> versionList;
    vesk2::sexp::Ref<vesk2::sexp::SExpression> typeList;
    vesk2::sexp::Ref<vesk2::sexp::TimeStamp> timeOfSigning;
    // Whether the version list is (version 1 1), which declares the second
    // atom of every file entry to be the file's size in bytes.
    bool declaresSizes = false;
    // Told the files and bytes checked as a verification goes on.
    Vesk2ProgressCallback progressCallback = nullptr;
    void* progressUser = nullptr;
    // Why the last verification or comparison failed (Vesk2ManifestFailure).
    vesk2::base::FailureAccount failure;

    Vesk2ManifestContext() = default;
    ~Vesk2ManifestContext();
    Vesk2ManifestContext(const Vesk2ManifestContext&) = delete;
    Vesk2ManifestContext& operator=(const Vesk2ManifestContext&) = delete;

    // Frees the four outcome lists and leaves them empty.
    void ClearOutcomes();
};

namespace vesk2::manifest {

// Fills a new context as CreateManifestContext does: copies both paths,
// empties the status text and parses the tag text (plain form, wrapped in a
// list named "tag"). VESK2_ERR_INVALID_PARAM for a null path or tag text,
// VESK2_ERR_MEM_ALLOC for memory, or the reader's code.
vesk2::platform::Result InitManifestContext(Vesk2ManifestContext* context, const char16_t* folder,
                                            const char16_t* manifest, const char* tag);

}  // namespace vesk2::manifest
