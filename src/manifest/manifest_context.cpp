// SPDX-License-Identifier: Apache-2.0
#include "manifest/manifest_context.h"

#include "base/file_item_lists.h"
#include "sexp/readers.h"

// Fills a manifest context with its own copies of the paths and a parsed tag, and frees its raw
// item lists; the ignored list is not an outcome, so ClearOutcomes leaves it alone.
Vesk2ManifestContext::~Vesk2ManifestContext() {
    ClearOutcomes();
    vesk2::base::FreeFileItems(ignored);
}

void Vesk2ManifestContext::ClearOutcomes() {
    // Through the pointers' addresses each member itself becomes null, so a repeated call or the
    // destructor does not free a list twice.
    for (FileItem** list : {&valid, &invalid, &missing, &extra}) {
        vesk2::base::FreeFileItems(*list);
        *list = nullptr;
    }
}

namespace vesk2::manifest {
using base::DuplicateText;

platform::Result InitManifestContext(Vesk2ManifestContext* context, const char16_t* folder,
                                     const char16_t* manifest, const char* tag) {
    if (!folder || !manifest || !tag) return VESK2_ERR_INVALID_PARAM;
    context->folderPath.reset(DuplicateText(folder));
    context->manifestPath.reset(DuplicateText(manifest));
    // A copy that succeeded stays in the context and is released with it.
    if (!context->folderPath || !context->manifestPath) return VESK2_ERR_MEM_ALLOC;
    context->statusText.clear();
    return ParsePlain(context->requestedTag.Out(), tag, "tag", nullptr);
}

}  // namespace vesk2::manifest
