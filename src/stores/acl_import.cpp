// SPDX-License-Identifier: Apache-2.0
// Importing the access-control list: the entry files of the global store
// folder and of an optional extra folder, with the statistics piece that
// names each file used and its digest.
#include <new>
#include <string>

#include "base/failure_account.h"
#include "base/path_routines.h"
#include "base/scoped_listing.h"
#include "base/text_routines.h"
#include "logging/log.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/result.h"
#include "sexp/ref.h"
#include "stores/acl_entry.h"
#include "stores/file_digest_text.h"
#include "stores/store_access.h"
#include "stores/store_directories.h"
#include "stores/store_paths.h"

namespace vesk2::stores {
using base::FileNamePart;
using base::NarrowText;
using base::ScopedListing;
using base::WideText;
using base::WideToUtf8;
using sexp::kLocationGlobal;
using sexp::Ref;
using sexp::SExpression;
using sexp::StoreLocation;

namespace {

// Passed to each log line below as its "%s" argument and to each protection check.
constexpr const char16_t* kImport = u"KvVesk2::AclEntry::Import";

// Why no ACL entry could be read: a store part passed over (as noted), the
// global directory or its acl folder missing, or no entry in it.
void NoteNoEntries(const char16_t* aclFolder) {
    base::FailureAccount* a = base::CurrentAccount();
    if (!a || a->cause != VESK2_CAUSE_NONE) return;
    if (a->storeReason != VESK2_STORE_OK) {
        a->cause = VESK2_CAUSE_STORE_REFUSED;
        return;
    }
    const char16_t* global = GetGlobalDirectory();
    platform::FileStatus status;
    for (const char16_t* folder : {global, aclFolder}) {
        if (!folder || !*folder) continue;
        const bool there = platform::GetFileStatus(folder, &status);
        if (there && status.isDirectory) continue;
        a->cause = VESK2_CAUSE_STORE_MISSING;
        a->storeReason = there ? VESK2_STORE_NOT_A_FOLDER : VESK2_STORE_MISSING;
        base::SetText(a->storePath, folder);
        return;
    }
    a->cause = VESK2_CAUSE_NO_ACL_ENTRIES;
    a->storeReason = VESK2_STORE_EMPTY;
    if (aclFolder) base::SetText(a->storePath, aclFolder);
}

}  // namespace

platform::Result ImportAclDirectory(SExpression* root, const char16_t* folder, std::uint32_t* count,
                                    std::string* piece) {
    if (!folder) return VESK2_ERR_INVALID_PARAM;
    // Entries from a folder another user could change are not trusted.
    if (!IsProtectedStorePath(folder, kImport)) return VESK2_ERR_FILE_OPEN;
    ScopedListing listing;
    // The listing reports a library code in the base layer's signed form.
    const std::int32_t opened = listing.Open(folder, u"*.acl");
    if (opened != 0) return platform::Result::FromCode(static_cast<std::uint32_t>(opened));
    platform::Result status;

    std::string items;
    std::uint32_t imported = 0;
    while (const char16_t* path = listing.Next(true)) {
        Ref<AclEntry> entry(new (std::nothrow) AclEntry(root->Context()));
        if (!entry) return platform::Result::Memory();
        if (!IsProtectedStorePath(path, kImport)) {
            status = VESK2_ERR_FILE_OPEN;  // as for a file that cannot be read
            continue;
        }
        entry->SetStoreLocation(kLocationGlobal);
        status = entry->LoadFile(path);
        // An entry that could not be read for memory is not passed over:
        // the import as a whole has failed.
        if (status.IsMemory()) return status;
        if (!status.ok()) continue;
        if (imported > 0) items += ", ";
        ++imported;
        status = root->Append(entry.Get());
        if (!status.ok()) break;
        entry.Detach();
        std::string digest = FileDigestHex(path, root->Context());
        if (!digest.empty()) {
            NarrowText name(WideToUtf8(FileNamePart(path)));
            if (name) AppendNamedDigest(items, name.get(), digest);
        }
        ++*count;
    }
    if (listing.RanOutOfMemory()) return platform::Result::Memory();
    *piece = items.empty() ? std::string() : "\"ACL_present\": {" + items + "}";
    return status;
}

platform::Result AclEntry::Import(SExpression** root, Vesk2Context* context, std::string* telemetry,
                                  const char16_t* extraFolder) {
    if (!root || *root) return VESK2_ERR_INVALID_PARAM;
    return vesk2::platform::CatchExhaustion([&]() -> platform::Result {
        WideText globalFolder(CalcDir(u"acl", StoreLocation::Global));
        if (!globalFolder) return VESK2_ERR_MEM_ALLOC;
        kv_orn_log_write(LogLevel::Debug, u"%s: Importing acl entries from %ls", kImport,
                         globalFolder.get());

        Ref<SExpression> acl;
        platform::Result result = CreateNamed(acl.Out(), "acl", context);
        if (!result.ok()) return result;

        std::uint32_t count = 0;
        std::string globalPiece;
        // The global directory holds the ACL folder: whoever may change it
        // may put another ACL folder in its place.
        const platform::Result globalStatus =
            IsProtectedStorePath(GetGlobalDirectory(), kImport)
                ? ImportAclDirectory(acl.Get(), globalFolder.get(), &count, &globalPiece)
                : VESK2_ERR_FILE_OPEN;
        if (globalStatus.IsMemory()) return globalStatus;
        if (!globalStatus.ok() && !extraFolder) {
            kv_orn_log_write(LogLevel::Debug, u"%s: acl entries not found", kImport);
            if (!globalStatus.IsMemory()) NoteNoEntries(globalFolder.get());
            return VESK2_ERR_FILE_NOT_FOUND;
        }

        std::string piece;
        platform::Result extraStatus;
        std::string extraPiece;
        if (extraFolder)
            extraStatus = ImportAclDirectory(acl.Get(), extraFolder, &count, &extraPiece);
        if (extraStatus.IsMemory()) return extraStatus;
        if (extraFolder && !extraStatus.ok()) {
            piece = "\"ACL_found\": 0 }";
        } else {
            piece = globalPiece;
            if (!extraPiece.empty()) piece += ", " + extraPiece;
            piece += ", \"ACL_found\": 1 ";
        }
        if (telemetry) *telemetry += piece;

        if (count == 0) {
            NoteNoEntries(extraFolder && globalStatus.ok() ? extraFolder : globalFolder.get());
            return VESK2_ERR_FILE_NOT_FOUND;
        }
        *root = acl.Detach();
        return platform::kOk;
    });
}

}  // namespace vesk2::stores
