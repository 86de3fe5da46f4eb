// SPDX-License-Identifier: Apache-2.0
#include "manifest_fixture.h"

#include "support/test_keys.h"
#include "support/trust_store.h"
#include "vesk2.h"

namespace manifesttest {
namespace {

// Certificates and manifests are both signed through this helper, so they share one scheme: RSA
// with PKCS #1 v1.5 padding over SHA-256.
vesk2::producer::Signer RsaSigner(const vesk2::producer::PrivateKey& key) {
    return vesk2::producer::Signer(key, vesk2::producer::SigAlg::Rsa15,
                                   vesk2::producer::HashAlg::Sha256);
}

}  // namespace

// SetUp puts this key in the trust store, and SigningCert issues with it by default.
const vesk2::producer::PrivateKey& Root() {
    return vesk2test::TestKey("rsa1");
}
const vesk2::producer::PrivateKey& Signer() {
    return vesk2test::TestKey("rsa2");
}
// Neither trusted by SetUp nor used as a default, so it can stand for an unrelated issuer or
// subject.
const vesk2::producer::PrivateKey& Other() {
    return vesk2test::TestKey("rsa3");
}

std::string HexSha256(const std::string& bytes) {
    return vesk2::producer::Hex(vesk2::producer::Digest(vesk2::producer::HashAlg::Sha256, bytes));
}

void ManifestTest::SetUp() {
    // The store directories are redirected before the test runs, so lookups use the temporary
    // trust entry written next.
    vesk2test::UseStoreDirectories(Global(), dir_ / "home");
    vesk2test::WriteAclEntry(
        Global() / "acl/root.acl",
        vesk2test::TrustEntry(Root(), vesk2::producer::ParsePlain("(install)"), true));
    WriteFile("top.txt", "top");
    WriteFile("a/one.txt", "1");
    WriteFile("a/two.txt", "2");
    WriteFile("b/c/deep.txt", "deep");
}

void ManifestTest::TearDown() {
    DeleteManifestContext(context_);
    vesk2test::ResetStoreDirectories();
}

void ManifestTest::WriteFile(const std::string& relative, const std::string& bytes) {
    fs::path path = Folder() / relative;
    fs::create_directories(path.parent_path());
    vesk2test::WriteFile(path, bytes);
}

// With the defaults, Root certifies Signer. Passing Other as issuer gives a certificate that is
// correctly signed but by a key SetUp does not trust.
vesk2::producer::SignedCert ManifestTest::SigningCert(const Sexp& tag, const Sexp* subject,
                                                      const vesk2::producer::PrivateKey* issuer) {
    const vesk2::producer::PrivateKey& by = issuer ? *issuer : Root();
    vesk2::producer::CertSpec plan;
    plan.issuer = by.Public();
    plan.subject = subject ? *subject : Signer().Public();
    plan.tag = tag;
    plan.validity = vesk2::producer::Validity{"2025-01-01_00:00:00", "2070-12-31_00:00:00"};
    Sexp cert = vesk2::producer::MakeCert(plan);
    return {cert, RsaSigner(by).Sign(cert)};
}

vesk2::producer::ManifestSpec ManifestTest::Plan(vesk2::producer::ManifestMode mode) {
    vesk2::producer::ManifestSpec plan;
    vesk2::producer::BodyOptions options;
    options.mode = mode;
    options.token = "tokn";
    // The body describes the folder at this moment, so a file changed afterwards no longer matches
    // the plan. Tests can edit the returned plan before passing it to Sign.
    plan.body = vesk2::producer::MakeBody(Folder(), options);
    plan.timeOfSigning = kTimeOfSigning;
    plan.chain = {SigningCert(vesk2::producer::ParsePlain("(install)"))};
    plan.tag = vesk2::producer::ParsePlain("(install)");
    return plan;
}

// The signing key is fixed, so a chain naming another subject does not fit the signature.
Sexp ManifestTest::Sign(const vesk2::producer::ManifestSpec& plan) {
    return vesk2::producer::MakeManifest(plan, RsaSigner(Signer()));
}

std::string ManifestTest::Write(const Sexp& manifest, const fs::path& path) {
    return WriteBytes(vesk2::producer::FileEncoding(manifest), path);
}

// An empty path means ManifestPath(). The bytes are returned so a test can alter them and write
// them again.
std::string ManifestTest::WriteBytes(const std::string& bytes, const fs::path& path) {
    vesk2test::WriteFile(path.empty() ? ManifestPath() : path, bytes);
    return bytes;
}

// One context exists at a time, so a pointer from an earlier call is dead after this. Clearing
// context_ is required because creation refuses an output that is not null.
Vesk2ManifestContext* ManifestTest::Context(const char* tag) {
    DeleteManifestContext(context_);
    context_ = nullptr;
    EXPECT_EQ(CreateManifestContextA(&context_, FolderText().c_str(),
                                     ManifestPath().string().c_str(), tag),
              0u);
    return context_;
}

}  // namespace manifesttest
