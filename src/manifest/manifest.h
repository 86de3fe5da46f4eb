// SPDX-License-Identifier: Apache-2.0
// Reading, proving and verifying manifests over a manifest context.
#pragma once

#include <cstdint>
#include <memory>

#include "manifest/body_results.h"
#include "manifest/manifest_context.h"
#include "platform/result.h"

namespace vesk2::sexp {
class ByteBuffer;
}

namespace vesk2::manifest {

// How far a read proves a manifest: its form and signatures, or also the
// revocation and authorization of its signer.
enum class ManifestProof { Signatures, Authorization };

// Reads the context's manifest file and proves it: form, signatures and,
// with ManifestProof::Authorization, revocation and authorization for the
// requested tag in the period [notBefore, notAfter] (seconds since 1970 UTC,
// 0 = not given); then the content hash. On success *body (when given)
// holds the unparsed body, and the context's version list (with
// declaresSizes), type list, time of signing and status text are replaced.
vesk2::platform::Result ReadManifest(Vesk2ManifestContext* context, ManifestProof proof,
                                     std::int64_t notBefore, std::int64_t notAfter,
                                     std::unique_ptr<vesk2::sexp::ByteBuffer>* body);

// Verifies `folder` against a body, recording one outcome per entry in
// `results`, in the order of checking. The aggregate code of the records
// (VESK2_ERR_HASH_MISMATCH, VESK2_ERR_FILE_NOT_FOUND, VESK2_ERR_EXTRA_FILES or
// 0), or the result that ends the verification without outcomes;
// VESK2_ERR_PARAM_NULL for a null argument. The memory result when a block
// cannot be had: the records are then no outcome (a container that cannot grow
// raises std::bad_alloc instead).
vesk2::platform::Result VerifyBody(Vesk2ManifestContext* context, vesk2::sexp::ByteBuffer* body,
                                   const char16_t* folder, BodyResults& results);

// Compares two bodies, recording the outcomes in `results` like VerifyBody:
// the first is the context's manifest's, the second one of a manifest that
// declares sizes when `secondDeclaresSizes`.
vesk2::platform::Result CompareBodies(Vesk2ManifestContext* context, vesk2::sexp::ByteBuffer* first,
                                      vesk2::sexp::ByteBuffer* second, bool secondDeclaresSizes,
                                      BodyResults& results);

}  // namespace vesk2::manifest
