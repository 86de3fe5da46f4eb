// SPDX-License-Identifier: Apache-2.0
// Revocation checking of a certificate chain: statuses from stored and
// manifest lists, removals, the store refresh and the statistics text.
#include <memory>
#include <string>
#include <vector>

#include "log_watch.h"
#include "sexp/byte_buffer.h"
#include "sexp/time_stamp.h"
#include "spki/cert.h"
#include "stores/crl_sequence.h"
#include "stores/revocation_check.h"
#include "trust_fixture.h"

namespace storetest {
namespace {

using vesk2::sexp::SExpression;
using vesk2::sexp::TimeStamp;
using vesk2::spki::Cert;

// This tag ties three things together: the ACL entry written in SetUp, the lists signed under it
// and the revocation field of the certificates. A list serves a certificate only where they agree.
const Sexp kUpdates = Tag("(revoke updates)");

// The check on SetData also runs for the text "yesterday" in a later test, so unreadable text is
// expected to be accepted here and to fail only when the time is used.
Ref<TimeStamp> Stamp(const std::string& text) {
    Ref<TimeStamp> stamp(new TimeStamp(nullptr));
    EXPECT_EQ(stamp->SetData(text.data(), static_cast<std::uint32_t>(text.size()), 0),
              vesk2::platform::kOk);
    return stamp;
}

// A leaf certificate; with a revocation field naming the lists of `crlTag`.
Sexp LeafCert(bool revocable, const Sexp& crlTag = kUpdates) {
    vesk2::producer::CertSpec plan;
    plan.issuer = MiddleKey().Public();
    plan.subject = LeafKey().Public();
    plan.tag = Tag("(install)");
    // The field changes the certificate's bytes and therefore its hash. LeafCert(false) and
    // LeafCert(true) are two different certificates to a list, although key and tag are equal.
    if (revocable) plan.revocation = vesk2::producer::RevocationField(crlTag);
    return vesk2::producer::MakeCert(plan);
}

// The manifest's certificate list: a name atom, then the certificates.
Ref<SExpression> Chain(const std::vector<Sexp>& certs) {
    // The name atom counts as a child, so Count() is one more than the number of certificates: 2
    // for a chain of one. Positions are therefore read through CertAt.
    Ref<SExpression> chain;
    EXPECT_EQ(SExpression::CreateNamed(chain.Out(), "certificates", nullptr), vesk2::platform::kOk);
    for (const Sexp& cert : certs)
        EXPECT_EQ(chain->Append(ToCert(cert).Detach()), vesk2::platform::kOk);
    return chain;
}

// Index 0 is the first certificate, since the walk begins at the node after the name atom. The
// index must be below the number of certificates, as the walk does not test for the end. The
// pointer is borrowed from the chain.
Cert* CertAt(const SExpression* chain, int index) {
    vesk2::sexp::ChildNode* node = chain->FirstNode()->next;
    while (index-- > 0) node = node->next;
    return dynamic_cast<Cert*>(node->element);
}

// A byte source over the manifest's "(3:crl" element holding the lists.
std::unique_ptr<vesk2::sexp::ByteBuffer> CrlSection(const std::vector<Sexp>& sequences) {
    // Without sequences the section still holds its name, which is how tests state that the
    // manifest brings no lists.
    Sexp section = vesk2::producer::Named("crl");
    for (const Sexp& sequence : sequences) section.items.push_back(sequence);
    std::string bytes = vesk2::producer::FileEncoding(section);
    auto buffer = std::make_unique<vesk2::sexp::ByteBuffer>();
    // `bytes` ends with this function while the buffer lives on, so the buffer needs its own copy.
    EXPECT_EQ(buffer->AttachCopy(bytes.data(), static_cast<std::int32_t>(bytes.size())),
              vesk2::platform::kOk);
    return buffer;
}

// Gives each test an ACL that trusts RootKey for the update lists, and a period to check against.
// Lists signed by another key, such as OtherKey, fail verification under this ACL.
class RevocationTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        TrustKey("revoke.acl", RootKey(), kUpdates);
        // The period runs from three days ago to today. Dates in the tests are chosen around its
        // start: Day(-4) lies before it, Day(-2) inside it.
        start_ = Stamp(Day(-3));
        end_ = Stamp(Day(0));
    }

