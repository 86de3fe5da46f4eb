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
    explicit Source(const Sexp& expression) : ByteSource(producer::FileEncoding(expression)) {}
};

}  // namespace

const producer::PrivateKey& RootKey() {
    return vesk2test::TestKey("rsa1");
}
const producer::PrivateKey& MiddleKey() {
    return vesk2test::TestKey("rsa2");
}
const producer::PrivateKey& LeafKey() {
    return vesk2test::TestKey("rsa3");
}
const producer::PrivateKey& OtherKey() {
    return vesk2test::TestKey("dsa1");
}

std::string Day(int days) {
    return producer::FormatTime(static_cast<std::int64_t>(std::time(nullptr)) +
                                static_cast<std::int64_t>(days) * 86400);
}

Sexp Tag(std::string_view plain) {
    return producer::ParsePlain(plain, "tag");
}

Sexp Sequence(const Sexp& tag, const std::string& notBefore, const std::string& notAfter,
              const Sexp& crl, const producer::PrivateKey& signer) {
    return vesk2test::SignedCrlSequence(tag, notBefore, notAfter, crl, signer);
}

Sexp CertOf(const producer::PrivateKey& issuer, const Sexp& subject, const Sexp& tag,
            bool propagate) {
    producer::CertSpec plan;
    plan.issuer = issuer.Public();
    plan.subject = subject;
    plan.tag = tag;
    plan.propagate = propagate;
    return producer::MakeCert(plan);
}

Ref<KvVesk2::SExpression> ToList(const Sexp& expression) {
    Source source(expression);
    Ref<KvVesk2::SExpression> list;
    EXPECT_EQ(KvVesk2::ReadList(list.Out(), &source.buffer, nullptr), 0u);
    return list;
}

Ref<KvVesk2::CrlSequence> ToSequence(const Sexp& sequence) {
    Source source(sequence);
    Ref<KvVesk2::CrlSequence> read(new KvVesk2::CrlSequence(nullptr));
    read->SetStoreLocation(KvVesk2::kLocationGlobal);
    EXPECT_EQ(read->ParseSequence(&source.buffer), 0u);
    return read;
}

Ref<KvVesk2::Cert> ToCert(const Sexp& cert) {
    Source source(cert);
    Ref<KvVesk2::Cert> read(new KvVesk2::Cert(nullptr));
    EXPECT_EQ(read->Parse(&source.buffer), 0u);
    return read;
}

void StoreTest::SetUp() {
    vesk2test::UseStoreDirectories(Global(), Home());
}

void StoreTest::TearDown() {
    vesk2test::ResetStoreDirectories();
}

void StoreTest::WriteAcl(const std::string& fileName, const producer::AclEntrySpec& plan,
                         const fs::path& folder) {
    vesk2test::WriteAclEntry((folder.empty() ? AclFolder() : folder) / fileName, plan);
}

void StoreTest::TrustKey(const std::string& fileName, const producer::PrivateKey& key,
                         const Sexp& tag, bool propagate) {
    WriteAcl(fileName, vesk2test::TrustEntry(key, tag, propagate));
}

fs::path StoreTest::StoredPath(const Sexp& tag) const {
    return CertFolder() / producer::CrlFileName(tag);
}

fs::path StoreTest::StoreSequence(const Sexp& sequence) {
    const fs::path path = vesk2test::StoredSequencePath(CertFolder(), sequence);
    vesk2test::WriteFile(path, producer::FileEncoding(sequence));
    return path;
}

Ref<KvVesk2::SExpression> StoreTest::ImportAcl() {
    Ref<KvVesk2::SExpression> acl;
    EXPECT_EQ(KvVesk2::AclEntry::Import(acl.Out(), nullptr, nullptr, nullptr), 0u);
    return acl;
}

}  // namespace storetest
