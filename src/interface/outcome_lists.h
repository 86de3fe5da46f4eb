// SPDX-License-Identifier: Apache-2.0
// The four outcome lists of a manifest context (valid, invalid, missing,
// extra), made from the records that a folder check or a comparison hands
// up. The lists are the caller's view of a verification; the records below
// them know nothing of FileItem.
#pragma once

#include <cstdint>

#include "manifest/body_results.h"
#include "manifest/manifest_context.h"
#include "platform/result.h"

namespace vesk2::sexp {
class ByteBuffer;
}

namespace vesk2::api {

// Puts one FileItem per record (the item takes the record's path, and its
// listed name as reservedWide) at the
// head of the context's list of its status, so each list holds its items in
// the reverse order of checking. Returns the aggregate code of all records,
// or the memory result when an item cannot be made; the items made so far
// stay in the lists.
vesk2::platform::Result PublishOutcomes(Vesk2ManifestContext* context,
                                        manifest::BodyResults& results);

// Verifies `folder` against a body (VerifyBody) and puts the outcomes
// in the context's lists. A verification cut short by memory leaves no
// outcomes and returns the memory result.
vesk2::platform::Result VerifyFolder(Vesk2ManifestContext* context, vesk2::sexp::ByteBuffer* body,
                                     const char16_t* folder);

// Compares two bodies (CompareBodies; the second of a manifest that
// declares sizes when `secondDeclaresSizes`) and puts the outcomes in front
// of the context's lists; the memory result when memory runs out.
vesk2::platform::Result CompareFolders(Vesk2ManifestContext* context,
                                       vesk2::sexp::ByteBuffer* first,
                                       vesk2::sexp::ByteBuffer* second, bool secondDeclaresSizes);

// Reads the context's manifest with the full check for the period
// [notBefore, notAfter] and verifies its folder, filling the four lists.
vesk2::platform::Result VerifyManifestFolder(Vesk2ManifestContext* context, std::int64_t notBefore,
                                             std::int64_t notAfter);

}  // namespace vesk2::api