    // CheckRevocations over the chain with the stored lists only; returns
    // the status of each certificate.
    std::vector<std::uint32_t> Statuses(const std::vector<Sexp>& certs, TimeStamp* start,
                                        TimeStamp* end) {
        // The check writes its verdict into the Cert objects of the chain. Building a new chain
        // for each call keeps a status of an earlier call from showing through.
        Ref<SExpression> chain = Chain(certs);
        Ref<SExpression> none(new SExpression(nullptr));
        // Imported on every call, so that ACL files written by the test since SetUp take effect.
        Ref<SExpression> acl = ImportAcl();
        std::string statistics;
        EXPECT_EQ(vesk2::stores::CheckRevocations(chain.Get(), none.Get(), start, end, acl.Get(),
                                                  &statistics),
                  vesk2::platform::kOk);
        std::vector<std::uint32_t> statuses;
        for (std::size_t i = 0; i < certs.size(); ++i) {
            statuses.push_back(CertAt(chain.Get(), static_cast<int>(i))->Status());
        }
        return statuses;
    }

    // Tests that pass null in place of these run the check without a period, which changes how
    // expiry and revocation times are judged.
    Ref<TimeStamp> start_, end_;
};

// A revoked key condemns each certificate issued to it, with or without a revocation field. This
// differs from a listed certificate, which is only NON_CRITICALLY_REVOKED and depends on the
// period start.
TEST_F(RevocationTest, RevokedKeyIsCritical) {
    const Sexp crl =
        vesk2::producer::MakeCrl({}, {vesk2::producer::RevokeKey(LeafKey().Public(), Day(-30))});
    StoreSequence(Sequence(kUpdates, Day(-10), Day(30), crl));
    // The key counts whatever the period and the revocation field.
    EXPECT_EQ(Statuses({LeafCert(false), LeafCert(true)}, start_.Get(), end_.Get()),
              (std::vector<std::uint32_t>{vesk2::spki::CRITICALLY_REVOKED,
                                          vesk2::spki::CRITICALLY_REVOKED}));
    // A list of revoked keys that its authority did not sign revokes nothing.
    StoreSequence(Sequence(kUpdates, Day(-10), Day(30), crl, OtherKey()));
    // The second list has the same tag and so takes the place of the first in the store. The
    // certificate has no revocation field and asks for no list, hence NOT_REVOKED; with the field,
    // a list that fails verification would leave it REVOCATION_UNCHECKED.
    EXPECT_EQ(Statuses({LeafCert(false)}, start_.Get(), end_.Get()),
              (std::vector<std::uint32_t>{vesk2::spki::NOT_REVOKED}));
}

// A listing counts when its time is at or before the start of the period. With the start at
// Day(-3), Day(-4) and the start itself revoke, while Day(-2) leaves the certificate valid for
// this period.
TEST_F(RevocationTest, RevokedCertificateAgainstThePeriodStart) {
    const Sexp cert = LeafCert(true);
    // The middle case copies the text of start_ instead of calling Day(-3) again, so the two times
    // are equal to the second. 19 is the length of a stamp such as "2000-01-01_00:00:00".
    struct Case {
        const char* what;
        std::string revokedAt;
        std::uint32_t status;
    } cases[] = {
        {"revoked before the period", Day(-4), vesk2::spki::NON_CRITICALLY_REVOKED},
        {"revoked at its start", std::string(reinterpret_cast<const char*>(start_->Data()), 19),
         vesk2::spki::NON_CRITICALLY_REVOKED},
        {"revoked after its start", Day(-2), vesk2::spki::NOT_REVOKED},
    };
    // Each list replaces the one before it. The Day(-2) list is left in the store at the end, and
    // the check without a period below reads that same list as a revocation.
    for (const Case& c : cases) {
        StoreSequence(Sequence(
            kUpdates, Day(-10), Day(30),
            vesk2::producer::MakeCrl({vesk2::producer::RevokeCertificate(cert, c.revokedAt)}, {})));
        EXPECT_EQ(Statuses({cert}, start_.Get(), end_.Get())[0], c.status) << c.what;
    }
    // Without a period any listing revokes.
    EXPECT_EQ(Statuses({cert}, nullptr, nullptr)[0], vesk2::spki::NON_CRITICALLY_REVOKED);
}

