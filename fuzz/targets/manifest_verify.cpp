// SPDX-License-Identifier: Apache-2.0
// A whole manifest verification through the exports, over the fixed trust
// store (restored before each input, since a manifest may update it) and a
// fixed folder. Whatever the input, the store file stays a list that
// verifies and is replaced only by one issued strictly later, and the
// outcome checks out as in manifest_body. A result of 0 must check out
// independently, as the producer toolkit reads the manifest: every
// signature of the signature block through the toolkit's own libcrypto
// code, the object certificate's subject the content hash of version,
// type, time of signing and body, a chain of certificates from the
// object certificate's issuer to the trusted key rsa1, and every entry of
// the body valid. The process-wide telemetry record is cleared before each
// input, or it would grow with every verification of a long campaign.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "base/telemetry.h"
#include "platform/text.h"
#include "producer/producer.h"
#include "sexp/ref.h"
#include "stores/acl_entry.h"
#include "stores/crl_sequence.h"
#include "support/folder_outcome.h"
#include "support/fuzz_checks.h"
#include "support/fuzz_env.h"
#include "vesk2.h"

using namespace vesk2;
using namespace vesk2::sexp;
using namespace vesk2::stores;
using fuzzsupport::Check;
namespace pr = vesk2::producer;

namespace {
std::string g_folder;
std::string g_manifest;
SExpression* g_acl = nullptr;

// The second element of a two-element list named `name` inside `list`.
const pr::Sexp* FieldOf(const pr::Sexp& list, std::string_view name) {
    const pr::Sexp* field = pr::FindNamed(list, name);
    return field && field->items.size() == 2 ? &field->items[1] : nullptr;
}

// Whether two principals are one: the same key or hash, or a key and a hash
// of it (over its encoding with or without display hints).
bool SamePrincipal(const pr::Sexp& a, const pr::Sexp& b) {
    if (pr::Canonical(a) == pr::Canonical(b)) return true;
    for (const auto& [hash, key] : {std::pair(&a, &b), std::pair(&b, &a)}) {
        if (pr::NameOf(*hash) != "hash" || hash->items.size() != 3 || !pr::IsPublicKey(*key))
            continue;
        try {
            const pr::HashAlg alg = pr::ParseHashAlg(hash->items[1].bytes);
            for (bool withHints : {true, false}) {
                if (pr::HashOf(*key, alg, withHints).items[2].bytes == hash->items[2].bytes)
                    return true;
            }
        } catch (const pr::Error&) {
        }
    }
    return false;
}

// Whether the certificates at [2 ...) of the signature block lead from
// `principal` to rsa1: each step a certificate whose subject is the
// principal reached, the next principal its issuer.
bool LeadsToTrustedKey(const pr::Sexp& block, pr::Sexp principal) {
    for (std::size_t step = 0; step < block.items.size(); ++step) {
        if (fuzzsupport::IsTrustedKey(principal)) return true;
        const pr::Sexp* next = nullptr;
        for (std::size_t i = 4; i < block.items.size(); i += 2) {
            const pr::Sexp* subject = FieldOf(block.items[i], "subject");
            if (subject && SamePrincipal(*subject, principal)) {
                next = FieldOf(block.items[i], "issuer");
                if (next) break;
            }
        }
        if (!next) return false;
        principal = *next;
    }
    return false;
}

// The independent check of a manifest the library verified with result 0.
// The version, type and time-of-signing lists are hashed as the producer
// writes them. A text the toolkit's stricter reader refuses is left alone.
void CheckAccepted(std::string_view bytes, const FileItem* valid) {
    pr::Sexp manifest;
    try {
        manifest = pr::ReadOne(bytes);
    } catch (const pr::Error&) {
        return;
    }
    Check(pr::NameOf(manifest) == "manifest" && manifest.items.size() == 6,
          "a result of 0 for a manifest not of five parts");
    const pr::Sexp& version = manifest.items[1];
    const pr::Sexp& type = manifest.items[2];
    const pr::Sexp& block = manifest.items[3];
    const pr::Sexp& body = manifest.items[5];
    Check(pr::NameOf(version) == "version" && version.items.size() == 3 &&
              version.items[1].bytes == "1",
          "a result of 0 without (version 1 ...)");
    Check(pr::NameOf(type) == "type" && type.items.size() == 2 && type.items[1].bytes == "plain",
          "a result of 0 without (type plain)");
    Check(pr::NameOf(manifest.items[4]) == "crl", "a result of 0 without its crl list");
    Check(pr::NameOf(body) == "body", "a result of 0 without a body");
    Check(pr::NameOf(block) == "signature-block" && block.items.size() >= 6 &&
              block.items.size() % 2 == 0 && pr::NameOf(block.items[1]) == "time-of-signing",
          "a result of 0 for a signature block not of time, object and signing certificates");
    for (std::size_t i = 2; i < block.items.size(); i += 2) {
        Check(pr::NameOf(block.items[i]) == "cert", "a result of 0 for a block without a cert");
        std::string why;
        if (!fuzzsupport::SignatureHolds(block.items[i + 1], block.items[i], &why)) {
            std::fprintf(stderr, "certificate %zu: %s\n", i / 2 - 1, why.c_str());
            fuzzsupport::Finding("a result of 0 with a signature libcrypto refuses");
        }
    }
    const pr::Sexp& objectCert = block.items[2];
    const pr::Sexp* subject = FieldOf(objectCert, "subject");
    Check(subject && pr::NameOf(*subject) == "hash" && subject->items.size() == 3,
          "a result of 0 for an object certificate without a hash subject");
    std::optional<pr::HashAlg> alg;
    try {
        alg = pr::ParseHashAlg(subject->items[1].bytes);
    } catch (const pr::Error&) {
    }
    Check(alg.has_value(), "a result of 0 for a content hash of an unknown algorithm");
    const pr::Sexp computed = pr::ContentHash(version, type, block.items[1], body, *alg);
    Check(computed.items[2].bytes == subject->items[2].bytes,
          "a result of 0 for a content hash that is not of version, type, time and body");
    const pr::Sexp* issuer = FieldOf(objectCert, "issuer");
    Check(issuer && LeadsToTrustedKey(block, *issuer),
          "a result of 0 without a chain from the signer to the trusted key");
    // A body of entries is all valid; one of none makes a result of 0 too.
    Check(body.items.size() <= 2 || valid != nullptr, "a result of 0 with no valid entry");
}

// The not-before text of the first certificate of a stored sequence.
std::optional<std::string> NotBefore(const std::string& bytes) {
    try {
        const pr::Sexp sequence = pr::ReadOne(bytes);
        for (const pr::Sexp& item : sequence.items) {
            if (pr::NameOf(item) != "cert") continue;
            const pr::Sexp* valid = pr::FindNamed(item, "valid");
            const pr::Sexp* start = valid ? FieldOf(*valid, "not-before") : nullptr;
            if (!start) return std::nullopt;
            return start->bytes;
        }
    } catch (const pr::Error&) {
    }
    return std::nullopt;
}

// The body as the producer toolkit reads it, for the check of the lists.
std::optional<pr::Sexp> ProducerBody(std::string_view bytes, bool* declaresSizes) {
    try {
        pr::Sexp manifest = pr::ReadOne(bytes);
        if (manifest.items.size() != 6 || pr::NameOf(manifest.items[5]) != "body")
            return std::nullopt;
        const pr::Sexp& version = manifest.items[1];
        *declaresSizes = version.items.size() == 3 && version.items[2].bytes == "1";
        return std::move(manifest.items[5]);
    } catch (const pr::Error&) {
        return std::nullopt;
    }
}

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
    const std::string storedBefore = fuzzsupport::ReadBytes(fuzzsupport::StoredCrlPath());
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzzsupport::WriteBytes(g_manifest, bytes);
    Vesk2ManifestContext* context = nullptr;
    if (CreateManifestContextA(&context, g_folder.c_str(), g_manifest.c_str(), "(install)") != 0) {
        return 0;
    }
    const std::uint32_t result = VerifyManifest(context, 0, 0);
    bool declaresSizes = false;
    const std::optional<pr::Sexp> body = ProducerBody(bytes, &declaresSizes);
    fuzzsupport::FolderOutcome outcome;
    outcome.folder = g_folder;
    outcome.body = body ? &*body : nullptr;
    outcome.declaresSizes = declaresSizes;
    outcome.extraPasses = true;
    outcome.codeOfCheckOnly = false;
    outcome.code = result;
    outcome.valid = GetValidEntries(context);
    outcome.invalid = GetInvalidEntries(context);
    outcome.missing = GetMissingEntries(context);
    outcome.extra = GetExtraEntries(context);
    fuzzsupport::CheckFolderOutcome(outcome);
    if (result == 0) {
        Check(!outcome.invalid && !outcome.missing,
              "a result of 0 with invalid or missing entries");
        CheckAccepted(bytes, outcome.valid);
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
    const std::string storedAfter = fuzzsupport::ReadBytes(fuzzsupport::StoredCrlPath());
    if (storedAfter != storedBefore) {
        const std::optional<std::string> was = NotBefore(storedBefore),
                                         now = NotBefore(storedAfter);
        Check(was.has_value(), "the fixed store's list has no not-before");
        Check(now && now->size() == was->size() && *now > *was,
              "the stored list replaced by one not issued strictly later");
    }
    return 0;
}
