// SPDX-License-Identifier: Apache-2.0
// Tampering with a signed folder, its manifest's chain or its revocation
// lists: each case must fail, or report the change in its list.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "manifest_fixture.h"
#include "platform/text.h"

using namespace manifesttest;

namespace {

const Sexp kInstall = vesk2::producer::ParsePlain("(install)");
const Sexp kUpdates = vesk2::producer::ParsePlain("(revoke updates)");

// Scheme and hash are spelled out because a Signer given only an RSA key would take RsaPss.
vesk2::producer::Signer RsaSigner(const vesk2::producer::PrivateKey& key) {
    return vesk2::producer::Signer(key, vesk2::producer::SigAlg::Rsa15,
                                   vesk2::producer::HashAlg::Sha256);
}

// Adds to the base fixture what revocation needs: an ACL entry that lets Root speak for (revoke
// updates), and builders for lists and for a certificate that depends on them. Tests alter a
// manifest plan, sign and write it, then read the code from Verify or the names in the context's
// lists.
class Tamper : public ManifestTest {
  protected:
    void SetUp() override {
        ManifestTest::SetUp();
        // Root may also publish revocation lists.
        vesk2::producer::AclEntrySpec revoke;
        revoke.subject = Root().Public();
        revoke.tag = kUpdates;
        vesk2test::WriteFile(Global() / "acl/revoke.acl",
                             vesk2::producer::FileEncoding(vesk2::producer::MakeAclEntry(revoke)));
        // Accepted revocation lists are kept in this folder, as SharedStoreName checks below, so
        // what one verification stores can affect the next.
        fs::create_directories(Global() / "cert");
    }
    std::uint32_t Verify() { return VerifyManifest(Context(), 0, 0); }
    // A revocation-list sequence for (revoke updates), valid at signing.
    static Sexp Crl(const Sexp& crl, const vesk2::producer::PrivateKey& by) {
        vesk2::producer::CrlSequenceSpec plan;
        plan.crl = crl;
        plan.tag = kUpdates;
        plan.validity = {"2025-06-01_00:00:00", "2069-01-01_00:00:00"};
        return vesk2::producer::MakeCrlSequence(plan, RsaSigner(by));
    }
    // Root's certificate for Signer that asks for the (revoke updates) lists.
    static vesk2::producer::SignedCert Revocable() {
        vesk2::producer::CertSpec cert;
        cert.issuer = Root().Public();
        cert.subject = Signer().Public();
        cert.tag = kInstall;
        // This field makes the certificate depend on a list for kUpdates: without one from a
        // trusted key, verification fails even though the signature on the certificate is good.
        cert.revocation = vesk2::producer::RevocationField(kUpdates);
        Sexp made = vesk2::producer::MakeCert(cert);
        return {made, RsaSigner(Root()).Sign(made)};
    }
    // An item without a name gives an empty string, because building a std::string from a null
    // pointer is undefined.
    static std::vector<std::string> Names(const FileItem* list) {
        std::vector<std::string> names;
        for (; list; list = list->next) names.push_back(list->nameUtf8 ? list->nameUtf8 : "");
        return names;
    }
};

TEST_F(Tamper, ChainAndRevocationCases) {
    // The key is revoked from 2025-07-01, which lies inside the validity Crl gives its lists,
    // 2025-06-01 to 2069-01-01.
    const Sexp revokeSigner = vesk2::producer::MakeCrl(
        {}, {vesk2::producer::RevokeKey(Signer().Public(), "2025-07-01_00:00:00")});
    struct Case {
        const char* what;
        std::function<void(vesk2::producer::ManifestSpec&)> change;
        bool fails;
    } cases[] = {
        {"signing key revoked by Root's list",
         [&](vesk2::producer::ManifestSpec& s) { s.crls = {Crl(revokeSigner, Root())}; }, true},
        {"the same list signed by an untrusted key",
         [&](vesk2::producer::ManifestSpec& s) { s.crls = {Crl(revokeSigner, Other())}; }, false},
        {"signing certificate asks for a list nobody has",
         [&](vesk2::producer::ManifestSpec& s) { s.chain = {Revocable()}; }, true},
        {"the list it asks for comes signed by an untrusted key",
         [&](vesk2::producer::ManifestSpec& s) {
             s.chain = {Revocable()};
             // The list is empty and revokes nobody, so the case turns on who signed it. The next
             // case differs only in having Root sign, and must pass.
             s.crls = {Crl(vesk2::producer::MakeCrl({}, {}), Other())};
         },
         true},
        {"the list it asks for comes from Root",
         [&](vesk2::producer::ManifestSpec& s) {
             s.chain = {Revocable()};
             s.crls = {Crl(vesk2::producer::MakeCrl({}, {}), Root())};
         },
         false},
        {"signing certificate for another purpose",
         [&](vesk2::producer::ManifestSpec& s) {
             s.chain = {SigningCert(vesk2::producer::ParsePlain("(uninstall)"))};
         },
         true},
    };
    for (const Case& c : cases) {
        // Every case starts from a new plan, so one case's chain or lists do not carry over into
        // the next.
        vesk2::producer::ManifestSpec plan = Plan();
        c.change(plan);
        Write(Sign(plan));
        std::uint32_t r = Verify();
        if (c.fails) {
            // Any nonzero code counts, so these cases show that verification fails but not for
            // which reason.
            EXPECT_NE(r, 0u) << c.what;
        } else {
            EXPECT_EQ(r, 0u) << c.what;
        }
        // Empties the store between cases. Otherwise Root's list from the first case could still
        // revoke Signer's key in the second, which must pass.
        fs::remove_all(Global() / "cert");
        fs::create_directories(Global() / "cert");
    }
}

TEST_F(Tamper, LetterCaseTwinOnDiskIsReported) {
#if defined(_WIN32)
    // GTEST_SKIP returns from the test, so on Windows nothing below it runs.
    GTEST_SKIP() << "Linux only: a Windows folder cannot hold two names that differ in case only";
#endif
    Write(Sign(Plan()));
    // Written after signing, so the manifest has no entry for this spelling.
    WriteFile("a/ONE.txt", "evil");
    // An extra file does not make verification fail. The code stays 0, and the list of extra files
    // is the only sign of the twin, so a caller has to read that list.
    EXPECT_EQ(Verify(), 0u);
    std::vector<std::string> extra = Names(context_->extra);
    EXPECT_NE(std::find(extra.begin(), extra.end(), FolderText() + "/a/ONE.txt"), extra.end());
}

}  // namespace

