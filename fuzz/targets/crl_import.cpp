// SPDX-License-Identifier: Apache-2.0
// A folder holding one revocation-list file offered to the fixed store. The
// store is restored before each input; after an import its file must still
// be a sequence that verifies against the ACL, and when the import changed
// it, the new list was issued strictly later than the one it replaced (its
// covering certificate's not-before, as the producer toolkit reads it).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/text.h"
#include "producer/producer.h"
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

// The not-before text of the first certificate of a stored sequence.
std::optional<std::string> NotBefore(const std::string& bytes) {
    try {
        const vesk2::producer::Sexp sequence = vesk2::producer::ReadOne(bytes);
        for (const vesk2::producer::Sexp& item : sequence.items) {
            if (vesk2::producer::NameOf(item) != "cert") continue;
            const vesk2::producer::Sexp* valid = vesk2::producer::FindNamed(item, "valid");
            const vesk2::producer::Sexp* start =
                valid ? vesk2::producer::FindNamed(*valid, "not-before") : nullptr;
            if (!start || start->items.size() != 2) return std::nullopt;
            return start->items[1].bytes;
        }
    } catch (const vesk2::producer::Error&) {
    }
    return std::nullopt;
}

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
    const std::string before = fuzzsupport::ReadBytes(fuzzsupport::StoredCrlPath());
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
    const std::string after = fuzzsupport::ReadBytes(fuzzsupport::StoredCrlPath());
    if (after != before) {
        const std::optional<std::string> was = NotBefore(before), now = NotBefore(after);
        Check(was.has_value(), "the fixed store's list has no not-before");
        Check(now && now->size() == was->size() && *now > *was,
              "the stored list replaced by one not issued strictly later");
    }
    return 0;
}
