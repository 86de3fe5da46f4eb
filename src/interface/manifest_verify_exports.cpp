// SPDX-License-Identifier: Apache-2.0
// The verification and comparison exports of the manifest context.
#include <memory>
#include <new>

#include "base/telemetry.h"
#include "interface/export_guard.h"
#include "interface/narrow_argument.h"
#include "interface/outcome_lists.h"
#include "logging/log.h"
#include "manifest/manifest.h"
#include "manifest/verify_progress.h"
#include "sexp/byte_buffer.h"

using namespace vesk2;
using vesk2::api::CompareFolders;
using vesk2::api::GuardAccounted;
using vesk2::api::GuardCode;
using vesk2::api::NarrowArgument;
using vesk2::api::VerifyManifestFolder;
using vesk2::base::TelemetryAppend;
using vesk2::base::TelemetryRecord;
using vesk2::manifest::InitManifestContext;
using vesk2::manifest::ManifestProof;
using vesk2::manifest::ProgressScope;
using vesk2::manifest::ReadManifest;
using vesk2::manifest::VerifyProgress;
using vesk2::sexp::ByteBuffer;

namespace {

// Runs manifest verifications and comparisons on a caller's context and returns the outcome as a
// numeric code. The verifying and comparing exports refuse a null context first, because
// GuardAccounted needs its failure member, then do their work in a lambda under that guard. Both
// comparison exports meet in Compare, which reads the two bodies with signature proof and gives
// them to CompareFolders, so the outcomes land in the first context. A progress callback has to be
// set before VerifyManifest, which copies it at its start.
vesk2::platform::Result Compare(Vesk2ManifestContext* context, const char16_t* manifest) {
    std::unique_ptr<ByteBuffer> first;
    vesk2::platform::Result r = ReadManifest(context, ManifestProof::Signatures, 0, 0, &first);
    if (!r.ok()) return r;

    // The second manifest is read through a context of its own; its tag is
    // never used by a read without authorization.
    auto second = std::make_unique<Vesk2ManifestContext>();
    second->library = context->library;
    r = InitManifestContext(second.get(), context->folderPath.get(), manifest, "(null)");
    if (!r.ok()) return r;
    std::unique_ptr<ByteBuffer> other;
    r = ReadManifest(second.get(), ManifestProof::Signatures, 0, 0, &other);
    // Copied out because the reset below destroys the second context; the body stays alive in its
    // own pointer.
    const bool otherDeclaresSizes = second->declaresSizes;
    second.reset();
    if (!r.ok()) return r;
    return CompareFolders(context, first.get(), other.get(), otherDeclaresSizes);
}

}  // namespace

uint32_t VerifyManifest(Vesk2ManifestContext* context, int64_t notBefore, int64_t notAfter) {
    if (!context) return VESK2_ERR_INVALID_PARAM;
    constexpr const char16_t* kFunction = u"VerifyManifest";
    kv_orn_log_write(LogLevel::Debug, u"%s: VerifyManifest from vesk2 is called.", kFunction);
    kv_orn_log_write(LogLevel::Debug, u"%s: Statistic before this verification: %hs", kFunction,
                     TelemetryRecord());
    VerifyProgress progress;
    progress.callback = context->progressCallback;
    progress.user = context->progressUser;
    // Declared after the progress object it points to, so the scope ends before that object is
    // destroyed.
    ProgressScope scope(&progress);
    std::uint32_t r = GuardAccounted(
        &context->failure, [&] { return VerifyManifestFolder(context, notBefore, notAfter); });
    kv_orn_log_write(LogLevel::Debug, u"%s: Verification status: %hs", kFunction,
                     context->statusText.c_str());
    // Reached whatever r holds, so a failed verification's status text is appended as well.
    TelemetryAppend(context->statusText);
    kv_orn_log_write(LogLevel::Debug, u"%s: Vesk telemetry entries after last verification: %hs",
                     kFunction, TelemetryRecord());
    return r;
}

uint32_t CompareManifest(Vesk2ManifestContext* context, const char16_t* manifest) {
    if (!context) return VESK2_ERR_INVALID_PARAM;
    return GuardAccounted(&context->failure, [&] {
        // Tested inside the guard, unlike the context, so a null manifest also passes through the
        // failure accounting.
        if (!manifest) return vesk2::platform::Result::Library(VESK2_ERR_INVALID_PARAM);
        return Compare(context, manifest);
    });
}

uint32_t CompareManifestA(Vesk2ManifestContext* context, const char* manifest) {
    if (!context) return VESK2_ERR_INVALID_PARAM;
    return GuardAccounted(&context->failure, [&] {
        if (!manifest) return vesk2::platform::Result::Library(VESK2_ERR_INVALID_PARAM);
        // Has to outlive the Compare call, which receives only a pointer into this copy.
        NarrowArgument wide(manifest);
        if (wide.failed()) return vesk2::platform::Result::Memory();
        return Compare(context, wide.get());
    });
}

uint32_t SetProgressCallback(Vesk2ManifestContext* context, Vesk2ProgressCallback callback,
                             void* user) {
    if (!context) return VESK2_ERR_INVALID_PARAM;
    context->progressCallback = callback;
    // A null callback drops the user pointer too, so no stale pointer stays behind in the context.
    context->progressUser = callback ? user : nullptr;
    return 0;
}