namespace {

// Two revocation tags whose text is the same, "(revoke a b)": the store
// keeps both under one file name.
const Sexp kTwoAtoms = vesk2::producer::Named(
    "tag", {vesk2::producer::List({vesk2::producer::Atom("revoke"), vesk2::producer::Atom("a"),
                                   vesk2::producer::Atom("b")})});
// Here "a b" is one atom with a space in it: 3:a b, where kTwoAtoms has 1:a1:b. The tags are
// different expressions, although their printed text is alike.
const Sexp kOneAtom = vesk2::producer::Named(
    "tag",
    {vesk2::producer::List({vesk2::producer::Atom("revoke"), vesk2::producer::Atom("a b")})});

// Sets up two authorities, each trusted for one of the two tags: Root for kTwoAtoms and Other for
// kOneAtom. Since both tags lead to one file name in the store, the tests can see whether a list
// from one authority displaces a list from the other.
class SharedStoreName : public ManifestTest {
  protected:
    void SetUp() override {
        ManifestTest::SetUp();
        Trust("revoke.acl", Root(), kTwoAtoms);
        Trust("other.acl", Other(), kOneAtom);
    }
    void Trust(const char* file, const vesk2::producer::PrivateKey& key, const Sexp& tag) {
        vesk2::producer::AclEntrySpec entry;
        entry.subject = key.Public();
        entry.tag = tag;
        vesk2test::WriteFile(Global() / "acl" / file,
                             vesk2::producer::FileEncoding(vesk2::producer::MakeAclEntry(entry)));
    }
    // The end date is a parameter so that a test can make one list outlive another.
    static Sexp List(const Sexp& crl, const Sexp& tag, const vesk2::producer::PrivateKey& by,
                     const char* notAfter) {
        vesk2::producer::CrlSequenceSpec plan;
        plan.crl = crl;
        plan.tag = tag;
        plan.validity = {"2025-06-01_00:00:00", notAfter};
        return vesk2::producer::MakeCrlSequence(plan, RsaSigner(by));
    }
    // Signs a new manifest carrying these lists and returns the verification code. The cert folder
    // is not emptied between calls, so lists stored by an earlier call still count.
    std::uint32_t VerifyWith(std::vector<Sexp> crls) {
        vesk2::producer::ManifestSpec plan = Plan();
        plan.crls = std::move(crls);
        Write(Sign(plan));
        return VerifyManifest(Context(), 0, 0);
    }
};

// The order of the three runs matters, since they share one store. The first stores Root's
// revocation, the second offers Other's list, which runs to 2069 against Root's 2068, and the
// third brings no list at all, so its failure rests on what the store still holds.
TEST_F(SharedStoreName, AnotherAuthorityCannotReplaceAStoredList) {
    const Sexp revokesSigner = vesk2::producer::MakeCrl(
        {}, {vesk2::producer::RevokeKey(Signer().Public(), "2025-07-01_00:00:00")});
    // Root's list revoking Signer's key reaches the store.
    EXPECT_NE(VerifyWith({List(revokesSigner, kTwoAtoms, Root(), "2068-01-01_00:00:00")}), 0u);
    // The list has to be stored even though that verification failed. If it were not, the later
    // runs would say nothing about replacing it.
    ASSERT_TRUE(fs::exists(Global() / "cert" / vesk2::producer::CrlFileName(kTwoAtoms)));
    // Other, trusted only for its own lists, offers a longer-lived empty one.
    EXPECT_NE(VerifyWith({List(vesk2::producer::MakeCrl({}, {}), kOneAtom, Other(),
                               "2069-01-01_00:00:00")}),
              0u);
    // Signer's key stays revoked.
    EXPECT_NE(VerifyWith({}), 0u);
}

}  // namespace
