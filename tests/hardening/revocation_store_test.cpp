// The revocation-list store under lists that are authentic but harmful: an
// older list offered after a newer one. Each is carried by a manifest that
// is verified twice, as the second verification shows what the first left
// in the store.
#include <string>
#include <vector>

#include "hardening_fixture.h"

namespace hardeningtest {
namespace {

constexpr const char* kNotAfter = "2070-12-31_00:00:00";

// A list of (revoke updates) signed by "rsa1" from `notBefore` to kNotAfter.
Sexp ListFrom(const std::string& notBefore, const std::vector<producer::CrlItem>& keys = {}) {
    producer::CrlSequenceSpec plan;
    plan.crl = producer::MakeCrl({}, keys);
    plan.tag = RevokeTag();
    plan.validity = producer::Validity{notBefore, kNotAfter};
    return producer::MakeCrlSequence(plan, producer::Signer(Key("rsa1")));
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
        producer::ManifestSpec plan = ManifestSpecOf(folder_, false);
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
    const Sexp newer = ListFrom(Day(-3), {producer::RevokeKey(Key("rsa3").Public(), Day(-3))});
    vesk2test::WriteFile(StoredCrl(), producer::FileEncoding(newer));
    SignWith({ListFrom(Day(-10))});
    // The signing certificate leaves the chain.
    EXPECT_EQ(Verify(), VESK2_ERR_SIGNING_CERT_ORDER);
    EXPECT_TRUE(Stored() == producer::FileEncoding(newer));
    EXPECT_EQ(Verify(), VESK2_ERR_SIGNING_CERT_ORDER);
}

}  // namespace
}  // namespace hardeningtest
