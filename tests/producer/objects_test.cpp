// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "producer/producer.h"
#include "test_keys.h"

using namespace vesk2::producer;
using producertest::FakeHash;
using producertest::Key;

namespace {

// Compares certificates, CRLs, ACL entries and certificate files with their expected encoding,
// byte by byte where possible. Issuers and subjects are mostly made-up hashes of one repeated
// letter, which keeps the expected text short; real keys are used where something is signed or a
// key's own encoding matters. The two constants spell out those hashes as text, so the expected
// strings do not depend on the encoder under test. In them 4:sha1 is followed directly by 20: and
// twenty equal bytes.
const std::string kA = "(4:hash4:sha120:" + std::string(20, 'a') + ")";
const std::string kB = "(4:hash4:sha120:" + std::string(20, 'b') + ")";

// The least a certificate here needs: issuer and subject. Each case adds or switches off what it
// tests, so a difference in the output can be traced to that one field.
CertSpec Basic() {
    CertSpec plan;
    plan.issuer = FakeHash('a');
    plan.subject = FakeHash('b');
    return plan;
}

}  // namespace

TEST(ProducerCert, ElementsInTheirOrder) {
    struct Case {
        const char* what;
        CertSpec plan;
        std::string expected;
    };
    // Sets every optional field, since only a full certificate shows the order of all elements.
    // The fields are assigned in another order than they are written in, so the encoder alone
    // decides the order.
    CertSpec all = Basic();
    all.propagate = true;
    all.tag = ParsePlain("(install)");
    all.validity = Validity{"2020-01-01_00:00:00", "2070-01-01_00:00:00"};
    all.comment = "hi";
    all.revocation = RevocationField(ParsePlain("(revoke updates)"));
    CertSpec bare = Basic();
    bare.version = false;
    CertSpec after = Basic();
    after.validity = Validity{std::nullopt, "2070-01-01_00:00:00"};
    CertSpec empty = Basic();
    // A validity that is present but has neither bound is still written, as (5:valid). It is not
    // the same as no validity, which writes nothing, as the case without a version shows.
    empty.validity = Validity{};
    Case cases[] = {
        {"every element", all,
         "(4:cert(7:version1:1)(6:issuer" + kA + ")(7:subject" + kB +
             ")(9:propagate)(3:tag(7:install))(5:valid(10:not-before19:2020-01-01_00:00:00)"
             "(9:not-after19:2070-01-01_00:00:00))(7:comment2:hi)"
             "(10:revocation(6:revoke7:updates)))"},
        {"no version", bare, "(4:cert(6:issuer" + kA + ")(7:subject" + kB + "))"},
        {"not-after only", after,
         "(4:cert(7:version1:1)(6:issuer" + kA + ")(7:subject" + kB +
             ")(5:valid(9:not-after19:2070-01-01_00:00:00)))"},
        {"empty validity", empty,
         "(4:cert(7:version1:1)(6:issuer" + kA + ")(7:subject" + kB + ")(5:valid))"},
    };
    for (const Case& c : cases) EXPECT_EQ(FileEncoding(MakeCert(c.plan)), c.expected) << c.what;
}

TEST(ProducerCert, Subjects) {
    Sexp k1 = Key("rsa1").Public(), k2 = Key("rsa2").Public(), k3 = Key("rsa3").Public();
    // Only k is passed; n is the number of subjects. Both are written as one-byte numbers with a
    // hint, here 2 and 3.
    Sexp threshold = KOfN(2, {k1, k2, k3});
    EXPECT_EQ(FileEncoding(threshold), "(6:k-of-n[num]1:\x02[num]1:\x03" + Canonical(k1) +
                                           Canonical(k2) + Canonical(k3) + ")");
    // k must lie between 1 and the number of subjects: 0 would ask for no one, and 3 out of 2
    // could never be met.
    EXPECT_THROW(KOfN(0, {k1}), Error);
    EXPECT_THROW(KOfN(3, {k1, k2}), Error);
    EXPECT_EQ(Canonical(NameSubject({"alice", "bob"})), "(4:name5:alice3:bob)");
    // A principal given as the second argument is written before the names, not after them.
    EXPECT_EQ(Canonical(NameSubject({"alice"}, FakeHash('a'))), "(4:name" + kA + "5:alice)");
    EXPECT_THROW(RevocationField(ParsePlain("(x)"), "short"), Error);
}

