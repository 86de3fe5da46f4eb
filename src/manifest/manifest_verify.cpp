// Verifying a folder against a manifest's body, and comparing two manifests'
// bodies, over a manifest context.
#include <cstdio>
#include <memory>
#include <new>

#include "base/path_routines.h"
#include "logging/log.h"
#include "manifest/body_checks.h"
#include "manifest/manifest.h"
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
WideText RootPath(const char16_t* folder) {
    std::size_t length = NameLength(folder);
    while (length > 1 && IsSeparator(folder[length - 1])) --length;
    auto* copy = static_cast<char16_t*>(vesk2::platform::MemAlloc((length + 1) * sizeof(char16_t)));
    if (!copy) throw std::bad_alloc();
    for (std::size_t i = 0; i < length; ++i) copy[i] = folder[i];
    copy[length] = u'\0';
    return WideText(copy);
}

// The context's ignored entries, each joined to `folder` (or alone when
// `folder` is null), sorted.
IgnoreArray BuildIgnoreArray(const FileItem* list, const char16_t* folder) {
    IgnoreArray ignore;
    for (const FileItem* item = list; item; item = item->next) {
        WideText converted;
        const char16_t* name = item->name;
        if (!name) {
            converted.reset(Utf8ToWide(item->nameUtf8));
            name = converted.get();
            if (!name) continue;
        }
        WideText entry(folder ? PathJoin(nullptr, 0, folder, name) : DuplicateText(name));
        if (!entry) throw std::bad_alloc();
        ignore.push_back(std::move(entry));
    }
    SortNames(ignore);
    return ignore;
}

// The records a check of the tree makes at least: one per file and folder.
std::size_t EntryCount(const BodyDirectory& directory) {
    std::size_t count = 1 + directory.files.items.size();
    for (const auto& folder : directory.subfolders.items) count += EntryCount(*folder);
    return count;
}

// Parses the body and checks it against the folder, recording the outcomes;
// the tree is gone when this returns, so that the caller's lists reuse its
// memory. 0, or the code that ends the verification without outcomes.
std::uint32_t CheckTree(Vesk2ManifestContext* context, ByteBuffer* body, const char16_t* folder,
                        BodyResults& results) {
    WideText rootPath = RootPath(folder);
    IgnoreArray ignore = BuildIgnoreArray(context->ignored, rootPath.get());
    WideText diskPath(DuplicateText(rootPath.get()));
    if (!diskPath) throw std::bad_alloc();
    BodyDirectory root(context->library, rootPath.release());
    root.diskPath = std::move(diskPath);
    std::uint32_t r = root.ParseBody(body, ignore.empty() ? nullptr : &ignore);
    if (context->allowOnlySignedFolders && !root.hasSubfolders) {
        std::fputs(kFilesOnlyMessage, stdout);
        std::fflush(stdout);
        kv_orn_log_write(5,
                         u"%s: Signing files is not secure enough and not supported on the moment.",
                         u"KvVesk2::Manifest::Verify");
        return VESK2_ERR_NOT_SUPPORTED;
    }
    if (r != 0) return r;
    results.reserve(EntryCount(root));
    if (root.hasSubfolders) kv_orn_log_write(5, u"%s: VerifyDirs is used.", u"VerifyDirs");
    CheckFolder(root, results, root.hasSubfolders != 0, context->verifyThreads);
    return 0;
}

}  // namespace

std::uint32_t Manifest::Verify(Vesk2ManifestContext* context, ByteBuffer* body,
                               const char16_t* folder, BodyResults& results) {
    if (!context || !body || !folder) return VESK2_ERR_PARAM_NULL;
    std::uint32_t r = CheckTree(context, body, folder, results);
    if (r != 0) return r;
    return AggregateCode(results);
}

std::uint32_t CompareBodies(Vesk2ManifestContext* context, ByteBuffer* first, ByteBuffer* second,
                            BodyResults& results) {
    if (!context || !first || !second) return VESK2_ERR_PARAM_NULL;
    IgnoreArray ignore = BuildIgnoreArray(context->ignored, nullptr);
    const IgnoreArray* names = ignore.empty() ? nullptr : &ignore;
    BodyDirectory a(context->library, nullptr), b(context->library, nullptr);
    std::uint32_t r = a.ParseBody(first, names);
    if (r == 0) r = b.ParseBody(second, names);
    if (r != 0) return r;
    CompareDirs(a, b, results);
    return AggregateCode(results);
}

}  // namespace vesk2::manifest
