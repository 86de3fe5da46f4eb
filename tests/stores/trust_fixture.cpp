// SPDX-License-Identifier: Apache-2.0
#include "trust_fixture.h"

#include <ctime>

#include "sexp/readers.h"
#include "spki/cert.h"
#include "stores/acl_entry.h"
#include "stores/crl_sequence.h"
#include "support/byte_source.h"
#include "support/test_keys.h"
#include "support/trust_store.h"

namespace storetest {

namespace {

// A byte source over a copy of the expression's file encoding.
struct Source : vesk2test::ByteSource {
    // The functions below keep a Source as a local while they parse, so its buffer stays valid
    // until the read has finished.
    explicit Source(const Sexp& expression)
        : ByteSource(vesk2::producer::FileEncoding(expression)) {}
};

}  // namespace

// The roles exist only by convention: each function picks a fixed key by name, so changing a name
// here changes the signer or subject in every test using that role.
const vesk2::producer::PrivateKey& RootKey() {
    return vesk2test::TestKey("rsa1");
}
const vesk2::producer::PrivateKey& MiddleKey() {
    return vesk2test::TestKey("rsa2");
}
const vesk2::producer::PrivateKey& LeafKey() {
    return vesk2test::TestKey("rsa3");
}
const vesk2::producer::PrivateKey& OtherKey() {
    return vesk2test::TestKey("dsa1");
}

// Counts from the current time, so Day(-1) is 86400 seconds ago. Each call reads the clock anew,
// and two calls with the same argument can differ; keep the text if it is needed twice. The
// product is formed in 64 bits because 32 would overflow beyond 24855 days.
std::string Day(int days) {
    return vesk2::producer::FormatTime(static_cast<std::int64_t>(std::time(nullptr)) +
                                       static_cast<std::int64_t>(days) * 86400);
}

Sexp Tag(std::string_view plain) {
    return vesk2::producer::ParsePlain(plain, "tag");
}

Sexp Sequence(const Sexp& tag, const std::string& notBefore, const std::string& notAfter,
              const Sexp& crl, const vesk2::producer::PrivateKey& signer) {
    return vesk2test::SignedCrlSequence(tag, notBefore, notAfter, crl, signer);
}

Sexp CertOf(const vesk2::producer::PrivateKey& issuer, const Sexp& subject, const Sexp& tag,
            bool propagate) {
    // Only the issuer's public key goes in; signing is left to the caller. Fields not set here
    // keep their defaults, so a test that needs a revocation field fills in its own CertSpec.
    vesk2::producer::CertSpec plan;
    plan.issuer = issuer.Public();
    plan.subject = subject;
    plan.tag = tag;
    plan.propagate = propagate;
    return vesk2::producer::MakeCert(plan);
}

Ref<vesk2::sexp::SExpression> ToList(const Sexp& expression) {
    Source source(expression);
    Ref<vesk2::sexp::SExpression> list;
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. After a
    // failed read the test is marked as failed but continues with whatever the reference holds.
    EXPECT_EQ(vesk2::sexp::ReadList(list.Out(), &source.buffer, nullptr), vesk2::platform::kOk);
    return list;
}

Ref<vesk2::stores::CrlSequence> ToSequence(const Sexp& sequence) {
    Source source(sequence);
    Ref<vesk2::stores::CrlSequence> read(new vesk2::stores::CrlSequence(nullptr));
    // Set before the sequence is handed out, because tests call UpdateStore on the result.
    read->SetStoreLocation(vesk2::sexp::kLocationGlobal);
    EXPECT_EQ(read->ParseSequence(&source.buffer), vesk2::platform::kOk);
    return read;
}

Ref<vesk2::spki::Cert> ToCert(const Sexp& cert) {
    Source source(cert);
    Ref<vesk2::spki::Cert> read(new vesk2::spki::Cert(nullptr));
    EXPECT_EQ(read->Parse(&source.buffer), vesk2::platform::kOk);
    return read;
}

void StoreTest::SetUp() {
    // The global directory comes first, then home.
    vesk2test::UseStoreDirectories(Global(), Home());
}

void StoreTest::TearDown() {
    vesk2test::ResetStoreDirectories();
}

void StoreTest::WriteAcl(const std::string& fileName, const vesk2::producer::AclEntrySpec& plan,
                         const fs::path& folder) {
    // An empty folder stands for the ACL folder, which is how TrustKey's entries get there.
    vesk2test::WriteAclEntry((folder.empty() ? AclFolder() : folder) / fileName, plan);
}

void StoreTest::TrustKey(const std::string& fileName, const vesk2::producer::PrivateKey& key,
                         const Sexp& tag, bool propagate) {
    WriteAcl(fileName, vesk2test::TrustEntry(key, tag, propagate));
}

fs::path StoreTest::StoredPath(const Sexp& tag) const {
    // The name derives from the tag alone, so an older and a newer list for one tag share a file.
    return CertFolder() / vesk2::producer::CrlFileName(tag);
}

fs::path StoreTest::StoreSequence(const Sexp& sequence) {
    // Writes the file directly, without UpdateStore, so a test can plant any list as its starting
    // state. The path must agree with StoredPath for tests that plant a list and later read the
    // updated one.
    const fs::path path = vesk2test::StoredSequencePath(CertFolder(), sequence);
    vesk2test::WriteFile(path, vesk2::producer::FileEncoding(sequence));
    return path;
}

Ref<vesk2::sexp::SExpression> StoreTest::ImportAcl() {
    Ref<vesk2::sexp::SExpression> acl;
    // Reads the entries from the store, so call it after the TrustKey or WriteAcl calls whose
    // entries it should find.
    EXPECT_EQ(vesk2::stores::AclEntry::Import(acl.Out(), nullptr, nullptr, nullptr),
              vesk2::platform::kOk);
    return acl;
}

}  // namespace storetest
