// A manifest body verified against a fixed folder: parsing, ignored
// entries, the walk of the folder and the hashing of its files.
#include <cstddef>
#include <cstdint>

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
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_folder = vesk2::platform::ToUtf16(fuzzsupport::SampleFolder().string());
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
    // The first input byte picks the options, so that they are explored too.
    if (size > 0 && (data[size - 1] & 1)) context.failOnExtraEntries = 1;
    if (size > 0 && (data[size - 1] & 2)) context.allowOnlySignedFolders = 1;
    VerifyFolder(&context, &body, g_folder.c_str());
    return 0;
}