TEST(ProducerCrl, ListsAndSequence) {
    EXPECT_EQ(Canonical(MakeCrl({}, {})), "(3:crl(7:version1:1)(5:list1)(5:list2))");
    Sexp cert = MakeCert(Basic());
    Sexp key = Key("rsa3").Public();
    // No hash is named here, so the default applies, which the check below shows to be SHA-256
    // over the certificate's file encoding.
    CrlItem c = RevokeCertificate(cert, "2021-01-01_00:00:00");
    CrlItem k = RevokeKey(key, "2022-01-01_00:00:00", HashAlg::Sha1);
    EXPECT_EQ(c.hash, HashSexp(HashAlg::Sha256, Digest(HashAlg::Sha256, FileEncoding(cert))));
    // Certificates go into list1 and keys into list2. Both lists are written even when empty, as
    // the first check shows.
    Sexp crl = MakeCrl({c}, {k});
    EXPECT_EQ(Canonical(crl), "(3:crl(7:version1:1)(5:list1(4:item" + Canonical(c.hash) +
                                  "19:2021-01-01_00:00:00))(5:list2(4:item" + Canonical(k.hash) +
                                  "19:2022-01-01_00:00:00)))");

    for (const char* authority : {"rsa1", "dsa1"}) {
        Signer signer(Key(authority));
        CrlSequenceSpec plan{crl, ParsePlain("(revoke updates)"),
                             Validity{"2020-01-01_00:00:00", "2070-01-01_00:00:00"},
                             HashAlg::Rmd160, std::nullopt};
        // The result holds the word sequence, the CRL, a certificate over the CRL's hash and the
        // signature of that certificate. The CRL is thus signed only through its hash.
        Sexp sequence = MakeCrlSequence(plan, signer);
        ASSERT_EQ(sequence.items.size(), 4u);
        EXPECT_EQ(sequence.items[0].bytes, "sequence");
        EXPECT_EQ(sequence.items[1], crl);
        // Builds the expected certificate from scratch: the authority is the issuer, and the
        // subject is the CRL's hash in the algorithm the plan asks for. Tag and validity come from
        // the plan, so the dates limit the certificate and not the list itself.
        CertSpec covering;
        covering.issuer = signer.Public();
        covering.subject = HashOf(crl, HashAlg::Rmd160);
        covering.tag = plan.tag;
        covering.validity = plan.validity;
        EXPECT_EQ(sequence.items[2], MakeCert(covering));
        EXPECT_TRUE(CheckSignature(sequence.items[3], sequence.items[2])) << authority;
    }
}

TEST(ProducerAcl, EntryForms) {
    AclEntrySpec plan;
    plan.subject = FakeHash('a');
    plan.tag = ParsePlain("(install)");
    // An entry is laid out like a certificate without an issuer.
    EXPECT_EQ(FileEncoding(MakeAclEntry(plan)),
              "(5:entry(7:version1:1)(7:subject" + kA + ")(3:tag(7:install)))");
    plan.version = false;
    plan.propagate = true;
    plan.validity = Validity{"2020-01-01_00:00:00", std::nullopt};
    plan.generation = 7;
    plan.comment = "root";
    EXPECT_EQ(FileEncoding(MakeAclEntry(plan)),
              "(5:entry(7:subject" + kA +
                  ")(9:propagate)(3:tag(7:install))(5:valid(10:not-before19:2020-01-01_00:00:00))"
                  "(10:generation[num]1:\x07)(7:comment4:root))");
    // The generation is written as a single byte, as \x07 above, and 256 is the first value that
    // does not fit. It must be refused, since cutting it to one byte would give 0.
    plan.generation = 256;
    EXPECT_THROW(MakeAclEntry(plan), Error);
}

TEST(ProducerCertFile, OwnerListsAndChains) {
    Signer signer(Key("rsa1"));
    CertSpec plan = Basic();
    plan.issuer = signer.Public();
    Sexp cert = MakeCert(plan);
    Sexp sig = signer.Sign(cert);
    // The same pair is used twice, so the only difference between the two parts of the output is
    // the owner that follows each pair.
    Sexp file = MakeCertFile({{{cert, sig}, "Test Corp"}, {{cert, sig}, ""}});
    std::string bytes = FileEncoding(file);
    std::string pair = FileEncoding(cert) + FileEncoding(sig);
    EXPECT_EQ(bytes, "(8:sequence" + pair + "(5:owner9:Test Corp)" + pair + "(5:owner0:))");
    // Reading a chain skips the owner entries and keeps the pairs in their order, so a certificate
    // file can serve directly as a chain.
    auto chain = ReadChain(bytes);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[1].signature, sig);
    // Bare pairs without the surrounding sequence are accepted as well.
    EXPECT_EQ(ReadChain(pair).size(), 1u);
    // Each certificate must be followed at once by its signature: a lone certificate fails, and so
    // does a pair in reverse order.
    EXPECT_THROW(ReadChain(FileEncoding(cert)), Error);
    EXPECT_THROW(ReadChain(FileEncoding(sig) + FileEncoding(cert)), Error);
}
