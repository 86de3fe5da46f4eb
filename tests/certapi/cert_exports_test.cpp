// SPDX-License-Identifier: Apache-2.0
// The certificate exports: reading certificate files into record lists,
// freeing them, verifying chains and listing the store.
#include <set>
#include <string>

#include "certapi_fixture.h"
#include "crypto/tessl.h"
#include "platform/memory.h"
#include "stores/cert_sequence.h"
#include "support/test_keys.h"
#include "vesk2.h"

namespace certapitest {
namespace {

const char kLeafTag[] = "(install (folder x))";

// The records of a list freed on every path out of a test.
struct Records {
    Vesk2CertRecord* first = nullptr;
    ~Records() {
        if (first) Vesk2CertFree(first);
    }
};

class CertExports : public CertApiTest {
  protected:
    // Leaf certified by Middle for the leaf tag, Middle by Root (trusted for
    // (install) with delegation).
    std::vector<Link> Chain() const {
        return {{MiddleKey(), LeafKey(), kLeafTag, false, Day(-1), Day(30), "leaf owner"},
                {RootKey(), MiddleKey(), "(install)", true, "", "", "middle owner"}};
    }
    void TrustRoot() { Trust("root.acl", RootKey(), "(install)"); }
};

TEST_F(CertExports, ReadsByBareNameAndByPathWithTheExtensionAddedWhenMissing) {
    WriteCertFile(HomeCerts() / "chain.cert", Chain());
    WriteCertFile(Folder("elsewhere") / "copy.cert", Chain());
    WriteCertFile(Folder("elsewhere") / "upper.CERT", Chain());
    const std::string elsewhere = (dir_ / "elsewhere").string();
    struct Case {
        std::string path;
        std::uint32_t code;
    } cases[] = {
        {"chain", 0},
        {"chain.cert", 0},
        {elsewhere + "/copy", 0},
        {elsewhere + "/copy.cert", 0},
        {elsewhere + "/upper.CERT", 0},
#if defined(_WIN32)
        {elsewhere + "\\copy", 0},
#else
        // A name holding '\\', beside the folder.
        {elsewhere + "\\copy", VESK2_ERR_FILE_OPEN},
#endif
        // A bare name is never looked for outside the home store, and a path
        // never in it.
        {"copy", VESK2_ERR_FILE_OPEN},
        {elsewhere + "/chain", VESK2_ERR_FILE_OPEN},
        {"", VESK2_ERR_INVALID_PARAM},
    };
    for (const Case& c : cases) {
        Records records;
        EXPECT_EQ(Vesk2CertReadA(&records.first, c.path.c_str()), c.code) << c.path;
        EXPECT_EQ(records.first != nullptr, c.code == 0) << c.path;
    }
    // The wide and context forms read the same.
    Records wide;
    EXPECT_EQ(Vesk2CertRead(&wide.first, u"chain"), 0u);
    Vesk2Context context{7};
    Records withContext;
    EXPECT_EQ(Vesk2CertReadCtx(&withContext.first, u"chain.cert", &context), 0u);
    ASSERT_NE(withContext.first, nullptr);
    EXPECT_EQ(static_cast<vesk2::stores::CertSequence*>(withContext.first->sequence)->Context(),
              &context);
}

TEST_F(CertExports, TwoCertificatesGiveTwoRecordsSharingOneSequence) {
    auto chain = Chain();
    WriteCertFile(HomeCerts() / "chain.cert", chain);
    Records records;
    ASSERT_EQ(Vesk2CertReadA(&records.first, "chain"), 0u);
    Vesk2CertRecord* first = records.first;
    ASSERT_NE(first, nullptr);
    Vesk2CertRecord* second = first->next;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->next, nullptr);
    EXPECT_EQ(first->sequence, second->sequence);

