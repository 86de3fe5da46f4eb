// SPDX-License-Identifier: Apache-2.0
// The certificate store: certificate files by name and path, the listing of
// the store, and the verification of a chain with its revocation check.
#include <set>
#include <string>
#include <vector>

#include "interface/file_item.h"
#include "platform/text.h"
#include "sexp/byte_buffer.h"
#include "sexp/time_stamp.h"
#include "stores/cert_sequence.h"
#include "trust_fixture.h"
#include "vesk2.h"

namespace storetest {
namespace {

using vesk2::sexp::SExpression;
using vesk2::stores::CertSequence;

const Sexp kInstall = Tag("(install)");
const Sexp kUpdates = Tag("(revoke updates)");

std::u16string Wide(const fs::path& path) {
    return vesk2::platform::ToUtf16(path.string());
}

// Signs the certificate with whatever key is passed and does not compare it with the issuer. The
// caller has to pair them, or the chain fails its signature check.
vesk2::producer::CertFileEntry Signed(const Sexp& cert, const vesk2::producer::PrivateKey& signer,
                                      const std::string& owner = "owner") {
    return {{cert, vesk2::producer::Signer(signer).Sign(cert)}, owner};
}

// The chain leaf first: Middle to Leaf, then Root to Middle.
std::vector<vesk2::producer::CertFileEntry> Chain(const std::optional<Sexp>& revocation = {}) {
    // The leaf certificate is issued by Middle, whose own authority comes from the Root
    // certificate after it. Verification can therefore succeed only if the ACL trusts Root. The
    // optional revocation field is put on the leaf alone.
    vesk2::producer::CertSpec leaf;
    leaf.issuer = MiddleKey().Public();
    leaf.subject = LeafKey().Public();
    leaf.tag = kInstall;
    leaf.revocation = revocation;
    return {Signed(vesk2::producer::MakeCert(leaf), MiddleKey()),
            Signed(CertOf(RootKey(), MiddleKey().Public(), kInstall, true), RootKey())};
}

// Takes over the list: the names are copied out first and then the whole list is freed, so the
// caller must not use the pointer again. A null list gives an empty set. A set is returned because
// the listing order is not part of the check.
std::set<std::string> Names(FileItem* list) {
    std::set<std::string> names;
    for (FileItem* item = list; item; item = item->next) {
        names.insert(vesk2::platform::ToUtf8(item->name));
    }
    FreeFileItemList(list);
    return names;
}

// Fixture that writes certificate files into the home store, loads them by name and verifies them.
// Tests that verify go through VerifyChain, so they cover the file format and the lookup as well
// as the verification itself.
class CertStoreTest : public StoreTest {
  protected:
    fs::path HomeCerts() const { return Home() / "cert"; }
    void WriteCertFile(const fs::path& path,
                       const std::vector<vesk2::producer::CertFileEntry>& chain) {
        fs::create_directories(path.parent_path());
        vesk2test::WriteFile(path,
                             vesk2::producer::FileEncoding(vesk2::producer::MakeCertFile(chain)));
    }
    vesk2::platform::Result Load(Ref<CertSequence>* out, const std::u16string& name,
                                 std::uint32_t location = vesk2::sexp::kLocationHome) {
        return vesk2::stores::LoadCertFile(out->Out(), name.c_str(), location, nullptr);
    }
    std::uint32_t VerifyChain(const std::vector<vesk2::producer::CertFileEntry>& chain,
                              const Sexp& tag = kInstall) {
        // The same file is overwritten on each call, so several chains can be verified in one test
        // without the files of earlier calls being found.
        WriteCertFile(HomeCerts() / "chain.cert", chain);
        Ref<CertSequence> sequence;
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and do not
        // compile in a function that returns one. The early return below takes their place, with a
        // number that none of the expected codes equals.
        EXPECT_EQ(Load(&sequence, u"chain"), vesk2::platform::kOk);
        if (!sequence) return 0xFFFFFFFF;
        Ref<SExpression> wanted = ToList(tag);
        return sequence->Verify(nullptr, wanted.Get(), nullptr, nullptr).Code();
    }
};

TEST_F(CertStoreTest, LoadCertFileByNameAndByPath) {
    WriteCertFile(HomeCerts() / "mine.cert", Chain());
    WriteCertFile(HomeCerts() / "upper.CERT", Chain());
    WriteCertFile(Folder("elsewhere") / "file.cert", Chain());

    Ref<CertSequence> sequence;
    ASSERT_EQ(Load(&sequence, u"mine"), vesk2::platform::kOk);
    // Each triple is a certificate, its signature and its owner list, so the count is 1 + 2 * 3 =
    // 7.
    EXPECT_EQ(sequence->Count(), 7u);  // "sequence" and two triples
    EXPECT_EQ(Load(&sequence, u"mine.cert"), vesk2::platform::kOk);
    EXPECT_EQ(Load(&sequence, u"upper.CERT"), vesk2::platform::kOk);
    // With the explicit location the folder comes from the path, but a missing ".cert" is still
    // added.
    EXPECT_EQ(Load(&sequence, Wide(Folder("elsewhere") / "file"), vesk2::sexp::kLocationExplicit),
              vesk2::platform::kOk);
    EXPECT_EQ(
        Load(&sequence, Wide(Folder("elsewhere") / "file.cert"), vesk2::sexp::kLocationExplicit),
        vesk2::platform::kOk);

    EXPECT_EQ(Load(&sequence, u"absent"), VESK2_ERR_FILE_OPEN);
    EXPECT_EQ(Load(&sequence, u""), VESK2_ERR_INVALID_PARAM);
    CertSequence* held = sequence.Get();
    // Loads once more after the failures above so that the Ref holds a sequence. Its raw pointer
    // then serves as an output slot that is already taken, which LoadCertFile must refuse.
    ASSERT_EQ(Load(&sequence, u"mine"), vesk2::platform::kOk);
    held = sequence.Get();
    EXPECT_EQ(vesk2::stores::LoadCertFile(&held, u"mine", vesk2::sexp::kLocationHome, nullptr),
              VESK2_ERR_INVALID_PARAM);
}

TEST_F(CertStoreTest, MissingHomeStoreIsCreatedByTheLookup) {
    Ref<CertSequence> sequence;
    EXPECT_EQ(Load(&sequence, u"nothing"), VESK2_ERR_FILE_OPEN);
    // The failed lookup has a side effect: it leaves the store folder behind, although no
    // certificate was found.
    EXPECT_TRUE(fs::is_directory(HomeCerts()));
}

TEST_F(CertStoreTest, ParseForms) {
    const std::string chain = vesk2::producer::FileEncoding(vesk2::producer::MakeCertFile(Chain()));
    // The last certificate and signature without their owner list.
    const std::string withoutOwner = chain.substr(0, chain.rfind("(5:owner")) + ")";
    struct Case {
        const char* what;
        std::string bytes;
        std::uint32_t result;
    } cases[] = {
        {"a chain", chain, 0},
        {"an empty sequence", "(8:sequence)", 0},
        {"no owner list", withoutOwner, VESK2_ERR_INVALID_DATA},
        {"not a sequence", "(4:cert(6:issuer))", VESK2_ERR_INVALID_DATA},
        {"cut short", chain.substr(0, chain.size() - 1), VESK2_ERR_FILE_OPEN},
    };
    for (const Case& c : cases) {
        vesk2::sexp::ByteBuffer buffer;
        ASSERT_EQ(buffer.AttachCopy(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size())),
                  vesk2::platform::kOk);
        // Parse hands out a reference that the caller must release. On failure the pointer stays
        // null, which the second check in the loop holds for every case.
        CertSequence* sequence = nullptr;
        EXPECT_EQ(CertSequence::Parse(&sequence, &buffer, nullptr).Code(), c.result) << c.what;
        EXPECT_EQ(sequence != nullptr, c.result == 0) << c.what;
        if (sequence) {
            if (c.bytes == "(8:sequence)") {
                // An empty sequence parses but has nothing to verify. The method and the free
                // function must agree on the complete Result here, not just on its code.
                const vesk2::platform::Result invalid =
                    vesk2::platform::Result::Library(VESK2_ERR_INVALID_SEQUENCE);
                EXPECT_EQ(sequence->Verify(nullptr, nullptr, nullptr, nullptr), invalid);
                EXPECT_EQ(
                    vesk2::stores::VerifyCertSequence(sequence, nullptr, nullptr, nullptr, nullptr),
                    invalid);
            }
            sequence->Release();
        }
    }
}

TEST_F(CertStoreTest, CertFindListsTheStore) {
    EXPECT_EQ(::CertFind(nullptr), nullptr);  // no store folder yet
    fs::create_directories(HomeCerts());
    EXPECT_EQ(::CertFind(nullptr), nullptr);  // an empty one
    // The contents are no certificates, so the listing goes by file name. The extension matches in
    // either case, and it has to be the last one: "a.cert.bak" is left out.
    for (const char* name : {"a.cert", "B.CERT", "a.cert.bak", "c.crl"}) {
        vesk2test::WriteFile(HomeCerts() / name, "x");
    }
    EXPECT_EQ(Names(::CertFind(nullptr)), (std::set<std::string>{"a.cert", "B.CERT"}));
    fs::create_directories(Folder("other"));
    vesk2test::WriteFile(Folder("other") / "z.cert", "x");
    EXPECT_EQ(Names(::CertFind(Wide(Folder("other")).c_str())), (std::set<std::string>{"z.cert"}));
}

TEST_F(CertStoreTest, VerifyAChain) {
    TrustKey("root.acl", RootKey(), kInstall, true);
    EXPECT_EQ(VerifyChain(Chain()), 0u);
    // The chain grants (install). A request for (write) lies outside it, while (install app) only
    // narrows the grant with a further element and is covered.
    EXPECT_EQ(VerifyChain(Chain(), Tag("(write)")), VESK2_ERR_NOT_AUTHORIZED);
    EXPECT_EQ(VerifyChain(Chain(), Tag("(install app)")), 0u);
}

TEST_F(CertStoreTest, VerifyChecksSignaturesBeforeAnythingElse) {
    // No ACL exists: a bad signature is reported, not the missing ACL.
    std::vector<vesk2::producer::CertFileEntry> chain = Chain();
    // Signs the unchanged Root certificate with a foreign key. The signature is well-formed and
    // the certificate still names Root as issuer, so the mismatch shows up only when the signature
    // is checked against Root's key.
    chain[1].signedCert.signature =
        vesk2::producer::Signer(OtherKey()).Sign(chain[1].signedCert.cert);
    EXPECT_EQ(VerifyChain(chain), VESK2_ERR_SIGNATURE);
    EXPECT_EQ(VerifyChain(Chain()), VESK2_ERR_ACL_ENTRY_NOT_FOUND);
}

TEST_F(CertStoreTest, VerifyChecksRevocation) {
    TrustKey("root.acl", RootKey(), kInstall, true);
    // Root must also be trusted for (revoke updates), as a stored list counts through an ACL entry
    // for its own tag.
    TrustKey("revoke.acl", RootKey(), kUpdates);
    // The leaf names lists that the store lacks.
    EXPECT_EQ(VerifyChain(Chain(vesk2::producer::RevocationField(kUpdates))),
              VESK2_ERR_CRL_NOT_FOUND);
    // The middle key is revoked by a stored list.
    StoreSequence(Sequence(kUpdates, Day(-10), Day(30),
                           vesk2::producer::MakeCrl(
                               {}, {vesk2::producer::RevokeKey(MiddleKey().Public(), Day(-20))})));
    // This chain has no revocation field, yet it is refused: a stored list applies to the keys in
    // a chain even if no certificate asks for it.
    EXPECT_EQ(VerifyChain(Chain()), VESK2_ERR_CERT_REVOKED);
    // A clean list satisfies the leaf's revocation field.
    StoreSequence(Sequence(kUpdates, Day(-10), Day(30)));
    EXPECT_EQ(VerifyChain(Chain(vesk2::producer::RevocationField(kUpdates))), 0u);
}

}  // namespace
}  // namespace storetest