// A list settles the question when its tag matches, its signature verifies and it did not end
// before the period began. Against a start of Day(-3), an end at Day(-20) is too early, but an end
// at Day(-1) suffices although the period runs on to Day(0).
TEST_F(RevocationTest, RevocationFieldNeedsAVerifiedCoveringList) {
    const Sexp cert = LeafCert(true);
    // Names the certificate as revoked. If the list signed by OtherKey were believed, the status
    // would be NON_CRITICALLY_REVOKED, so REVOCATION_UNCHECKED shows that its content was ignored.
    const Sexp listed =
        vesk2::producer::MakeCrl({vesk2::producer::RevokeCertificate(cert, Day(-30))}, {});
    struct Case {
        const char* what;
        std::vector<Sexp> stored;
        std::uint32_t status;
    } cases[] = {
        {"no list at all", {}, vesk2::spki::REVOCATION_UNCHECKED},
        {"a list of another tag",
         {Sequence(Tag("(revoke other)"), Day(-10), Day(30))},
         vesk2::spki::REVOCATION_UNCHECKED},
        {"a list whose signature does not verify",
         {Sequence(kUpdates, Day(-10), Day(30), listed, OtherKey())},
         vesk2::spki::REVOCATION_UNCHECKED},
        {"an expired list",
         {Sequence(kUpdates, Day(-30), Day(-20))},
         vesk2::spki::REVOCATION_UNCHECKED},
        {"a list that covers the period",
         {Sequence(kUpdates, Day(-10), Day(30))},
         vesk2::spki::NOT_REVOKED},
        {"a list that ended within the period",
         {Sequence(kUpdates, Day(-30), Day(-1))},
         vesk2::spki::NOT_REVOKED},
    };
    for (const Case& c : cases) {
        // Removes the lists of the previous case, which could otherwise answer for a case that is
        // meant to find none.
        fs::remove_all(CertFolder());
        // RootKey may sign lists of the other tag too, so that case fails because the tag does not
        // match the certificate's field, not because the signer lacks the right.
        TrustKey("other.acl", RootKey(), Tag("(revoke other)"));
        for (const Sexp& sequence : c.stored) StoreSequence(sequence);
        EXPECT_EQ(Statuses({cert}, start_.Get(), end_.Get())[0], c.status) << c.what;
    }
}

// Asks the lookup directly, where the result code tells apart what the status merges: an expired
// list and a list of another tag both end as REVOCATION_UNCHECKED in a full check.
TEST_F(RevocationTest, FindRevocationResults) {
    const Sexp cert = LeafCert(true);
    Ref<Cert> read = ToCert(cert);
    Ref<SExpression> search = ToList(kUpdates);
    Ref<SExpression> acl = ImportAcl();
    // Every call gets a list of its own with exactly one sequence, so a result cannot come from an
    // earlier sequence.
    auto find = [&](const Sexp& sequence, TimeStamp* start, TimeStamp* end) {
        Ref<SExpression> lists(new SExpression(nullptr));
        EXPECT_EQ(lists->Append(ToSequence(sequence).Detach()), vesk2::platform::kOk);
        return vesk2::stores::FindRevocation(vesk2::spki::RevocationMode::Certificate, acl.Get(),
                                             lists.Get(), search.Get(), read.Get(), start, end);
    };
    // The list ended at Day(-20), before the start at Day(-3). The next call passes the same dates
    // without a period and succeeds, so expiry is measured against the period and not against
    // today.
    EXPECT_EQ(find(Sequence(kUpdates, Day(-30), Day(-20)), start_.Get(), end_.Get()),
              VESK2_ERR_NOT_AFTER);
    EXPECT_EQ(find(Sequence(kUpdates, Day(-30), Day(-20)), nullptr, nullptr), vesk2::platform::kOk);
    EXPECT_EQ(find(Sequence(kUpdates, Day(-10), Day(30)), start_.Get(), end_.Get()),
              vesk2::platform::kOk);
    EXPECT_EQ(find(Sequence(Tag("(revoke other)"), Day(-10), Day(30)), start_.Get(), end_.Get()),
              VESK2_ERR_CRL_NOT_FOUND);
    const Sexp listed =
        vesk2::producer::MakeCrl({vesk2::producer::RevokeCertificate(cert, Day(-30))}, {});
    EXPECT_EQ(find(Sequence(kUpdates, Day(-10), Day(30), listed), start_.Get(), end_.Get()),
              VESK2_ERR_CERT_REVOKED);

    Ref<SExpression> none(new SExpression(nullptr));
    // Looking for a revoked key takes no search tag, and having no lists is a success. In
    // certificate mode, a search that matches no list is an error, as the CRL_NOT_FOUND above
    // shows.
    EXPECT_EQ(vesk2::stores::FindRevocation(vesk2::spki::RevocationMode::Key, acl.Get(), none.Get(),
                                            nullptr, read.Get(), nullptr, nullptr),
              vesk2::platform::kOk);
}

