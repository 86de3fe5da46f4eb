// SPDX-License-Identifier: Apache-2.0
// Reading and proving manifests: form, signatures, authorization, content
// hash, the body handed out, and the telemetry entry of each read.
#include <gtest/gtest.h>

#include <memory>

#include "engine/errors.h"
#include "manifest/manifest.h"
#include "manifest_fixture.h"
#include "sexp/byte_buffer.h"
#include "sexp/time_stamp.h"

using namespace manifesttest;
using vesk2::sexp::ByteBuffer;

namespace {

// Gives ReadManifest manifests that are cut short, edited, signed by the wrong key or carried by
// another chain, and checks the code, the body handed out, the time of signing and the status
// text. Changes made to a plan before signing leave the signatures valid and so reach the later
// checks, while changes to the finished bytes test the hashes and the form. Read keeps one context
// and one body over all calls of a test, so a test also sees what a later read replaces or leaves.
// Replace changes the first match only and reports a failure when there is none, so that an edit
// that misses cannot pass for a result.
void Replace(std::string& bytes, const std::string& from, const std::string& to) {
    std::size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    bytes.replace(at, from.size(), to);
}

using vesk2::manifest::ManifestProof;
// The full proof goes on to the ACL and the certificate chain; the form proof ends with the
// signatures and needs no trust store.
constexpr ManifestProof kFull = ManifestProof::Authorization;
constexpr ManifestProof kForm = ManifestProof::Signatures;

class ManifestRead : public ManifestTest {
  protected:
    // Reads ManifestPath(); the body, when handed out, is kept in body_.
    std::uint32_t Read(ManifestProof proof, std::int64_t notBefore = 0, std::int64_t notAfter = 0) {
        // A context the test made itself, for instance for another tag, is kept.
        if (!context_) Context();
        return vesk2::manifest::ReadManifest(context_, proof, notBefore, notAfter, &body_).Code();
    }
    // Needs a body, so it may be called only after a read that succeeded.
    std::string BodyBytes() const {
        return std::string(reinterpret_cast<const char*>(body_->Data()), body_->Size());
    }
    std::unique_ptr<ByteBuffer> body_;
};

TEST_F(ManifestRead, OutcomesTable) {
    const std::string good = vesk2::producer::FileEncoding(Sign(Plan()));
    vesk2::producer::ManifestSpec plan = Plan();
    Sexp single = Sign(plan);
    // Item 3 is the signature block. It holds the object certificate at 2 and its signature at 3,
    // followed by the chain in the same pairs, so dropping the last two items removes the signing
    // certificate with its signature.
    Sexp& block = single.items.at(3);
    block.items.resize(block.items.size() - 2);  // object certificate only
    // Everything before the body: the outer list is still open at this point.
    std::string crlEnd = good.substr(0, good.find("(4:body"));
    // Input that stops before the body gives the file code, even with a final parenthesis added. A
    // trailing byte, a lone certificate or a wrong name gives the data code. The last case swaps
    // the 11 characters of the opening parenthesis, the length and the name for others of the same
    // length.
    struct Case {
        const char* what;
        std::string bytes;
        std::uint32_t code;
    } cases[] = {
        {"intact", good, 0},
        {"line break after the final parenthesis", good + "\n", VESK2_ERR_INVALID_DATA},
        {"ends right after the revocation section", crlEnd, VESK2_ERR_FILE_OPEN},
        {"revocation section and the final parenthesis", crlEnd + ")", VESK2_ERR_FILE_OPEN},
        {"single certificate", vesk2::producer::FileEncoding(single), VESK2_ERR_INVALID_DATA},
        {"cut inside the chain", good.substr(0, good.find("(9:signature") + 5),
         VESK2_ERR_FILE_OPEN},
        {"not a manifest", "(8:manifesx" + good.substr(11), VESK2_ERR_INVALID_DATA},
    };
    for (const Case& c : cases) {
        WriteBytes(c.bytes);
        EXPECT_EQ(Read(kFull), c.code) << c.what;
        // The intact case comes first and leaves a body, so the null pointers after it show that a
        // failed read also drops an earlier body.
        EXPECT_EQ(body_ != nullptr, c.code == 0) << c.what;
    }

    // The codes show what is noticed where: major version and type have codes of their own, other
    // changes to the hashed content, even a display hint, break the content hash, and a change
    // inside a certificate breaks the hash its signature covers.
    struct Edit {
        const char* what;
        // Each atom is written as length, colon and bytes, so 1:11:1 is two atoms of one
        // character, 1 and 1, and not the number 11. The first edit changes the major atom, the
        // one with 1:11:9 the minor.
        std::string from, to;
        std::uint32_t code;
    } edits[] = {
        {"major version 2", "(7:version1:1", "(7:version1:2", VESK2_ERR_MANIFEST_VERSION},
        {"type with a capital", "(4:type5:plain)", "(4:type5:Plain)", VESK2_ERR_MANIFEST_TYPE},
        {"one byte of the body", "4:tokn", "4:tokm", VESK2_ERR_HASH_MATCH},
        {"one byte of the time of signing", "2026-01-01_00:00:00)", "2026-01-01_00:00:01)",
         VESK2_ERR_HASH_MATCH},
        {"the second version atom", "(7:version1:11:1)", "(7:version1:11:9)", VESK2_ERR_HASH_MATCH},
        {"a hint on the time of signing",
         "(15:time-of-signing19:", "(15:time-of-signing[utf-8]19:", VESK2_ERR_HASH_MATCH},
        {"the object certificate's tag", "(3:tag(7:install)))(9:signature",
         "(3:tag(7:instalx)))(9:signature", VESK2_ERR_HASH_MISMATCH},
    };
    for (const Edit& e : edits) {
        // Starts again from the good bytes, so the edits do not pile up.
        std::string bytes = good;
        Replace(bytes, e.from, e.to);
        WriteBytes(bytes);
        EXPECT_EQ(Read(kFull), e.code) << e.what;
        // None of these failures depends on the trust store, so the shorter proof must find them
        // too.
        EXPECT_EQ(Read(kForm), e.code) << e.what << " (form only)";
        EXPECT_EQ(body_, nullptr);
    }
}

TEST_F(ManifestRead, BodyIsHandedOutAsTheFileHoldsIt) {
    vesk2::producer::ManifestSpec plan = Plan();
    WriteBytes(vesk2::producer::FileEncoding(Sign(plan)));
    ASSERT_EQ(Read(kFull), 0u);
    EXPECT_EQ(BodyBytes(), vesk2::producer::FileEncoding(plan.body));
    // The buffer is handed out at its start, ready to be parsed from the first byte.
    EXPECT_EQ(body_->Position(), 0);
    EXPECT_EQ(GetTimeOfSigning(context_), vesk2::sexp::UtcToSeconds(2026, 1, 1, 0, 0, 0));

    // Without a body out pointer the read still proves the manifest.
    EXPECT_TRUE(vesk2::manifest::ReadManifest(context_, kFull, 0, 0, nullptr).ok());
}

TEST_F(ManifestRead, FormOnlyReadUsesNoStore) {
    Sexp manifest = Sign(Plan());
    Write(manifest);
    fs::remove_all(Global() / "acl");
    EXPECT_EQ(Read(kFull), VESK2_ERR_FILE_NOT_FOUND);  // no ACL entry
    EXPECT_EQ(Read(kForm), 0u);
    ASSERT_NE(body_, nullptr);

    // The revocation section is still read.
    Sexp broken = manifest;
    // Item 4 is the revocation section. The sequence added to it holds a bare atom where a list
    // belongs, and the manifest is not signed again; any failure will do here.
    broken.items.at(4).items.push_back(
        vesk2::producer::Named("sequence", {vesk2::producer::Atom("x")}));
    Write(broken);
    EXPECT_NE(Read(kForm), 0u);
}

TEST_F(ManifestRead, ChainAndAuthorization) {
    vesk2::producer::ManifestSpec plan = Plan();
    Sexp otherKey = Other().Public();
    plan.chain = {SigningCert(vesk2::producer::ParsePlain("(install)"), &otherKey)};
    // Lets the toolkit sign although the chain does not lead to the signer's key.
    plan.checkChain = false;
    Write(Sign(plan));
    // The second certificate certifies another key, which only authorization
    // looks at.
    EXPECT_EQ(Read(kFull), VESK2_ERR_SIGNING_CERT_ORDER);
    EXPECT_EQ(Read(kForm), 0u);

    plan = Plan();
    // This certificate does name Signer, so the order is right and the read gets as far as the
    // ACL, which knows nothing of Other.
    plan.chain = {SigningCert(vesk2::producer::ParsePlain("(install)"), nullptr, &Other())};
    Write(Sign(plan));
    EXPECT_EQ(Read(kFull), VESK2_ERR_NOT_AUTHORIZED);  // issued by a key the ACL does not trust

    Write(Sign(Plan()));
    // The file on disk stays as it is; only the tag asked for changes. Going back to (install)
    // below shows that the refusal came from the tag.
    Context("(uninstall)");
    EXPECT_EQ(Read(kFull), VESK2_ERR_NOT_AUTHORIZED);
    Context("(install)");
    EXPECT_EQ(Read(kFull), 0u);

    // The signing certificate need not delegate: the reader makes it.
    plan = Plan();
    Sexp tag = vesk2::producer::ParsePlain("(install)");
    plan.chain = {SigningCert(tag)};
    ASSERT_EQ(vesk2::producer::FindNamed(plan.chain[0].cert, "propagate"), nullptr);
    Write(Sign(plan));
    EXPECT_EQ(Read(kFull), 0u);

    // A third certificate: Root certifies Other, which delegates to Signer.
    plan = Plan();
    vesk2::producer::CertSpec middle;
    middle.issuer = Other().Public();
    middle.subject = Signer().Public();
    middle.tag = tag;
    Sexp middleCert = vesk2::producer::MakeCert(middle);
    vesk2::producer::CertSpec upper;
    upper.issuer = Root().Public();
    upper.subject = Other().Public();
    // Other passes the right on to Signer, so its own certificate must allow that. The middle one
    // need not, like the signing certificate above.
    upper.propagate = true;
    upper.tag = tag;
    Sexp upperCert = vesk2::producer::MakeCert(upper);
    // The chain runs upwards from the signer: first the certificate that names Signer, then the
    // one that names its issuer, up to the key the ACL trusts.
    plan.chain = {{middleCert, vesk2::producer::Signer(Other(), vesk2::producer::SigAlg::Rsa15,
                                                       vesk2::producer::HashAlg::Sha256)
                                   .Sign(middleCert)},
                  {upperCert, vesk2::producer::Signer(Root(), vesk2::producer::SigAlg::Rsa15,
                                                      vesk2::producer::HashAlg::Sha256)
                                  .Sign(upperCert)}};
    Write(Sign(plan));
    EXPECT_EQ(Read(kFull), 0u);
}

TEST_F(ManifestRead, ObjectCertificateMustNameAHash) {
    Sexp manifest = Sign(Plan());
    Sexp& block = manifest.items.at(3);
    vesk2::producer::CertSpec object;
    object.issuer = Signer().Public();
    // The subject is a key where the hash of the content belongs. The certificate is properly
    // signed below, so the signature check passes and only the kind of subject can be refused.
    object.subject = Other().Public();
    Sexp cert = vesk2::producer::MakeCert(object);
    block.items.at(2) = cert;
    block.items.at(3) = vesk2::producer::Signer(Signer(), vesk2::producer::SigAlg::Rsa15,
                                                vesk2::producer::HashAlg::Sha256)
                            .Sign(cert);
    Write(manifest);
    EXPECT_EQ(Read(kFull), VESK2_ERR_NOT_OBJECT_CERT);
}

TEST_F(ManifestRead, ContentHashAlgorithms) {
    // The trust engine knows hash principals of sha1 and sha256 only, so an
    // rmd160 content hash proves its form but is never authorized; the
    // engine's code passes through.
    struct Case {
        vesk2::producer::HashAlg alg;
        std::uint32_t full;
    } cases[] = {{vesk2::producer::HashAlg::Sha1, 0},
                 {vesk2::producer::HashAlg::Sha256, 0},
                 {vesk2::producer::HashAlg::Rmd160,
                  static_cast<std::uint32_t>(vesk2::engine::SPKI_ERR_UNKNOWN_HASH)}};
    for (const Case& c : cases) {
        vesk2::producer::ManifestSpec plan = Plan();
        // Changes only the hash that the object certificate names; the signatures themselves still
        // use sha256.
        plan.contentHash = c.alg;
        Write(Sign(plan));
        EXPECT_EQ(Read(kFull), c.full) << vesk2::producer::HashName(c.alg);
        EXPECT_EQ(Read(kForm), 0u) << vesk2::producer::HashName(c.alg);
    }
}

TEST_F(ManifestRead, ValidityOfTheReduction) {
    Write(Sign(Plan()));
    // Dates lie in the middle of a year, well away from the limits of the signing certificate in
    // 2025 and 2070.
    auto at = [](int year) { return vesk2::sexp::UtcToSeconds(year, 6, 1, 0, 0, 0); };
    EXPECT_EQ(Read(kFull, at(2030), at(2031)), 0u);
    // A zero leaves that side of the period open.
    EXPECT_EQ(Read(kFull, 0, at(2031)), 0u);
    EXPECT_EQ(Read(kFull, at(2030), 0), 0u);
    EXPECT_NE(Read(kFull, at(2071), at(2072)), 0u);  // beyond the signing certificate
    EXPECT_NE(Read(kFull, at(2020), at(2022)), 0u);  // before it
    // The certificate begins in 2025, so it covers only the later half of this period. Overlapping
    // is enough; the period need not lie within the validity.
    EXPECT_EQ(Read(kFull, at(2020), at(2030)), 0u);  // a period that overlaps it
    EXPECT_NE(Read(kFull, at(12000), 0), 0u);        // no time stamp for that year
}

TEST_F(ManifestRead, TelemetryEntryOfEachRead) {
    std::string bytes = Write(Sign(Plan()));
    std::string acl = vesk2test::ReadFile(Global() / "acl/root.acl");
    // An entry begins with the hash of the whole manifest file, so a changed file gets a different
    // key.
    std::string head = "\"" + HexSha256(bytes) + "\":{";
    std::string aclPiece =
        "\"ACL_present\": {\"root.acl\": \"" + HexSha256(acl) + "\"}, \"ACL_found\": 1 ";
    ASSERT_EQ(Read(kFull), 0u);
    EXPECT_EQ(context_->statusText, head + aclPiece + ", \"CRL_updated\": }");
    ASSERT_EQ(Read(kForm), 0u);
    // The form proof looks at no ACL, so nothing stands between the braces.
    EXPECT_EQ(context_->statusText, head + "}");

    // The edit is made in the local copy that is then written, so hashing that copy below gives
    // the key of the new entry.
    Replace(bytes, "4:tokn", "4:tokm");
    WriteBytes(bytes);
    ASSERT_EQ(Read(kFull), VESK2_ERR_HASH_MATCH);
    // The ACL part is there even though the read fails, and the error number closes the entry.
    EXPECT_EQ(context_->statusText,
              "\"" + HexSha256(bytes) + "\":{" + aclPiece + ", \"CRL_updated\": , \"error\": 32}");

    fs::remove(ManifestPath());
    std::string before = context_->statusText;
    EXPECT_EQ(Read(kFull), VESK2_ERR_OPEN_MANIFEST_FILE);
    // Without a file there is nothing to hash, so no new entry is begun and the text of the read
    // before stays.
    EXPECT_EQ(context_->statusText, before);
    EXPECT_EQ(body_, nullptr);
}

TEST_F(ManifestRead, LaterReadsReplaceVersionTypeAndTime) {
    vesk2::producer::ManifestSpec plan = Plan();
    // Another minor version is accepted; only the major one is checked against what the reader
    // knows.
    plan.versionMinor = "7";
    Write(Sign(plan));
    ASSERT_EQ(Read(kFull), 0u);
    // The text is allocated for the caller, who must release it with MemFree.
    char* text = context_->versionList->GetTagText(nullptr);
    EXPECT_STREQ(text, "(version 1 7)");
    vesk2::platform::MemFree(text);

    plan = Plan();
    plan.timeOfSigning = "2027-03-04_05:06:07";
    Write(Sign(plan));
    ASSERT_EQ(Read(kFull), 0u);
    text = context_->versionList->GetTagText(nullptr);
    // The list holds the version of the latest read only, not both.
    EXPECT_STREQ(text, "(version 1 1)");
    vesk2::platform::MemFree(text);
    EXPECT_EQ(GetTimeOfSigning(context_), vesk2::sexp::UtcToSeconds(2027, 3, 4, 5, 6, 7));

    // A read that fails after the time of signing keeps what it read.
    std::string bytes = vesk2::producer::FileEncoding(Sign(Plan()));
    Replace(bytes, "4:tokn", "4:tokm");
    WriteBytes(bytes);
    ASSERT_EQ(Read(kFull), VESK2_ERR_HASH_MATCH);
    EXPECT_EQ(GetTimeOfSigning(context_), vesk2::sexp::UtcToSeconds(2026, 1, 1, 0, 0, 0));
}

}  // namespace
