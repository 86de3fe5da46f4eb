// SPDX-License-Identifier: Apache-2.0
#include "certapi_fixture.h"

#include <ctime>

#include "support/test_keys.h"
#include "support/trust_store.h"
#include "vesk2.h"

namespace certapitest {

const vesk2::producer::PrivateKey& RootKey() {
    return vesk2test::TestKey("rsa1");
}
const vesk2::producer::PrivateKey& MiddleKey() {
    return vesk2test::TestKey("rsa2");
}
const vesk2::producer::PrivateKey& LeafKey() {
    return vesk2test::TestKey("dsa1");
}
const vesk2::producer::PrivateKey& OtherKey() {
    return vesk2test::TestKey("rsa3");
}

std::int64_t DaySeconds(int days) {
    // Whole seconds of today's midnight keep the dates stable within a test.
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    // Rounds down to midnight UTC before adding days: with now = 100000 and days = 1, 100000 -
    // 13600 + 86400 gives 172800. Negative days give past midnights.
    return now - now % 86400 + static_cast<std::int64_t>(days) * 86400;
}

std::string Day(int days) {
    return vesk2::producer::FormatTime(DaySeconds(days));
}

Sexp Tag(const std::string& plain) {
    return vesk2::producer::ParsePlain(plain, "tag");
}

vesk2::producer::CertFileEntry MakeEntry(const Link& link) {
    vesk2::producer::CertSpec plan;
    plan.issuer = link.issuer->Public();
    plan.subject = link.subject->Public();
    plan.tag = Tag(link.tag);
    plan.propagate = link.propagate;
    // Without either date the certificate gets no validity at all; with one date, the other bound
    // stays unset instead of becoming an empty text.
    if (!link.notBefore.empty() || !link.notAfter.empty()) {
        vesk2::producer::Validity validity;
        if (!link.notBefore.empty()) validity.notBefore = link.notBefore;
        if (!link.notAfter.empty()) validity.notAfter = link.notAfter;
        plan.validity = validity;
    }
    plan.revocation = link.revocation;
    Sexp cert = vesk2::producer::MakeCert(plan);
    // Signs the finished certificate, so every field, the revocation included, must be set on the
    // link beforehand. A certificate changed later no longer matches its signature.
    Sexp signature = vesk2::producer::Signer(*link.issuer).Sign(cert);
    return {{cert, signature}, link.owner};
}

Sexp CrlSequence(const std::string& tag, const std::string& notBefore, const std::string& notAfter,
                 const vesk2::producer::PrivateKey& signer) {
    return vesk2test::SignedCrlSequence(Tag(tag), notBefore, notAfter,
                                        vesk2::producer::MakeCrl({}, {}), signer);
}

fs::path CertApiTest::Folder(const std::string& name) const {
    fs::path folder = dir_ / name;
    fs::create_directories(folder);
    return folder;
}

void CertApiTest::SetUp() {
    fs::create_directories(Home());
    fs::create_directories(Global());
    ASSERT_EQ(Vesk2HomeDirectoryA(Home().string().c_str()), 0u);
    ASSERT_EQ(Vesk2GlobalDirectoryA(Global().string().c_str()), 0u);
}

void CertApiTest::TearDown() {
    // The library holds these settings beyond the fixture's life, so they are replaced while dir_
    // still exists.
    Vesk2HomeDirectoryA("");
    Vesk2GlobalDirectoryA("");
}

void CertApiTest::Trust(const std::string& fileName, const vesk2::producer::PrivateKey& key,
                        const std::string& tag, bool propagate) {
    vesk2test::WriteAclEntry(Global() / "acl" / fileName,
                             vesk2test::TrustEntry(key, Tag(tag), propagate));
}

fs::path CertApiTest::WriteCertFile(const fs::path& path, const std::vector<Link>& chain) {
    std::vector<vesk2::producer::CertFileEntry> entries;
    // Keeps the order of the chain; the tests put the leaf first and expect it as the first
    // record.
    for (const Link& link : chain) entries.push_back(MakeEntry(link));
    fs::create_directories(path.parent_path());
    vesk2test::WriteFile(path,
                         vesk2::producer::FileEncoding(vesk2::producer::MakeCertFile(entries)));
    return path;
}

fs::path CertApiTest::WriteSequence(const Sexp& sequence, const fs::path& path) {
    // Without a path the file name follows from the sequence's tag, so a second sequence for the
    // same tag replaces the first.
    const fs::path target =
        path.empty() ? vesk2test::StoredSequencePath(CrlStore(), sequence) : path;
    vesk2test::WriteFile(target, vesk2::producer::FileEncoding(sequence));
    return target;
}

}  // namespace certapitest