TEST_F(RevocationTest, TheFirstItemNamingTheCertificateGivesTheTime) {
    // Items may name one certificate by hashes of several algorithms and
    // more than once: the first in list order decides, whatever its hash.
    const Sexp cert = LeafCert(true);
    using vesk2::producer::HashAlg;
    auto revoke = [&](const std::string& time, HashAlg alg) {
        return vesk2::producer::RevokeCertificate(cert, time, alg);
    };
    // A different certificate's item, dated well before the period. It must be passed over: taken
    // as a match, it would turn the results of 0 into revocations.
    const vesk2::producer::CrlItem other =
        vesk2::producer::RevokeCertificate(LeafCert(false), Day(-30));
    const std::string early = Day(-4), late = Day(-2);  // around the period start
    // The first matching item fixes the time, which is then held against the start at Day(-3).
    // With late first, Day(-2) is after the start and the result is 0, although the Day(-4) item
    // behind it would revoke on its own; with early first the result is 66.
    struct Case {
        const char* what;
        std::vector<vesk2::producer::CrlItem> items;
        std::uint32_t result;
    } cases[] = {
        {"SHA-1 before the start, then SHA-256 after it",
         {other, revoke(early, HashAlg::Sha1), revoke(late, HashAlg::Sha256)},
         66},
        {"SHA-256 after the start, then SHA-1 before it",
         {other, revoke(late, HashAlg::Sha256), revoke(early, HashAlg::Sha1)},
         0},
        {"RIPEMD-160 after the start, then SHA-256 before it",
         {revoke(late, HashAlg::Rmd160), revoke(early, HashAlg::Sha256)},
         0},
        {"one hash twice, after the start first",
         {revoke(late, HashAlg::Sha256), other, revoke(early, HashAlg::Sha256)},
         0},
        {"one hash twice, before the start first",
         {revoke(early, HashAlg::Sha256), revoke(late, HashAlg::Sha256)},
         66},
        {"only other certificates", {other}, 0},
    };
    Ref<Cert> read = ToCert(cert);
    Ref<SExpression> search = ToList(kUpdates);
    Ref<SExpression> acl = ImportAcl();
    for (const Case& c : cases) {
        Ref<SExpression> lists(new SExpression(nullptr));
        ASSERT_EQ(lists->Append(ToSequence(Sequence(kUpdates, Day(-10), Day(30),
                                                    vesk2::producer::MakeCrl(c.items, {})))
                                    .Detach()),
                  vesk2::platform::kOk);
        // Code() reduces the result to its bare number, the form in which the table states it.
        EXPECT_EQ(vesk2::stores::FindRevocation(vesk2::spki::RevocationMode::Certificate, acl.Get(),
                                                lists.Get(), search.Get(), read.Get(), start_.Get(),
                                                end_.Get())
                      .Code(),
                  c.result)
            << c.what;
    }
}

