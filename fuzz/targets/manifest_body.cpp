// SPDX-License-Identifier: Apache-2.0
// A manifest body verified against a fixed folder: parsing, ignored
// entries, the walk of the folder and the hashing of its files. The four
// lists never share a name, every name lies inside the folder, and what is
// valid or extra is on disk.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "interface/outcome_lists.h"
#include "manifest/manifest_context.h"
#include "platform/text.h"
#include "sexp/byte_buffer.h"
#include "support/fuzz_checks.h"
#include "support/fuzz_env.h"

using namespace vesk2;
using namespace vesk2::manifest;
using namespace vesk2::api;

namespace {
std::u16string g_folder;
std::string g_folderUtf8;

// True when the name is the folder or lies inside it, with no ".." that
// could lead out.
bool InsideFolder(const std::string& name) {
    if (name.compare(0, g_folderUtf8.size(), g_folderUtf8) != 0) return false;
    const std::string rest = name.substr(g_folderUtf8.size());
    if (!rest.empty() && rest[0] != '/') return false;
    for (const auto& part : std::filesystem::path(rest)) {
        if (part == "..") return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_folderUtf8 = fuzzsupport::SampleFolder().string();
    g_folder = vesk2::platform::ToUtf16(g_folderUtf8);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > vesk2::sexp::ByteBuffer::kDefaultLimit) return 0;
    vesk2::sexp::ByteBuffer body;
    if (!body.AttachCopy(data, static_cast<std::int32_t>(size)).ok()) return 0;
    Vesk2ManifestContext context;
    if (!InitManifestContext(&context, g_folder.c_str(), u"unused.manifest", "(install)").ok()) {
        return 0;
    }
    // The options come from all the input's bytes folded together, so that
    // every mutation may change them (the last byte of a well-formed body is
    // always ')').
    std::uint8_t options = 0;
    for (std::size_t i = 0; i < size; ++i) options = std::uint8_t(options ^ data[i]);
    if (options & 1) context.failOnExtraEntries = 1;
    if (options & 2) context.allowOnlySignedFolders = 1;
    VerifyFolder(&context, &body, g_folder.c_str());

    std::map<std::string, int> seen;  // the name, its list
    const FileItem* lists[] = {context.valid, context.invalid, context.missing, context.extra};
    for (int which = 0; which < 4; ++which) {
        for (const FileItem* item = lists[which]; item; item = item->next) {
            fuzzsupport::Check(item->nameUtf8 != nullptr, "an entry without its name");
            const std::string name = item->nameUtf8;
            const auto [at, added] = seen.emplace(name, which);
            if (!added && at->second != which) {
                std::fprintf(stderr, "%s (lists %d and %d)\n", name.c_str(), at->second, which);
                fuzzsupport::Finding("a name in two lists");
            }
            fuzzsupport::Check(InsideFolder(name), "a listed path outside the folder");
            std::error_code ec;
            const auto status = std::filesystem::symlink_status(name, ec);
            if (which == 0 || which == 3) {
                fuzzsupport::Check(std::filesystem::exists(status),
                                   "a valid or extra entry that is not on disk");
            }
            if (which == 0 && !item->isDirectory) {
                fuzzsupport::Check(std::filesystem::is_regular_file(status),
                                   "a valid file entry that is no file");
            }
        }
    }
    return 0;
}
