// SPDX-License-Identifier: Apache-2.0
#include "interface/outcome_lists.h"

#include <memory>

#include "base/failure_account.h"
#include "base/path_routines.h"
#include "interface/file_item.h"
#include "logging/log.h"
#include "manifest/manifest.h"
#include "platform/file.h"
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
        item->reservedWide = record.listedName.release();
        item->next = *list;
        *list = item;
    }
    return platform::Result::Library(AggregateCode(results));
}

namespace {

// The account of a check whose outcome is a difference (22, 5 or 74): the
// first entry that differed in the order of the check and how, and how
// many differed each way. `folder` is the folder checked (null for a
// comparison of two manifests).
void NoteOutcome(const BodyResults& results, platform::Result code, const char16_t* folder) {
    Vesk2Cause cause = code == VESK2_ERR_HASH_MISMATCH    ? VESK2_CAUSE_ENTRIES_DIFFER
                       : code == VESK2_ERR_FILE_NOT_FOUND ? VESK2_CAUSE_ENTRIES_MISSING
                       : code == VESK2_ERR_EXTRA_FILES    ? VESK2_CAUSE_EXTRA_ENTRIES
                                                          : VESK2_CAUSE_NONE;
    base::FailureAccount* a = base::CurrentAccount();
    if (cause == VESK2_CAUSE_NONE || !a || a->cause != VESK2_CAUSE_NONE) return;
    if (folder) {
        platform::FileStatus status;
        if (!platform::GetFileStatus(folder, &status))
            cause = VESK2_CAUSE_FOLDER_MISSING;
        else if (!status.isDirectory)
            cause = VESK2_CAUSE_NOT_A_FOLDER;
    }
    std::uint64_t invalidFiles = 0, missing = 0, extra = 0, valid = 0;
    const manifest::BodyObject* first = nullptr;
    for (const auto& record : results) {
        switch (record.status) {
            case kStatusValid:
                ++valid;
                continue;
            case kStatusInvalid:
                // A folder is invalid for its entries, or as noted when it
                // could not be listed; neither is a change of its own.
                if (!record.isDirectory) ++invalidFiles;
                break;
            case kStatusMissing:
                ++missing;
                break;
            case kStatusExtra:
                ++extra;
                break;
            default:
                continue;
        }
        // Extra entries come first only when nothing else differs.
        if (record.status == kStatusExtra && code != VESK2_ERR_EXTRA_FILES) continue;
        if (record.status == kStatusInvalid && record.isDirectory &&
            !(a->notedKind != VESK2_ENTRY_NONE && a->notedEntry == record.name.get()))
            continue;
        if (!first) first = &record;
    }
    a->cause = cause;
    a->unreadableCount = a->unreadableFiles + a->unreadableFolders + a->unopenedFiles;
    a->changedCount = invalidFiles >= a->unreadableFiles ? invalidFiles - a->unreadableFiles : 0;
    a->missingCount =
        (missing >= a->unopenedFiles ? missing - a->unopenedFiles : 0) + a->absentFolders;
    a->extraCount = extra >= a->extraForContents ? extra - a->extraForContents : 0;
    if (folder) base::SetText(a->path, folder);
    if (first) {
        // The entry relative to the folder, as the manifest names it.
        // The folder is compared as the caller wrote it: on Windows the
        // entries' paths use '\' where the caller may have written '/'.
        std::u16string_view name(first->name.get());
        const std::u16string_view top(folder ? folder : u"");
        auto underTop = [&] {
            if (top.empty() || name.size() <= top.size() || !base::IsSeparator(name[top.size()]))
                return false;
            for (std::size_t i = 0; i < top.size(); ++i) {
                if (name[i] != top[i] && !(base::IsSeparator(name[i]) && base::IsSeparator(top[i])))
                    return false;
            }
            return true;
        };
        if (underTop()) name.remove_prefix(top.size() + 1);
        base::SetText(a->entry, name);
        a->entryKind = a->notedKind != VESK2_ENTRY_NONE && a->notedEntry == first->name.get()
                           ? a->notedKind
                       : first->status == kStatusMissing ? VESK2_ENTRY_MISSING
                       : first->status == kStatusExtra   ? VESK2_ENTRY_EXTRA
                                                         : VESK2_ENTRY_CHANGED;
    }
    // Nothing of the manifest was found, intact or changed: it is likely
    // another folder's (a folder that is not there says so instead).
    if (cause != VESK2_CAUSE_FOLDER_MISSING && cause != VESK2_CAUSE_NOT_A_FOLDER && valid == 0 &&
        a->changedCount == 0 && a->missingCount > 0 && folder)
        a->cause = VESK2_CAUSE_OTHER_FOLDER;
}

}  // namespace

vesk2::platform::Result VerifyFolder(Vesk2ManifestContext* context, ByteBuffer* body,
                                     const char16_t* folder) {
    if (!context || !body || !folder) return VESK2_ERR_PARAM_NULL;
    const platform::Result r = platform::CatchExhaustion([&] {
        BodyResults results;
        platform::Result verified = VerifyBody(context, body, folder, results);
        if (results.empty() || verified.IsMemory()) return verified;
        NoteOutcome(results, verified, folder);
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
        NoteOutcome(results, compared, nullptr);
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
    kv_orn_log_write(LogLevel::Debug, u"%s: Verification of files and directories.", kFunction);
    vesk2::platform::Result r = VerifyFolder(context, body.get(), context->folderPath.get());
    if (r == VESK2_ERR_EXTRA_FILES && !context->failOnExtraEntries) {
        kv_orn_log_write(
            LogLevel::Debug,
            u"%s: Verification detected extra entries when fail on extra entries flag was set.",
            kFunction);
        r = vesk2::platform::kOk;
    } else if (r.ok()) {
        kv_orn_log_write(LogLevel::Debug, u"%s: Verification of %s succeeded.", kFunction,
                         context->manifestPath.get());
    }
    return r;
}

}  // namespace vesk2::api
