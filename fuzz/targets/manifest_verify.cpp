// SPDX-License-Identifier: Apache-2.0
// A whole manifest verification through the exports, over the fixed trust
// store (restored before each input, since a manifest may update it) and a
// fixed folder. Whatever the input, the store file stays a list that
// verifies; a result of 0 leaves nothing invalid or missing. The
// process-wide telemetry record is cleared before each input, or it would
// grow with every verification of a long campaign.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/telemetry.h"
#include "platform/text.h"
#include "sexp/ref.h"
#include "stores/acl_entry.h"
#include "stores/crl_sequence.h"
#include "support/fuzz_checks.h"
#include "support/fuzz_env.h"
#include "vesk2.h"

using namespace vesk2;
using namespace vesk2::sexp;
using namespace vesk2::stores;
using fuzzsupport::Check;

namespace {
std::string g_folder;
std::string g_manifest;
SExpression* g_acl = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteTrustStore();
    g_folder = fuzzsupport::SampleFolder().string();
    g_manifest = (fuzzsupport::Sandbox() / "data.manifest").string();
    Check(AclEntry::Import(&g_acl, nullptr, nullptr, nullptr).ok(), "no ACL");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    vesk2::base::TelemetryClear();
    fuzzsupport::WriteTrustStore();
    fuzzsupport::WriteBytes(g_manifest,
                            std::string_view(reinterpret_cast<const char*>(data), size));
    Vesk2ManifestContext* context = nullptr;
    if (CreateManifestContextA(&context, g_folder.c_str(), g_manifest.c_str(), "(install)") != 0) {
        return 0;
    }
    const std::uint32_t result = VerifyManifest(context, 0, 0);
    if (result == 0) {
        Check(!GetInvalidEntries(context) && !GetMissingEntries(context),
              "a result of 0 with invalid or missing entries");
    }
    for (FileItem* list : {GetValidEntries(context), GetInvalidEntries(context),
                           GetMissingEntries(context), GetExtraEntries(context)}) {
        for (FileItem* item = list; item; item = item->next) {
            Check(item->name && item->nameUtf8, "an entry without its names");
        }
    }
    GetTimeOfSigning(context);
    DeleteManifestContext(context);
    Ref<CrlSequence> stored(new CrlSequence(nullptr));
    stored->SetStoreLocation(kLocationGlobal);
    Check(
        stored->LoadCrlFile(vesk2::platform::ToUtf16(fuzzsupport::StoredCrlPath().string()).c_str())
            .ok(),
        "the store file no longer reads");
    Check(stored->VerifySelf(g_acl).ok(), "the store file no longer verifies");
    return 0;
}
