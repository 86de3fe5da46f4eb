// A folder holding one revocation-list file offered to the fixed store. The
// store is restored before each input; after an import its file must still
// be a sequence that verifies against the ACL.
#include <cstddef>
#include <cstdint>

#include "platform/text.h"
#include "sexp/ref.h"
#include "stores/acl_entry.h"
#include "stores/crl_sequence.h"
#include "support/fuzz_checks.h"
#include "support/fuzz_env.h"

using namespace vesk2;
using namespace vesk2::sexp;
using namespace vesk2::stores;
using fuzzsupport::Check;

namespace {
SExpression* g_acl = nullptr;
std::u16string g_folder;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::Sandbox();
    fuzzsupport::WriteTrustStore();
    Check(AclEntry::Import(&g_acl, nullptr, nullptr, nullptr).ok(), "no ACL");
    auto folder = fuzzsupport::Sandbox() / "incoming";
    fuzzsupport::fs::create_directories(folder);
    g_folder = vesk2::platform::ToUtf16(folder.string());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    fuzzsupport::WriteTrustStore();
    fuzzsupport::WriteBytes(fuzzsupport::Sandbox() / "incoming" / "offered.crl",
                            std::string_view(reinterpret_cast<const char*>(data), size));
    ImportCrls(g_folder.c_str(), nullptr);
    Ref<CrlSequence> stored(new CrlSequence(nullptr));
    stored->SetStoreLocation(kLocationGlobal);
    Check(
        stored->LoadCrlFile(vesk2::platform::ToUtf16(fuzzsupport::StoredCrlPath().string()).c_str())
            .ok(),
        "the store file no longer reads");
    Check(stored->VerifySelf(g_acl).ok(), "the store file no longer verifies");
    return 0;
}
