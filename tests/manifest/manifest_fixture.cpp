#include "manifest_fixture.h"

#include "support/test_keys.h"
#include "support/trust_store.h"
#include "vesk2.h"

namespace manifesttest {
namespace {

producer::Signer RsaSigner(const producer::PrivateKey& key) {
    return producer::Signer(key, producer::SigAlg::Rsa15, producer::HashAlg::Sha256);
}

}  // namespace

const producer::PrivateKey& Root() {
    return vesk2test::TestKey("rsa1");
}
const producer::PrivateKey& Signer() {
    return vesk2test::TestKey("rsa2");
}
const producer::PrivateKey& Other() {
    return vesk2test::TestKey("rsa3");
}

std::string HexSha256(const std::string& bytes) {
    return producer::Hex(producer::Digest(producer::HashAlg::Sha256, bytes));
}

void ManifestTest::SetUp() {
    vesk2test::UseStoreDirectories(Global(), dir_ / "home");
    vesk2test::WriteAclEntry(
        Global() / "acl/root.acl",
        vesk2test::TrustEntry(Root(), producer::ParsePlain("(install)"), true));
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

producer::SignedCert ManifestTest::SigningCert(const Sexp& tag, const Sexp* subject,
                                               const producer::PrivateKey* issuer) {
    const producer::PrivateKey& by = issuer ? *issuer : Root();
    producer::CertSpec plan;
    plan.issuer = by.Public();
    plan.subject = subject ? *subject : Signer().Public();
    plan.tag = tag;
    plan.validity = producer::Validity{"2025-01-01_00:00:00", "2070-12-31_00:00:00"};
    Sexp cert = producer::MakeCert(plan);
    return {cert, RsaSigner(by).Sign(cert)};
}

producer::ManifestSpec ManifestTest::Plan(producer::ManifestMode mode) {
    producer::ManifestSpec plan;
    producer::BodyOptions options;
    options.mode = mode;
    options.token = "tokn";
    plan.body = producer::MakeBody(Folder(), options);
    plan.timeOfSigning = kTimeOfSigning;
    plan.chain = {SigningCert(producer::ParsePlain("(install)"))};
    plan.tag = producer::ParsePlain("(install)");
    return plan;
}

Sexp ManifestTest::Sign(const producer::ManifestSpec& plan) {
    return producer::MakeManifest(plan, RsaSigner(Signer()));
}

std::string ManifestTest::Write(const Sexp& manifest, const fs::path& path) {
    return WriteBytes(producer::FileEncoding(manifest), path);
}

std::string ManifestTest::WriteBytes(const std::string& bytes, const fs::path& path) {
    vesk2test::WriteFile(path.empty() ? ManifestPath() : path, bytes);
    return bytes;
}

Vesk2ManifestContext* ManifestTest::Context(const char* tag) {
    DeleteManifestContext(context_);
    context_ = nullptr;
    EXPECT_EQ(CreateManifestContextA(&context_, FolderText().c_str(),
                                     ManifestPath().string().c_str(), tag),
              0u);
    return context_;
}

}  // namespace manifesttest
