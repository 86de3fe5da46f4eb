// SPDX-License-Identifier: Apache-2.0
// The manifest context exports: creation, options, ignored entries, the time
// of signing and the four outcome lists. The verification and comparison
// exports are in manifest_verify_exports.cpp.
#include <memory>
#include <new>

#include "interface/export_guard.h"
#include "interface/file_item.h"
#include "interface/narrow_argument.h"
#include "logging/log.h"
#include "manifest/manifest_context.h"

using namespace vesk2;
using vesk2::api::CreateFileItem;
using vesk2::api::GuardCode;
using vesk2::api::GuardThreadAccount;
using vesk2::api::NarrowArgument;
using vesk2::base::DuplicateText;
using vesk2::base::Utf8ToWide;
using vesk2::manifest::InitManifestContext;

namespace {

// Shared by both creation exports. Only the wide one asks for log messages; the narrow one passes
// false.
std::uint32_t Create(Vesk2ManifestContext** out, const char16_t* folder, const char16_t* manifest,
                     const char* tag, bool log) {
    // The caller's pointer must be null on entry, so a context it already holds is never
    // overwritten and lost. The tag is not tested here and goes on to the initialisation as it is.
    if (!out || *out || !folder || !manifest) return VESK2_ERR_INVALID_PARAM;
    // The holder deletes the context if initialisation fails. The caller's pointer is written only
    // after success, so it stays null on every error.
    std::unique_ptr<Vesk2ManifestContext> context(new (std::nothrow) Vesk2ManifestContext());
    if (!context) return VESK2_ERR_MEM_ALLOC;
    std::uint32_t r =
        GuardCode([&] { return InitManifestContext(context.get(), folder, manifest, tag); });
    if (r != 0) {
        if (log)
            kv_orn_log_write(LogLevel::Debug, u"%s: ManifestContext could not be initialized.",
                             u"CreateManifestContext");
        return r;
    }
    *out = context.release();
    if (log)
        kv_orn_log_write(LogLevel::Debug, u"%s: ManifestContext is initialized.",
                         u"CreateManifestContext");
    return 0;
}

// Puts a new item holding copies of the name(s) at the front of the list.
void PushFront(FileItem** list, const char16_t* name, const char* nameUtf8) {
    FileItem* item = CreateFileItem(name, nameUtf8, 0);
    if (!item) return;
    // A new item comes with a null link, so joining it to the old head is all that is needed, also
    // for an empty list.
    item->next = *list;
    *list = item;
}

}  // namespace

uint32_t CreateManifestContext(Vesk2ManifestContext** out, const char16_t* folder,
                               const char16_t* manifest, const char* tag) {
    return GuardThreadAccount([&] { return Create(out, folder, manifest, tag, true); });
}

uint32_t CreateManifestContextA(Vesk2ManifestContext** out, const char* folder,
                                const char* manifest, const char* tag) {
    return GuardThreadAccount([&]() -> std::uint32_t {
        // Create makes the same test, but these arguments have to be checked before the narrow
        // texts are converted.
        if (!out || *out || !folder || !manifest) return VESK2_ERR_INVALID_PARAM;
        // Both converted texts live until the lambda returns, so the pointers passed to Create
        // stay valid for the whole call.
        NarrowArgument wideFolder(folder), wideManifest(manifest);
        if (wideFolder.failed() || wideManifest.failed()) return VESK2_ERR_MEM_ALLOC;
        return Create(out, wideFolder.get(), wideManifest.get(), tag, false);
    });
}

void DeleteManifestContext(Vesk2ManifestContext* context) {
    // Deleting a null pointer does nothing, so no test is needed.
    delete context;
}

void FailOnExtraEntries(Vesk2ManifestContext* context) {
    if (!context) return;
    context->failOnExtraEntries = 1;
    kv_orn_log_write(LogLevel::Debug, u"%s: Fail on extra entries is set.", u"FailOnExtraEntries");
}

void AllowOnlySignedFolders(Vesk2ManifestContext* context) {
    if (!context) return;
    kv_orn_log_write(LogLevel::Debug, u"%s: Allow only signed folders is called.",
                     u"AllowOnlySignedFolders");
    context->allowOnlySignedFolders = 1;
}

void CheckTopFolder(Vesk2ManifestContext* context) {
    if (!context) return;
    context->checkTopFolder = 1;
    kv_orn_log_write(LogLevel::Debug, u"%s: Check top folder is set.", u"CheckTopFolder");
}

void SetVerifyThreads(Vesk2ManifestContext* context, uint32_t count) {
    if (!context) return;
    // Larger counts are cut to the maximum, and zero is stored unchanged.
    context->verifyThreads = count < kMaxVerifyThreads ? count : kMaxVerifyThreads;
}

void SetExtraAclDirectory(Vesk2ManifestContext* context, const char16_t* folder) {
    if (!context) return;
    kv_orn_log_write(LogLevel::Debug, u"%s: Set extra acl dir is called.", u"SetExtraAclDirectory");
    // The context holds its own copy, so the caller may free its text afterwards. A second call
    // replaces the earlier folder, and null removes it.
    context->extraAclFolder.reset(folder ? DuplicateText(folder) : nullptr);
}

void SetExtraAclDirectoryA(Vesk2ManifestContext* context, const char* folder) {
    if (!context) return;
    context->extraAclFolder.reset(folder ? Utf8ToWide(folder) : nullptr);
}

void SetIgnoredEntries(Vesk2ManifestContext* context, const FileItem* list) {
    if (!context) return;
    // The new list replaces the old one instead of adding to it; a null list just empties it.
    FreeFileItemList(context->ignored);
    // PushFront links each new item to whatever this pointer holds, so it must not still point at
    // the freed items.
    context->ignored = nullptr;
    // The caller's items are copied and stay its own. Each copy goes to the front, so a, b, c is
    // stored as c, b, a. Items without a name in either form are skipped.
    for (const FileItem* item = list; item; item = item->next) {
        if (item->name || item->nameUtf8) PushFront(&context->ignored, item->name, item->nameUtf8);
    }
}

// Adds to the entries already set, but a later SetIgnoredEntries discards them all. A null context
// or name changes nothing.
void AddIgnoredEntry(Vesk2ManifestContext* context, const char16_t* name) {
    if (context && name) PushFront(&context->ignored, name, nullptr);
}

void AddIgnoredEntryA(Vesk2ManifestContext* context, const char* name) {
    if (context && name) PushFront(&context->ignored, nullptr, name);
}

int64_t GetTimeOfSigning(Vesk2ManifestContext* context) {
    // Zero stands both for a null context and for one with no time of signing recorded.
    if (!context || !context->timeOfSigning) return 0;
    return context->timeOfSigning->ToTime();
}

// This and the three getters below hand out the context's own list, not a copy. Null can mean a
// null context as well as an empty list.
FileItem* GetValidEntries(Vesk2ManifestContext* context) {
    return context ? context->valid : nullptr;
}
FileItem* GetInvalidEntries(Vesk2ManifestContext* context) {
    return context ? context->invalid : nullptr;
}
FileItem* GetMissingEntries(Vesk2ManifestContext* context) {
    return context ? context->missing : nullptr;
}
FileItem* GetExtraEntries(Vesk2ManifestContext* context) {
    return context ? context->extra : nullptr;
}
