// SPDX-License-Identifier: Apache-2.0
// Verifying a folder against a manifest's body, and comparing two manifests'
// bodies, over a manifest context.
#include <cstdio>
#include <memory>

#include "base/failure_account.h"
#include "base/path_routines.h"
#include "logging/log.h"
#include "manifest/body_checks.h"
#include "manifest/manifest.h"
#include "platform/path_separator.h"
#include "sexp/byte_buffer.h"

using vesk2::sexp::ByteBuffer;

namespace vesk2::manifest {
using base::DuplicateText;
using base::IsSeparator;
using base::PathJoin;
using base::Utf8ToWide;
using base::WideText;

namespace {

constexpr char kFilesOnlyMessage[] =
    "Signing files is not secure enough and not supported on the moment.\n"
    "Please use folder signing instead.\n";

// A copy of the folder path without trailing separators (a path made only
// of separators keeps its first), so that paths joined to it read cleanly.
// On Windows, where '/' and '\' are one separator and no name holds either,
// every '/' becomes '\', the separator the joined paths use, so that the
// paths of the outcomes are written with one separator. Null when memory
// runs out.
WideText RootPath(const char16_t* folder) {
    std::size_t length = NameLength(folder);
    while (length > 1 && IsSeparator(folder[length - 1])) --length;
    auto* copy = static_cast<char16_t*>(vesk2::platform::MemAlloc((length + 1) * sizeof(char16_t)));
    if (!copy) return nullptr;
    constexpr bool kOneSeparator = platform::kPathSeparator == u'\\';
    for (std::size_t i = 0; i < length; ++i) {
        copy[i] = kOneSeparator && folder[i] == u'/' ? platform::kPathSeparator : folder[i];
    }
    copy[length] = u'\0';
    return WideText(copy);
}

// The context's ignored entries, each joined to `folder` (or alone when
// `folder` is null), sorted, in *ignore.
platform::Result BuildIgnoreArray(const FileItem* list, const char16_t* folder,
                                  IgnoreArray* ignore) {
    for (const FileItem* item = list; item; item = item->next) {
        WideText converted;
        const char16_t* name = item->name;
        if (!name) {
            converted.reset(Utf8ToWide(item->nameUtf8));
            name = converted.get();
            if (!name) continue;
        }
        WideText entry(folder ? PathJoin(nullptr, 0, folder, name) : DuplicateText(name));
        if (!entry) return platform::Result::Memory();
        ignore->push_back(std::move(entry));
    }
    SortNames(*ignore);
    return platform::kOk;
}

// The records a check of the tree makes at least: one per file and folder.
std::size_t EntryCount(const BodyDirectory& directory) {
    std::size_t count = 1 + directory.files.items.size();
    for (const auto& folder : directory.subfolders.items) count += EntryCount(*folder);
    return count;
}

// Parses the body and checks it against the folder, recording the outcomes;
// the tree is gone when this returns, so that the caller's lists reuse its
// memory. kOk, or the result that ends the verification without outcomes.
platform::Result CheckTree(Vesk2ManifestContext* context, ByteBuffer* body, const char16_t* folder,
                           BodyResults& results) {
    WideText rootPath = RootPath(folder);
    if (!rootPath) return platform::Result::Memory();
    IgnoreArray ignore;
    platform::Result r = BuildIgnoreArray(context->ignored, rootPath.get(), &ignore);
    if (!r.ok()) return r;
    WideText diskPath(DuplicateText(rootPath.get()));
    if (!diskPath) return platform::Result::Memory();
    BodyDirectory root(context->library, rootPath.release());
    root.diskPath = std::move(diskPath);
    r = root.ParseBody(body, ignore.empty() ? nullptr : &ignore, context->declaresSizes);
    if (context->allowOnlySignedFolders && !root.hasSubfolders) {
        if (base::FailureAccount* a = base::Note(VESK2_CAUSE_FILES_ONLY_REFUSED))
            base::SetText(a->path, context->manifestPath.get());
        std::fputs(kFilesOnlyMessage, stdout);
        std::fflush(stdout);
        kv_orn_log_write(LogLevel::Debug,
                         u"%s: Signing files is not secure enough and not supported on the moment.",
                         u"KvVesk2::Manifest::Verify");
        return platform::Result::Library(VESK2_ERR_NOT_SUPPORTED);
    }
    if (!r.ok()) {
        if (!r.IsMemory()) {
            if (base::FailureAccount* a = base::Note(VESK2_CAUSE_BODY_MALFORMED))
                base::SetText(a->path, context->manifestPath.get());
        }
        return r;
    }
    results.reserve(EntryCount(root));
    if (root.hasSubfolders)
        kv_orn_log_write(LogLevel::Debug, u"%s: VerifyDirs is used.", u"VerifyDirs");
    // A manifest that signs folders leaves the top folder's other entries
    // alone unless the caller asks for them.
    const bool topFoldersOnly = root.hasSubfolders != 0 && !context->checkTopFolder;
    return CheckFolder(root, results, topFoldersOnly, context->verifyThreads);
}

}  // namespace

platform::Result VerifyBody(Vesk2ManifestContext* context, ByteBuffer* body, const char16_t* folder,
                            BodyResults& results) {
    if (!context || !body || !folder) return platform::Result::Library(VESK2_ERR_PARAM_NULL);
    platform::Result r = CheckTree(context, body, folder, results);
    if (!r.ok()) return r;
    return platform::Result::Library(AggregateCode(results));
}

platform::Result CompareBodies(Vesk2ManifestContext* context, ByteBuffer* first, ByteBuffer* second,
                               bool secondDeclaresSizes, BodyResults& results) {
    if (!context || !first || !second) return platform::Result::Library(VESK2_ERR_PARAM_NULL);
    IgnoreArray ignore;
    platform::Result r = BuildIgnoreArray(context->ignored, nullptr, &ignore);
    if (!r.ok()) return r;
    const IgnoreArray* names = ignore.empty() ? nullptr : &ignore;
    BodyDirectory a(context->library, nullptr), b(context->library, nullptr);
    r = a.ParseBody(first, names, context->declaresSizes);
    if (r.ok()) r = b.ParseBody(second, names, secondDeclaresSizes);
    if (!r.ok()) return r;
    r = CompareDirs(a, b, results);
    if (r.IsMemory()) return r;
    return platform::Result::Library(AggregateCode(results));
}

}  // namespace vesk2::manifest