// The chain holds one certificate for each fate: its key is revoked, it needs no list, or the list
// it needs is not there. Only the second may remain.
TEST_F(RevocationTest, VerifyRevocationsRemovesRevokedAndUncheckedCertificates) {
    const Sexp kept = LeafCert(false);
    vesk2::producer::CertSpec middle;
    middle.issuer = RootKey().Public();
    middle.subject = MiddleKey().Public();
    middle.tag = Tag("(install)");
    const Sexp revokedKey = vesk2::producer::MakeCert(middle);
    // No stored list and no ACL entry has this tag, so the certificate cannot be checked and is
    // dropped like a revoked one.
    const Sexp unchecked = LeafCert(true, Tag("(revoke nowhere)"));
    // The revoked MiddleKey is the subject of the first certificate but also the issuer of the
    // other two. `kept` survives, so this check judges a certificate by the key it is issued to,
    // not by the key that signed it.
    StoreSequence(Sequence(kUpdates, Day(-10), Day(30),
                           vesk2::producer::MakeCrl(
                               {}, {vesk2::producer::RevokeKey(MiddleKey().Public(), Day(-30))})));

    Ref<SExpression> chain = Chain({revokedKey, kept, unchecked});
    // Remembered before the call, while it is second in the chain. Afterwards the same object must
    // be found first, which shows that its neighbours were unlinked and the chain was not rebuilt.
    Cert* survivor = CertAt(chain.Get(), 1);
    Ref<SExpression> acl = ImportAcl();
    Ref<TimeStamp> signedAt = Stamp(Day(-1));
    std::string statistics;
    auto section = CrlSection({});
    // Made after the set-up, so that only lines written by the call are read.
    LogWatch log;
    ASSERT_EQ(vesk2::stores::VerifyRevocations(chain.Get(), section.get(), start_.Get(), end_.Get(),
                                               signedAt.Get(), acl.Get(), &statistics),
              vesk2::platform::kOk);
    std::vector<std::string> removals;
    for (const std::string& line : log.Texts()) {
        if (line.rfind("VerifyRevocations: ", 0) == 0) removals.push_back(line);
    }
    // The message that the check passed comes before the removals, which follow in chain order:
    // the revoked key first, then the certificate without a list.
    EXPECT_EQ(removals, (std::vector<std::string>{
                            "VerifyRevocations: Revocation check passed.",
                            "VerifyRevocations: Cert is CRITICALLY_REVOKED",
                            "VerifyRevocations: Crl was not found at all, no way to check "
                            "revocation."}));
    // Two children are left, the name atom and the surviving certificate.
    ASSERT_EQ(chain->Count(), 2u);
    EXPECT_EQ(CertAt(chain.Get(), 0), survivor);
    // The call has to read the manifest section to its end, even when it holds no lists.
    EXPECT_EQ(section->Remaining(), 0);
    // CRL_present names the stored file by its tag and gives the SHA-256 of its bytes. CRL_updated
    // has no digits because the manifest offered nothing.
    EXPECT_EQ(statistics,
              "\"CRL_present\": {\"(revoke updates).crl\": \"" +
                  vesk2::producer::Hex(vesk2::producer::FileSha256(StoredPath(kUpdates))) +
                  "\" }, \"CRL_updated\": ");
}

TEST_F(RevocationTest, ManifestListsRefreshTheStoreAndReportEachOffer) {
    const fs::path path = StoreSequence(Sequence(kUpdates, Day(-10), Day(10)));
    // Has to be taken before the call, which overwrites the file. The statistics report the list
    // that was present at the beginning, not its replacement.
    const std::string storedDigest = vesk2::producer::Hex(vesk2::producer::FileSha256(path));
    // Begins and ends later than the stored list and is valid at the signing time Day(-1), so it
    // is fit to replace it.
    const Sexp newer = Sequence(kUpdates, Day(-2), Day(20));
    // Signed by a key that no revocation entry names, and stored nowhere yet.
    const Sexp rejected = Sequence(Tag("(revoke other)"), Day(-2), Day(20));

    Ref<SExpression> chain = Chain({LeafCert(true)});
    Ref<SExpression> acl = ImportAcl();
    Ref<TimeStamp> signedAt = Stamp(Day(-1));
    std::string statistics;
    auto section = CrlSection({newer, rejected});
    ASSERT_EQ(vesk2::stores::VerifyRevocations(chain.Get(), section.get(), start_.Get(), end_.Get(),
                                               signedAt.Get(), acl.Get(), &statistics),
              vesk2::platform::kOk);
    // CRL_updated gets one digit per list of the manifest, in manifest order: 1 for the newer list
    // that was accepted, 0 for the one that was rejected.
    EXPECT_EQ(statistics, "\"CRL_present\": {\"(revoke updates).crl\": \"" + storedDigest +
                              "\" }, \"CRL_updated\": 10");
    // The store receives the accepted list in the producer's exact file encoding, and the rejected
    // one leaves no file behind.
    EXPECT_EQ(vesk2test::ReadFile(path), vesk2::producer::FileEncoding(newer));
    EXPECT_FALSE(fs::exists(StoredPath(Tag("(revoke other)"))));
    EXPECT_EQ(chain->Count(), 2u);  // covered by the lists, not revoked
}