    EXPECT_EQ(first->size, 96u);
    EXPECT_STREQ(first->tag, kLeafTag);
    EXPECT_STREQ(second->tag, "(install)");
    EXPECT_STREQ(first->owner, "leaf owner");
    EXPECT_EQ(first->notBefore, DaySeconds(-1));
    EXPECT_EQ(first->notAfter, DaySeconds(30));
    EXPECT_EQ(second->notBefore, 0);
    EXPECT_EQ(second->notAfter, 0);
    EXPECT_EQ(first->propagate, 0u);
    EXPECT_EQ(second->propagate, 1u);

    const std::string leafKey = vesk2test::TestKeyDer("dsa1");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(first->publicKey), first->publicKeyLength),
              leafKey);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(second->publicKey), second->publicKeyLength),
              vesk2test::TestKeyDer("rsa2"));
    // (hash sha256 DIGEST) of each signature, the digest as raw bytes.
    for (int i = 0; i < 2; ++i) {
        const Vesk2CertRecord* record = i == 0 ? first : second;
        const Sexp entry = MakeEntry(chain[i]).signedCert.signature;
        const std::string expected = vesk2::producer::PrintableText(entry.items.at(1));
        EXPECT_EQ(std::string(record->signature, record->signatureLength), expected);
    }

    // Freeing the first record frees both and releases the sequence once.
    auto* sequence = static_cast<vesk2::stores::CertSequence*>(first->sequence);
    sequence->AddRef();
    EXPECT_EQ(Vesk2CertFree(records.first), 0u);
    records.first = nullptr;
    EXPECT_EQ(sequence->RefCount(), 1);
    sequence->Release();
}

TEST_F(CertExports, OwnerTextsAndAnEmptyFile) {
    // The owner text is what follows "owner"; a list of another name gives
    // none.
    auto first = MakeEntry({RootKey(), LeafKey(), "(install)", false, "", "", "(team a)"});
    auto second = MakeEntry({RootKey(), MiddleKey(), "(install)"});
    Sexp file = vesk2::producer::MakeCertFile({first, second});
    file.items.push_back(first.signedCert.cert);
    file.items.push_back(first.signedCert.signature);
    file.items.push_back(vesk2::producer::Named("note", {vesk2::producer::Atom("x")}));
    vesk2test::WriteFile(HomeCerts() / "owners.cert", vesk2::producer::FileEncoding(file));
    Records records;
    ASSERT_EQ(Vesk2CertReadA(&records.first, "owners"), 0u);
    ASSERT_NE(records.first, nullptr);
    ASSERT_NE(records.first->next, nullptr);
    ASSERT_NE(records.first->next->next, nullptr);
    EXPECT_STREQ(records.first->owner, "(team a)");
    EXPECT_STREQ(records.first->next->owner, "");
    EXPECT_EQ(records.first->next->next->owner, nullptr);

    // A file without certificates reads as no records.
    vesk2test::WriteFile(HomeCerts() / "empty.cert", "(8:sequence)");
    Vesk2CertRecord* none = reinterpret_cast<Vesk2CertRecord*>(1);
    EXPECT_EQ(Vesk2CertReadA(&none, "empty"), 0u);
    EXPECT_EQ(none, nullptr);
}

TEST_F(CertExports, NullArguments) {
    Vesk2CertRecord* records = nullptr;
    EXPECT_EQ(Vesk2CertRead(nullptr, u"chain"), VESK2_ERR_PARAM_NULL);
    EXPECT_EQ(Vesk2CertRead(&records, nullptr), VESK2_ERR_PARAM_NULL);
    EXPECT_EQ(Vesk2CertReadA(&records, nullptr), VESK2_ERR_PARAM_NULL);
    EXPECT_EQ(Vesk2CertFree(nullptr), VESK2_ERR_PARAM_NULL);
    EXPECT_EQ(Vesk2CertVerify(nullptr, kLeafTag, 0, 0), VESK2_ERR_PARAM_NULL);
    EXPECT_EQ(Vesk2CertVerifyFile(nullptr, kLeafTag, 0, 0), VESK2_ERR_PARAM_NULL);
    EXPECT_EQ(Vesk2CertVerifyFileA(nullptr, kLeafTag, 0, 0), VESK2_ERR_PARAM_NULL);
    EXPECT_EQ(CertFindA(nullptr), nullptr);  // an empty home store
}

