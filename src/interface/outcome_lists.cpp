#include "interface/outcome_lists.h"

#include <memory>

#include "interface/file_item.h"
#include "logging/log.h"
#include "manifest/manifest.h"
#include "sexp/byte_buffer.h"

using vesk2::sexp::ByteBuffer;

namespace vesk2::api {
using manifest::AggregateCode;
using manifest::BodyResults;
using manifest::CompareBodies;
using manifest::kStatusExtra;
using manifest::kStatusInvalid;
using manifest::kStatusMissing;
using manifest::kStatusValid;
using manifest::ReadManifest;
using manifest::VerifyBody;

platform::Result PublishOutcomes(Vesk2ManifestContext* context, BodyResults& results) {
    for (auto& record : results) {
        FileItem** list = nullptr;
        switch (record.status) {
            case kStatusValid:
                list = &context->valid;
                break;
            case kStatusInvalid:
                list = &context->invalid;
                break;
            case kStatusMissing:
                list = &context->missing;
                break;
            case kStatusExtra:
                list = &context->extra;
                break;
            default:
                continue;
        }
        FileItem* item = CreateFileItemTakingName(record.name.get(), record.isDirectory);
        if (!item) return platform::Result::Memory();
        record.name.release();
        item->next = *list;
        *list = item;
    }
    return platform::Result::Library(AggregateCode(results));
}

vesk2::platform::Result VerifyFolder(Vesk2ManifestContext* context, ByteBuffer* body,
                                     const char16_t* folder) {
    if (!context || !body || !folder) return VESK2_ERR_PARAM_NULL;
    const platform::Result r = platform::CatchExhaustion([&] {
        BodyResults results;
        platform::Result verified = VerifyBody(context, body, folder, results);
        if (results.empty() || verified.IsMemory()) return verified;
        return PublishOutcomes(context, results);
    });
    // The lists may hold part of the outcome (valid entries recorded,
    // invalid ones not yet): a failed verification leaves none.
    if (r.IsMemory()) context->ClearOutcomes();
    return r;
}

vesk2::platform::Result CompareFolders(Vesk2ManifestContext* context, ByteBuffer* first,
                                       ByteBuffer* second, bool secondDeclaresSizes) {
    if (!context || !first || !second) return VESK2_ERR_PARAM_NULL;
    return platform::CatchExhaustion([&] {
        BodyResults results;
        platform::Result compared =
            CompareBodies(context, first, second, secondDeclaresSizes, results);
        if (results.empty() || compared.IsMemory()) return compared;
        return PublishOutcomes(context, results);
    });
}

vesk2::platform::Result VerifyManifestFolder(Vesk2ManifestContext* context, std::int64_t notBefore,
                                             std::int64_t notAfter) {
    constexpr const char16_t* kFunction = u"KvVesk2::Manifest::VerifyManifest";
    std::unique_ptr<ByteBuffer> body;
    const vesk2::platform::Result read = ReadManifest(
        context, vesk2::manifest::ManifestProof::Authorization, notBefore, notAfter, &body);
    if (!read.ok()) return read;
    context->ClearOutcomes();
    kv_orn_log_write(5, u"%s: Verification of files and directories.", kFunction);
    vesk2::platform::Result r = VerifyFolder(context, body.get(), context->folderPath.get());
    if (r == VESK2_ERR_EXTRA_FILES && !context->failOnExtraEntries) {
        kv_orn_log_write(
            5, u"%s: Verification detected extra entries when fail on extra entries flag was set.",
            kFunction);
        r = vesk2::platform::kOk;
    } else if (r.ok()) {
        kv_orn_log_write(5, u"%s: Verification of %s succeeded.", kFunction,
                         context->manifestPath.get());
    }
    return r;
}

}  // namespace vesk2::api