// A manifest list must have both bounds, and the signing time must lie between them. One that
// fails ends the whole check, even though the certificate here has no revocation field and needs
// no list.
TEST_F(RevocationTest, ManifestListNotValidAtSigningEndsTheCheck) {
    StoreSequence(Sequence(kUpdates, Day(-10), Day(10)));
    // Kept to show after each case that a refused list has not touched the store.
    const std::string before = vesk2test::ReadFile(StoredPath(kUpdates));
    // With signing at Day(-1), an end at Day(-5) is too early and a beginning at Day(1) too late.
    // The last case has good bounds, so only the unreadable signing time can make it fail.
    struct Case {
        const char* what;
        Sexp sequence;
        std::string signedAt;
    } cases[] = {
        {"ended before the signing",
         Sequence(kUpdates, Day(-10), Day(-5), vesk2::producer::MakeCrl({}, {})), Day(-1)},
        {"begins after the signing", Sequence(kUpdates, Day(1), Day(30)), Day(-1)},
        {"without a not-after", Sequence(kUpdates, Day(-10), ""), Day(-1)},
        {"without a not-before", Sequence(kUpdates, "", Day(30)), Day(-1)},
        {"an unreadable time of signing", Sequence(kUpdates, Day(-10), Day(30)), "yesterday"},
    };
    for (const Case& c : cases) {
        Ref<SExpression> chain = Chain({LeafCert(false)});
        Ref<SExpression> acl = ImportAcl();
        Ref<TimeStamp> signedAt = Stamp(c.signedAt);
        std::string statistics;
        auto section = CrlSection({c.sequence});
        // Googletest allows one capture of stderr at a time, so each round has to end its own
        // through GetCapturedStderr before the next begins.
        testing::internal::CaptureStderr();
        EXPECT_EQ(
            vesk2::stores::VerifyRevocations(chain.Get(), section.get(), start_.Get(), end_.Get(),
                                             signedAt.Get(), acl.Get(), &statistics),
            VESK2_ERR_CRL_NOT_FOUND)
            << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Revocation check did not pass: CRL in manifest is not valid.\n")
            << c.what;
        // The chain keeps its name atom and its certificate: on failure nothing is removed.
        EXPECT_EQ(chain->Count(), 2u) << c.what;
        EXPECT_EQ(vesk2test::ReadFile(StoredPath(kUpdates)), before) << c.what;
    }
}

TEST_F(RevocationTest, WithoutRevocationEntriesOnlyTheUpdateKeyRemains) {
    // Takes away the entry that SetUp wrote, leaving an ACL that trusts RootKey for installing
    // only.
    fs::remove_all(AclFolder());
    TrustKey("install.acl", RootKey(), Tag("(install)"));
    Ref<SExpression> chain = Chain({LeafCert(false)});
    Ref<SExpression> acl = ImportAcl();
    Ref<TimeStamp> signedAt = Stamp(Day(-1));
    // Starts with text in it to show that the call replaces the string and does not append to it.
    std::string statistics = "old";
    auto section = CrlSection({});
    ASSERT_EQ(vesk2::stores::VerifyRevocations(chain.Get(), section.get(), start_.Get(), end_.Get(),
                                               signedAt.Get(), acl.Get(), &statistics),
              vesk2::platform::kOk);
    // CRL_present is left out altogether when no entry of the ACL concerns revocation, while
    // CRL_updated is written even without a value.
    EXPECT_EQ(statistics, "\"CRL_updated\": ");
    EXPECT_EQ(chain->Count(), 2u);
}

