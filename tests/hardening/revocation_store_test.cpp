// SPDX-License-Identifier: Apache-2.0
// The revocation-list store under lists that are authentic but harmful: an
// older list offered after a newer one, and a list larger than the store
// reads back, two lists of the same dates. Each is carried by a manifest that is verified twice, as
// the second verification shows what the first left in the store.
#include <chrono>
#include <string>
#include <vector>

#include "hardening_fixture.h"
#include "sexp/byte_buffer.h"

namespace hardeningtest {
namespace {

constexpr const char* kNotAfter = "2070-12-31_00:00:00";

// A list of (revoke updates) signed by "rsa1" from `notBefore` to kNotAfter.
Sexp ListFrom(const std::string& notBefore,
              const std::vector<vesk2::producer::CrlItem>& keys = {}) {
    vesk2::producer::CrlSequenceSpec plan;
    plan.crl = vesk2::producer::MakeCrl({}, keys);
    plan.tag = RevokeTag();
    plan.validity = vesk2::producer::Validity{notBefore, kNotAfter};
    return vesk2::producer::MakeCrlSequence(plan, vesk2::producer::Signer(Key("rsa1")));
}

// A list revoking `count` keys that no certificate here has.
Sexp LargeList(std::size_t count) {
    std::vector<vesk2::producer::CrlItem> keys;
    for (std::size_t i = 0; i < count; ++i) {
        std::string digest(32, 'k');
        for (std::size_t b = 0; b < sizeof i; ++b) digest[b] = static_cast<char>(i >> (8 * b));
        keys.push_back(
            {vesk2::producer::HashSexp(vesk2::producer::HashAlg::Sha256, digest), Day(-20)});
    }
    return ListFrom(Day(-5), keys);
}

class RevocationStore : public HardeningTest {
  protected:
    void SetUp() override {
        HardeningTest::SetUp();
        WriteTrustStore();
        folder_ = WriteSampleFolder();
        manifest_ = Folder("data.manifest");
    }
    // Signs the sample folder with `crls` in the manifest.
    void SignWith(const std::vector<Sexp>& crls) {
        vesk2::producer::ManifestSpec plan = ManifestSpecOf(folder_, false);
        plan.crls = crls;
        vesk2test::WriteFile(manifest_, SignManifest(plan));
    }
    std::int64_t Verify() { return VerifyFolder(folder_.string(), manifest_.string()); }
    std::string Stored() const { return vesk2test::ReadFile(StoredCrl()); }

    fs::path folder_;
    fs::path manifest_;
};

TEST_F(RevocationStore, AnOlderListNeverUnrevokesAKey) {
    // The newer list revokes the signer's key; the manifest still carries
    // the authority's older one, which revokes nothing.
    const Sexp newer =
        ListFrom(Day(-3), {vesk2::producer::RevokeKey(Key("rsa3").Public(), Day(-3))});
    vesk2test::WriteFile(StoredCrl(), vesk2::producer::FileEncoding(newer));
    SignWith({ListFrom(Day(-10))});
    // The signing certificate leaves the chain.
    EXPECT_EQ(Verify(), VESK2_ERR_SIGNING_CERT_ORDER);
    EXPECT_TRUE(Stored() == vesk2::producer::FileEncoding(newer));
    EXPECT_EQ(Verify(), VESK2_ERR_SIGNING_CERT_ORDER);
}

// Lists dated by the day: a morning list that revokes nothing and an urgent
// afternoon list, of the same dates, that revokes the signer. Whichever is
// stored stays, offered through a manifest or through the import; an offered
// copy of the stored list leaves the file as it is (its time is unchanged).
TEST_F(RevocationStore, AListOfTheSameDatesNeverReplacesTheStoredOne) {
    const std::string issued = Day(-3);
    const Sexp morning = ListFrom(issued);
    const Sexp afternoon =
        ListFrom(issued, {vesk2::producer::RevokeKey(Key("rsa3").Public(), issued)});
    const fs::path offered = Folder("offered");
    fs::create_directories(offered);
    struct Case {
        const char* what;
        Sexp stored, offer;
    } cases[] = {
        {"morning stored, afternoon offered", morning, afternoon},
        {"afternoon stored, morning offered", afternoon, morning},
        {"the stored list offered again", morning, morning},
    };
    for (const Case& c : cases) {
        for (const bool byManifest : {true, false}) {
            const std::string what = std::string(c.what) + (byManifest ? ", manifest" : ", import");
            const std::string kept = vesk2::producer::FileEncoding(c.stored);
            vesk2test::WriteFile(StoredCrl(), kept);
            // Any rewrite would give the file the present time.
            const fs::file_time_type before =
                fs::last_write_time(StoredCrl()) - std::chrono::hours(48);
            fs::last_write_time(StoredCrl(), before);
            const bool storedRevokes = kept == vesk2::producer::FileEncoding(afternoon);
            const bool offerRevokes =
                vesk2::producer::FileEncoding(c.offer) == vesk2::producer::FileEncoding(afternoon);
            if (byManifest) {
                SignWith({c.offer});
                EXPECT_EQ(Verify(),
                          storedRevokes || offerRevokes ? VESK2_ERR_SIGNING_CERT_ORDER : 0)
                    << what;
            } else {
                vesk2test::WriteFile(offered / "list.crl", vesk2::producer::FileEncoding(c.offer));
                EXPECT_EQ(Vesk2ImportCrlsA(offered.string().c_str()), 0u) << what;
            }
            EXPECT_TRUE(Stored() == kept) << what;
            EXPECT_TRUE(fs::last_write_time(StoredCrl()) == before) << what;
            // What the store kept decides a manifest without lists.
            SignWith({});
            EXPECT_EQ(Verify(), storedRevokes ? VESK2_ERR_SIGNING_CERT_ORDER : 0) << what;
        }
    }
}

TEST_F(RevocationStore, AListLargerThanTheStoreReadsIsNeverStored) {
    const Sexp large = LargeList(13000);
    ASSERT_GT(vesk2::producer::FileEncoding(large).size(),
              static_cast<std::size_t>(vesk2::sexp::ByteBuffer::kDefaultLimit));
    const std::string before = Stored();
    SignWith({large});
    EXPECT_EQ(Verify(), 0);
    EXPECT_TRUE(Stored() == before);
    EXPECT_EQ(Verify(), 0);
}

TEST_F(RevocationStore, AStoredFileTooLargeToReadIsHealedByAGoodList) {
    vesk2test::WriteFile(StoredCrl(), vesk2::producer::FileEncoding(LargeList(13000)));
    // Without a list in the manifest the certificate asking for one has
    // none at hand, yet the verification runs: it does not fail with 3.
    SignWith({});
    EXPECT_EQ(Verify(), VESK2_ERR_NOT_AUTHORIZED);
    SignWith({NewerSequence()});
    EXPECT_EQ(Verify(), 0);
    EXPECT_TRUE(Stored() == vesk2::producer::FileEncoding(NewerSequence()));
    SignWith({});
    EXPECT_EQ(Verify(), 0);
}

}  // namespace
}  // namespace hardeningtest