TEST_F(CertExports, VerifiesTheChainForTheTagTakenFromARecord) {
    TrustRoot();
    WriteCertFile(HomeCerts() / "chain.cert", Chain());
    Records records;
    ASSERT_EQ(Vesk2CertReadA(&records.first, "chain"), 0u);
    ASSERT_NE(records.first, nullptr);
    EXPECT_EQ(Vesk2CertVerify(records.first, records.first->tag, 0, 0), 0u);
    // A period that meets the leaf's validity, and periods wholly after and
    // before it.
    EXPECT_EQ(Vesk2CertVerify(records.first, kLeafTag, DaySeconds(0), DaySeconds(40)), 0u);
    EXPECT_NE(Vesk2CertVerify(records.first, kLeafTag, DaySeconds(31), DaySeconds(40)), 0u);
    EXPECT_NE(Vesk2CertVerify(records.first, kLeafTag, DaySeconds(-9), DaySeconds(-2)), 0u);
    EXPECT_NE(Vesk2CertVerify(records.first, kLeafTag, DaySeconds(31), 0), 0u);
    // A wider tag than the leaf holds, and a tag text that does not parse.
    EXPECT_NE(Vesk2CertVerify(records.first, "(install)", 0, 0), 0u);
    EXPECT_NE(Vesk2CertVerify(records.first, "(install", 0, 0), 0u);

    // The file forms load and verify the same chain.
    const std::string path = (HomeCerts() / "chain.cert").string();
    EXPECT_EQ(Vesk2CertVerifyFileA("chain", kLeafTag, 0, 0), 0u);
    EXPECT_EQ(Vesk2CertVerifyFileA(path.c_str(), kLeafTag, 0, 0), 0u);
    EXPECT_EQ(Vesk2CertVerifyFile(u"chain.cert", kLeafTag, 0, 0), 0u);
    EXPECT_EQ(Vesk2CertVerifyFileA("missing", kLeafTag, 0, 0), VESK2_ERR_FILE_OPEN);
}

TEST_F(CertExports, VerificationFailures) {
    // No ACL at all: every chain fails with 54, whatever it holds.
    WriteCertFile(HomeCerts() / "chain.cert", Chain());
    EXPECT_EQ(Vesk2CertVerifyFileA("chain", kLeafTag, 0, 0), VESK2_ERR_ACL_ENTRY_NOT_FOUND);

    // The second signature made by another key than its certificate's
    // issuer: the signature check fails before the ACL is consulted.
    auto entries =
        std::vector<vesk2::producer::CertFileEntry>{MakeEntry(Chain()[0]), MakeEntry(Chain()[1])};
    entries[1].signedCert.signature =
        vesk2::producer::Signer(OtherKey()).Sign(entries[1].signedCert.cert);
    vesk2test::WriteFile(HomeCerts() / "forged.cert",
                         vesk2::producer::FileEncoding(vesk2::producer::MakeCertFile(entries)));
    EXPECT_EQ(Vesk2CertVerifyFileA("forged", kLeafTag, 0, 0), VESK2_ERR_SIGNATURE);
    // The right signer, but the signature of another certificate.
    entries[1].signedCert.signature =
        vesk2::producer::Signer(RootKey()).Sign(entries[0].signedCert.cert);
    vesk2test::WriteFile(HomeCerts() / "swapped.cert",
                         vesk2::producer::FileEncoding(vesk2::producer::MakeCertFile(entries)));
    EXPECT_NE(Vesk2CertVerifyFileA("swapped", kLeafTag, 0, 0), 0u);

    TrustRoot();
    EXPECT_EQ(Vesk2CertVerifyFileA("forged", kLeafTag, 0, 0), VESK2_ERR_SIGNATURE);
    // A certificate that names revocation lists none of which is stored.
    auto chain = Chain();
    chain[0].revocation = vesk2::producer::RevocationField(Tag("(revoke updates)"));
    Trust("revoke.acl", RootKey(), "(revoke updates)", false);
    WriteCertFile(HomeCerts() / "revocable.cert", chain);
    EXPECT_EQ(Vesk2CertVerifyFileA("revocable", kLeafTag, 0, 0), VESK2_ERR_CRL_NOT_FOUND);
}