TEST_F(RevocationTest, EachListIsVerifiedOncePerRun) {
    // Many self-signed certificates that each ask for a list, and one list
    // that names the trusted key and the tag but proves nothing: another
    // list than the one signed for, and a broken signature.
    vesk2::producer::CertSpec plan;
    // Issuer and subject are the same key, and the forged list revokes LeafKey, so neither list
    // below has an item that concerns these certificates. Their status depends only on whether the
    // list verifies.
    plan.issuer = OtherKey().Public();
    plan.subject = OtherKey().Public();
    plan.revocation = vesk2::producer::RevocationField(kUpdates);
    const std::vector<Sexp> certs(40, vesk2::producer::MakeCert(plan));
    Sexp forged = Sequence(kUpdates, Day(-10), Day(30));
    // Puts in another list after the signing, so the signature no longer belongs to the content.
    // The positions used here and below follow the producer's layout of a sequence and must change
    // with it.
    forged.items[1] =
        vesk2::producer::MakeCrl({}, {vesk2::producer::RevokeKey(LeafKey().Public(), Day(-30))});
    std::string& value = forged.items[3].items[3].items[1].bytes;
    // Flipping one bit in the middle changes the signature's value but not its length, so the
    // sequence can still be read and fails only when it is verified.
    value[value.size() / 2] ^= 1;
    const Sexp good = Sequence(kUpdates, Day(-10), Day(30));

    struct Case {
        const char* what;
        Sexp sequence;
        std::string verifyLine;  // written once
        std::uint32_t status;
        const char* updated;  // the digits of the statistics for the three copies
    } cases[] = {
        {"a forged list", forged,
         "KvVesk2::CrlSequence::VerifySelf: VerifySelf failed with VESK2_ERR_SIGNATURE",
         vesk2::spki::REVOCATION_UNCHECKED, "000"},
        {"a good list", good,
         "KvVesk2::CrlSequence::VerifySelf: that's it, CRL is ready to be used",
         vesk2::spki::NOT_REVOKED, "111"},
    };
    for (const Case& c : cases) {
        // A new chain per case, since the statuses set for the forged list would otherwise still
        // stand in the certificates.
        Ref<SExpression> chain = Chain(certs);
        // The manifest carries the list three times: the copies are one list.
        Ref<SExpression> lists(new SExpression(nullptr));
        // Each copy is converted separately and is an object of its own, so the copies can be
        // known as one list only by what they contain.
        for (int copy = 0; copy < 3; ++copy) {
            ASSERT_EQ(lists->Append(ToSequence(c.sequence).Detach()), vesk2::platform::kOk);
        }
        Ref<SExpression> acl = ImportAcl();
        std::string statistics;
        testing::internal::CaptureStderr();
        // Begins after the lists and the ACL are built, so that the count below covers the call
        // alone.
        LogWatch log;
        ASSERT_EQ(vesk2::stores::CheckRevocations(chain.Get(), lists.Get(), start_.Get(),
                                                  end_.Get(), acl.Get(), &statistics),
                  vesk2::platform::kOk)
            << c.what;
        // Ends the capture and drops the text. What the check prints to stderr is not part of this
        // test.
        testing::internal::GetCapturedStderr();
        std::size_t verifications = 0;
        for (const std::string& line : log.Texts()) {
            if (line.rfind("KvVesk2::CrlSequence::VerifySelf: ", 0) == 0) {
                ++verifications;
                EXPECT_EQ(line, c.verifyLine) << c.what;
            }
        }
        // One verification has to serve all 40 certificates and the three copies. The prefix
        // matches the success line as well as the failure line, so repeated work is counted either
        // way.
        EXPECT_EQ(verifications, 1u) << c.what;
        // The shared result is still reported once per copy, which gives three digits. CRL_present
        // is absent because this test stores no list.
        EXPECT_EQ(statistics, std::string("\"CRL_updated\": ") + c.updated) << c.what;
        for (std::size_t i = 0; i < certs.size(); ++i) {
            EXPECT_EQ(CertAt(chain.Get(), static_cast<int>(i))->Status(), c.status) << c.what;
        }
    }
}

TEST_F(RevocationTest, MalformedManifestListEndsTheCheckWithItsCode) {
    Ref<SExpression> chain = Chain({LeafCert(false)});
    Ref<SExpression> acl = ImportAcl();
    Ref<TimeStamp> signedAt = Stamp(Day(-1));
    // The text opens four lists and closes only the innermost, so the section ends in the middle
    // of a sequence.
    const std::string bytes = "(3:crl(8:sequence(3:crl(7:version1:2)";
    vesk2::sexp::ByteBuffer section;
    ASSERT_EQ(section.AttachCopy(bytes.data(), static_cast<std::int32_t>(bytes.size())),
              vesk2::platform::kOk);
    std::string statistics;
    // The code differs from the CRL_NOT_FOUND given for a readable list with unsuitable dates, so
    // a caller can tell broken data from a list that does not apply.
    EXPECT_EQ(vesk2::stores::VerifyRevocations(chain.Get(), &section, start_.Get(), end_.Get(),
                                               signedAt.Get(), acl.Get(), &statistics),
              VESK2_ERR_INVALID_DATA);
    // As with a list refused for its dates, the chain is left as it was.
    EXPECT_EQ(chain->Count(), 2u);
}

}  // namespace
}  // namespace storetest
