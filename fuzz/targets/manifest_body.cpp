// SPDX-License-Identifier: Apache-2.0
// A manifest body verified against a fixed folder: parsing, ignored
// entries, the walk of the folder and the hashing of its files, on one
// thread or several, with or without declared sizes. The outcome must
// check out independently (support/folder_outcome.h): the lists never
// share a name and stay inside the folder, the code is the one the lists
// give, every entry of the body is in a list, and a file is valid exactly
// when the producer toolkit's SHA-256 of it matches its entry.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "interface/outcome_lists.h"
#include "manifest/manifest_context.h"
#include "platform/text.h"
#include "producer/producer.h"
#include "sexp/byte_buffer.h"
#include "support/folder_outcome.h"
#include "support/fuzz_env.h"

using namespace vesk2;
using namespace vesk2::manifest;
using namespace vesk2::api;

namespace {
std::u16string g_folder;
std::string g_folderUtf8;

// The body as the producer toolkit reads it: the first expression of the
// input (the library reads no further), or nothing when its stricter
// reader refuses it.
std::optional<vesk2::producer::Sexp> ProducerBody(const std::uint8_t* data, std::size_t size) {
    try {
        std::size_t position = 0;
        return vesk2::producer::ReadExpression(
            std::string_view(reinterpret_cast<const char*>(data), size), position);
    } catch (const vesk2::producer::Error&) {
        return std::nullopt;
    }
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
    if (options & 4) context.declaresSizes = true;
    if (options & 8) context.checkTopFolder = 1;
    if (options & 16) context.verifyThreads = 3;
    const platform::Result result = VerifyFolder(&context, &body, g_folder.c_str());

    const std::optional<vesk2::producer::Sexp> read = ProducerBody(data, size);
    fuzzsupport::FolderOutcome outcome;
    outcome.folder = g_folderUtf8;
    outcome.body = read ? &*read : nullptr;
    outcome.declaresSizes = context.declaresSizes;
    outcome.code = result.Code();
    outcome.valid = context.valid;
    outcome.invalid = context.invalid;
    outcome.missing = context.missing;
    outcome.extra = context.extra;
    fuzzsupport::CheckFolderOutcome(outcome);
    return 0;
}