TEST_F(CertExports, FindListsCertificateFiles) {
    WriteCertFile(HomeCerts() / "a.cert", Chain());
    WriteCertFile(HomeCerts() / "b.cert", Chain());
    vesk2test::WriteFile(HomeCerts() / "a.cert.bak", "x");
    vesk2test::WriteFile(HomeCerts() / "list.crl", "x");
    auto names = [](FileItem* list) {
        std::multiset<std::string> found;
        for (FileItem* item = list; item; item = item->next) {
            found.insert(item->nameUtf8);
            EXPECT_EQ(std::u16string(item->name).size(), std::string(item->nameUtf8).size());
        }
        FreeFileItemList(list);
        return found;
    };
    const std::multiset<std::string> both{"a.cert", "b.cert"};
    EXPECT_EQ(names(CertFind(nullptr)), both);
    EXPECT_EQ(names(CertFindA(nullptr)), both);
    EXPECT_EQ(names(CertFindA(HomeCerts().string().c_str())), both);
    EXPECT_EQ(CertFindA(Folder("empty").string().c_str()), nullptr);
    EXPECT_EQ(CertFindA((dir_ / "absent").string().c_str()), nullptr);
}

// A list export raises nothing and hands out no partial list: with any
// allocation failing, the listing is the whole store or nothing.
TEST_F(CertExports, FindRunningOutOfMemoryGivesTheWholeListOrNone) {
    WriteCertFile(HomeCerts() / "a.cert", Chain());
    WriteCertFile(HomeCerts() / "b.cert", Chain());
    const std::string folder = HomeCerts().string();
    for (std::int64_t n = 0;; ++n) {
        vesk2::platform::MemFailAfter(n);
        FileItem* list = CertFindA(folder.c_str());
        const bool injected = vesk2::platform::MemFailureInjected();
        vesk2::platform::MemFailNever();
        std::multiset<std::string> found;
        for (FileItem* item = list; item; item = item->next) found.insert(item->nameUtf8);
        FreeFileItemList(list);
        if (!injected) {
            EXPECT_EQ(found, (std::multiset<std::string>{"a.cert", "b.cert"}));
            break;
        }
        EXPECT_TRUE(found.empty() || found.size() == 2) << "after " << n << " allocations";
        ASSERT_LT(n, 100000) << "no end";
    }
}

TEST_F(CertExports, RunningOutOfMemoryWhileReadingLeavesNothingBehind) {
    WriteCertFile(HomeCerts() / "chain.cert", Chain());
    for (std::int64_t n = 0;; ++n) {
        Vesk2CertRecord* records = nullptr;
        vesk2::platform::MemFailAfter(n);
        const std::uint32_t result = Vesk2CertReadA(&records, "chain");
        const bool injected = vesk2::platform::MemFailureInjected();
        vesk2::platform::MemFailNever();
        if (result == 0) {
            ASSERT_NE(records, nullptr);
            ASSERT_NE(records->next, nullptr);
            EXPECT_STREQ(records->next->tag, "(install)");
            Vesk2CertFree(records);
            break;
        }
        ASSERT_TRUE(injected) << "failed without a failed allocation: " << result;
        // Memory (the library's code or the crypto module's), or the file
        // that could not be read into memory.
        EXPECT_TRUE(result == VESK2_ERR_MEM_ALLOC || result == VESK2_ERR_FILE_OPEN ||
                    result == TESSL_ERR_NO_MEMORY)
            << result;
        EXPECT_EQ(records, nullptr);
    }
}

}  // namespace
}  // namespace certapitest
