// SPDX-License-Identifier: Apache-2.0
#include "hardening_fixture.h"

#include <ctime>
#include <map>
#include <set>

#include "platform/memory.h"
#include "platform/text.h"
#include "sexp/byte_buffer.h"
#include "sexp/readers.h"
#include "stores/store_directories.h"
#include "vesk2.h"

namespace hardeningtest {

const vesk2::producer::PrivateKey& Key(const std::string& name) {
    // Never freed, so no destructor runs at exit while another static may still use a key. Map
    // nodes do not move, so a returned reference stays valid when further keys are loaded.
    static auto* keys = new std::map<std::string, vesk2::producer::PrivateKey>();
    auto it = keys->find(name);
    if (it == keys->end()) {
        it = keys->emplace(name, vesk2::producer::PrivateKey::Load(fs::path(VESK2_TEST_DATA) /
                                                                   "keys" / (name + ".pem")))
                 .first;
    }
    return it->second;
}

std::string Day(int days) {
    // The day count is widened before it is multiplied: from 24856 days on, the seconds would
    // overflow 32 bits. A negative count gives a past date.
    return vesk2::producer::FormatTime(static_cast<std::int64_t>(std::time(nullptr)) +
                                       static_cast<std::int64_t>(days) * 86400);
}

Sexp InstallTag() {
    return vesk2::producer::ParsePlain("(install)");
}
Sexp RevokeTag() {
    return vesk2::producer::ParsePlain("(revoke updates)");
}

std::vector<vesk2::producer::SignedCert> Chain() {
    auto certify = [](const char* issuer, const char* subject, bool revocable) {
        vesk2::producer::CertSpec plan;
        plan.issuer = Key(issuer).Public();
        plan.subject = Key(subject).Public();
        plan.propagate = true;
        plan.tag = InstallTag();
        // Opens at Day(-30), so the manifest's time of signing, Day(-1), lies inside the window.
        plan.validity = vesk2::producer::Validity{Day(-30), Day(3650)};
        if (revocable) plan.revocation = vesk2::producer::RevocationField(RevokeTag());
        vesk2::producer::Sexp cert = vesk2::producer::MakeCert(plan);
        return vesk2::producer::SignedCert{cert, vesk2::producer::Signer(Key(issuer)).Sign(cert)};
    };
    static const std::vector<vesk2::producer::SignedCert> chain = {certify("rsa1", "rsa2", true),
                                                                   certify("rsa2", "rsa3", false)};
    return chain;
}

Sexp RevocationSequence(int from, int to, const std::vector<vesk2::producer::CrlItem>& certs,
                        const std::vector<vesk2::producer::CrlItem>& keys) {
    vesk2::producer::CrlSequenceSpec plan;
    plan.crl = vesk2::producer::MakeCrl(certs, keys);
    plan.tag = RevokeTag();
    // The dates are taken at each call, so two calls with the same arguments can differ in their
    // bytes. A caller that compares bytes has to keep one result.
    plan.validity = vesk2::producer::Validity{Day(from), Day(to)};
    return vesk2::producer::MakeCrlSequence(plan, vesk2::producer::Signer(Key("rsa1")));
}

Sexp NewerSequence() {
    // Kept so that the list inside a manifest and the bytes a test later expects in the store are
    // the same.
    static const Sexp newer = RevocationSequence(-2, 4000);
    return newer;
}

vesk2::producer::ManifestSpec ManifestSpecOf(const fs::path& folder, bool withCrl) {
    vesk2::producer::ManifestSpec plan;
    vesk2::producer::BodyOptions options;
    options.token = "tokn";
    plan.body = vesk2::producer::MakeBody(folder, options);
    plan.timeOfSigning = Day(-1);
    std::vector<vesk2::producer::SignedCert> chain = Chain();
    // Chain() begins at "rsa1", the manifest with the certificate of its own signer, so the two
    // change places.
    plan.chain = {chain[1], chain[0]};
    if (withCrl) plan.crls = {NewerSequence()};
    plan.tag = InstallTag();
    return plan;
}

std::string SignManifest(const vesk2::producer::ManifestSpec& plan) {
    vesk2::producer::Signer signer(Key("rsa3"), vesk2::producer::SigAlg::Rsa15,
                                   vesk2::producer::HashAlg::Sha256);
    return vesk2::producer::FileEncoding(vesk2::producer::MakeManifest(plan, signer));
}

std::int64_t VerifyFolder(const std::string& folder, const std::string& manifest, const char* tag,
                          std::uint32_t threads) {
    Vesk2ManifestContext* context = nullptr;
    std::uint32_t code = CreateManifestContextA(&context, folder.c_str(), manifest.c_str(), tag);
    if (code != 0) return code;
    if (threads != 0) SetVerifyThreads(context, threads);
    code = VerifyManifest(context, 0, 0);
    DeleteManifestContext(context);
    return code;
}

Ref<vesk2::sexp::SExpression> ToList(const Sexp& expression) {
    return ToList(vesk2::producer::FileEncoding(expression));
}

Ref<vesk2::sexp::SExpression> ToList(const std::string& fileEncoding) {
    vesk2::sexp::ByteBuffer source;
    EXPECT_EQ(
        source.AttachCopy(fileEncoding.data(), static_cast<std::int32_t>(fileEncoding.size())),
        vesk2::platform::kOk);
    Ref<vesk2::sexp::SExpression> list;
    vesk2::sexp::ReadList(list.Out(), &source, nullptr);
    return list;
}

void HardeningTest::SetUp() {
    fs::create_directories(Global());
    fs::create_directories(Home());
    ASSERT_EQ(
        vesk2::stores::SetGlobalDirectory(vesk2::platform::ToUtf16(Global().string()).c_str()), 0u);
    ASSERT_EQ(vesk2::stores::SetHomeDirectory(vesk2::platform::ToUtf16(Home().string()).c_str()),
              0u);
}

void HardeningTest::TearDown() {
    vesk2::platform::MemFailNever();
    vesk2::stores::SetGlobalDirectory(u"");
    vesk2::stores::SetHomeDirectory(u"");
}

fs::path HardeningTest::StoredCrl() const {
    return Global() / "cert" / vesk2::producer::CrlFileName(RevokeTag());
}

// Can be called again at any time: the sweeps use it before each run to put the old revocation
// list back over a newer one.
void HardeningTest::WriteTrustStore() {
    fs::create_directories(Global() / "acl");
    fs::create_directories(Global() / "cert");
    vesk2::producer::AclEntrySpec install;
    install.subject = Key("rsa1").Public();
    install.propagate = true;
    install.tag = InstallTag();
    vesk2test::WriteFile(Global() / "acl" / "install.acl",
                         vesk2::producer::FileEncoding(vesk2::producer::MakeAclEntry(install)));
    vesk2::producer::AclEntrySpec revoke;
    revoke.subject = Key("rsa1").Public();
    revoke.tag = RevokeTag();
    vesk2test::WriteFile(Global() / "acl" / "revoke.acl",
                         vesk2::producer::FileEncoding(vesk2::producer::MakeAclEntry(revoke)));
    // Encoded once, so that each rewrite gives the same bytes and a test can compare the file with
    // what it read earlier.
    static const std::string stored = vesk2::producer::FileEncoding(RevocationSequence(-30, 3650));
    vesk2test::WriteFile(StoredCrl(), stored);
}

void HardeningTest::WriteFileIn(const fs::path& folder, const std::string& relative,
                                const std::string& bytes) {
    fs::path path = folder / relative;
    fs::create_directories(path.parent_path());
    vesk2test::WriteFile(path, bytes);
}

fs::path HardeningTest::WriteSampleFolder() {
    fs::path folder = Folder("data");
    WriteFileIn(folder, "top.txt", "top");
    WriteFileIn(folder, "a/one.txt", "1");
    WriteFileIn(folder, "a/two.txt", "2");
    WriteFileIn(folder, "b/c/deep.txt", "deep");
    return folder;
}

std::int64_t Sweep(const SweepSpec& plan) {
    const std::set<std::int64_t> memory(plan.memoryCodes);
    plan.prepare();
    const std::int64_t expected = plan.operation();
    plan.check(expected);
    // With an operation of three allocations, n = 0, 1 and 2 each make one fail; n = 3 is never
    // reached, so that run counts as free of failures and 3 is returned. The bound ends a sweep
    // whose operation would otherwise go on failing.
    for (std::int64_t n = 0; n < 1000000; ++n) {
        plan.prepare();
        // Armed only after `prepare`, whose own allocations must neither fail nor be counted.
        vesk2::platform::MemFailAfter(n);
        std::int64_t code = 0;
        bool escaped = false;
        try {
            code = plan.operation();
        } catch (...) {
            escaped = true;
        }
        // Asked before disarming. Disarming then comes before any expectation or `check`, so that
        // these do not run with a failure armed.
        const bool injected = vesk2::platform::MemFailureInjected();
        vesk2::platform::MemFailNever();
        if (escaped) {
            ADD_FAILURE() << plan.name << ": allocation " << n << " failing: an exception escaped";
            return n;
        }
        if (!injected) {
            EXPECT_EQ(code, expected) << plan.name << ": the run without a failure";
            return n;
        }
        // The expected result is allowed too, as an operation may get over a failed allocation.
        EXPECT_TRUE(code == expected || memory.count(code))
            << plan.name << ": allocation " << n << " failing gives " << code << ", expected "
            << expected << " or a memory code";
        plan.check(code);
        // Stops at the first bad n instead of repeating the message for the rest. It looks at the
        // whole test, so a failure from before the sweep ends it here as well.
        if (testing::Test::HasFailure()) return n;
    }
    ADD_FAILURE() << plan.name << " never ran without a failure";
    return -1;
}

}  // namespace hardeningtest
