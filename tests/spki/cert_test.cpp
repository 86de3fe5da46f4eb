// SPDX-License-Identifier: Apache-2.0
// Certificates: the strict reader with its optional elements, building and
// copying, and the revocation check through the installed search.
#include "spki/cert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sexp/time_stamp.h"
#include "spki/revocation_finder.h"
#include "spki/subject.h"
#include "spki_test_util.h"

namespace {

using vesk2::sexp::Ref;
using vesk2::spki::Cert;
using namespace spkitest;

// Checks certificates from text to object and back, and the revocation check that asks an
// installed search function. The constants below are encoded parts that CertText joins into a
// certificate; ParseAs reads it, and the tests compare the accessors, the written form or the
// error code. For revocation, a fixture installs FakeFind, which answers from the current
// FakeSearch and records its calls, so that a test can check the status and the arguments handed
// over.
const std::string kIssuer = HashText("sha1", Bytes(20, 'i'));
// Issuer and subject differ in algorithm, length and filler byte, so a mix-up of the two would
// show. The lengths 20 and 32 are the digest sizes of SHA-1 and SHA-256.
const std::string kSubject = HashText("sha256", Bytes(32, 's'));
const std::string kVersion = "(7:version1:1)";
// These constants are initialised from top to bottom, so a part must stand below the ones it is
// built from.
const std::string kIssuerPart = L({A("issuer"), kIssuer});
const std::string kSubjectPart = L({A("subject"), kSubject});
const std::string kPropagate = "(9:propagate)";
// The hint on "x" makes the file encoding differ from the canonical form, so a comparison by
// FileEncoding also notices a lost hint.
const std::string kTag = L({A("tag"), L({A("install"), A("x", "utf-8")})});
const std::string kNotBefore = L({A("not-before"), A("2011-03-05_14:07:00")});
const std::string kNotAfter = L({A("not-after"), A("2031-03-05_14:07:00")});
const std::string kComment = L({A("comment"), A("made for tests", "utf-8")});
const std::string kRevocation = L({A("revocation-list"), L({A("updates")}), A("x")});

std::string CertText(std::initializer_list<std::string> parts) {
    // L wraps the parts in brackets; its opening bracket is dropped and replaced by "(4:cert".
    // Parts X and Y give "(XY)" and from that "(4:certXY)".
    return "(4:cert" + std::string(L(parts)).substr(1);
}

TEST(CertParse, OptionalElementsAtTheirPlace) {
    const std::string valid = L({A("valid"), kNotBefore, kNotAfter});
    struct Case {
        std::string text;
        // The flags follow the order in which the elements stand in a certificate, and each tells
        // whether the accessor should find something. An empty (5:valid) is accepted and sets
        // neither date.
        bool version, propagate, tag, notBefore, notAfter, comment, revocation;
    };
    const Case cases[] = {
        {CertText({kIssuerPart, kSubjectPart}), 0, 0, 0, 0, 0, 0, 0},
        {CertText({kVersion, kIssuerPart, kSubjectPart}), 1, 0, 0, 0, 0, 0, 0},
        {CertText({kIssuerPart, kSubjectPart, kPropagate}), 0, 1, 0, 0, 0, 0, 0},
        {CertText({kIssuerPart, kSubjectPart, kTag}), 0, 0, 1, 0, 0, 0, 0},
        {CertText({kIssuerPart, kSubjectPart, L({A("valid")})}), 0, 0, 0, 0, 0, 0, 0},
        {CertText({kIssuerPart, kSubjectPart, L({A("valid"), kNotBefore})}), 0, 0, 0, 1, 0, 0, 0},
        {CertText({kIssuerPart, kSubjectPart, L({A("valid"), kNotAfter})}), 0, 0, 0, 0, 1, 0, 0},
        {CertText({kIssuerPart, kSubjectPart, valid}), 0, 0, 0, 1, 1, 0, 0},
        {CertText({kIssuerPart, kSubjectPart, kComment}), 0, 0, 0, 0, 0, 1, 0},
        {CertText({kIssuerPart, kSubjectPart, kRevocation}), 0, 0, 0, 0, 0, 0, 1},
        {CertText(
             {kVersion, kIssuerPart, kSubjectPart, kPropagate, kTag, valid, kComment, kRevocation}),
         1, 1, 1, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Ref<Cert> cert;
        ASSERT_EQ(ParseAs(c.text, &cert), vesk2::platform::kOk);
        // Writing must give back the text exactly, so a certificate read without a version does
        // not gain one here, unlike one made by Copy.
        EXPECT_EQ(FileEncoding(*cert), c.text);
        EXPECT_EQ(cert->Version() != nullptr, c.version);
        ASSERT_NE(cert->Issuer(), nullptr);
        EXPECT_EQ(Canonical(*cert->Issuer()), kIssuer);
        ASSERT_NE(cert->GetSubject(), nullptr);
        EXPECT_EQ(Canonical(*cert->GetSubject()), kSubject);
        EXPECT_EQ(cert->Propagate(), c.propagate);
        EXPECT_EQ(cert->Tag() != nullptr, c.tag);
        if (c.tag) {
            // Tag returns the whole list with its "tag" head, as RevocationField does for its own,
            // while NotBefore returns just the date atom from inside the (not-before ...) list.
            EXPECT_EQ(FileEncoding(*cert->Tag()), kTag);
        }
        EXPECT_EQ(cert->NotBefore() != nullptr, c.notBefore);
        if (c.notBefore) {
            EXPECT_EQ(FileEncoding(*cert->NotBefore()), A("2011-03-05_14:07:00"));
        }
        EXPECT_EQ(cert->NotAfter() != nullptr, c.notAfter);
        EXPECT_EQ(cert->Comment() != nullptr, c.comment);
        EXPECT_EQ(cert->RevocationField() != nullptr, c.revocation);
        if (c.revocation) {
            EXPECT_EQ(FileEncoding(*cert->RevocationField()), kRevocation);
        }
        // Reading sets this status before a revocation check has run; CheckRevocation replaces it
        // with its own finding.
        EXPECT_EQ(cert->Status(), vesk2::spki::NOT_REVOKED);
    }
}

// The accepted order is version, issuer, subject, propagate, tag, validity, comment, revocation
// field. An element out of this order or given twice is refused as invalid data. An issuer or
// subject of a kind that is not allowed gets the principal code instead, and a bad hint or a
// cut-off input keeps the code of the reader below.
TEST(CertParse, RefusesMisplacedAndMalformedElements) {
    // A one-of-one threshold around the normal issuer, used to show that an issuer may not be a
    // threshold even when it names a single key hash.
    const std::string threshold = L({A("k-of-n"), A("\x01"), A("\x01"), kIssuer});
    struct Case {
        const char* what;
        std::string text;
        std::uint32_t code;
    };
    const Case cases[] = {
        {"version 2", CertText({"(7:version1:2)", kIssuerPart, kSubjectPart}),
         VESK2_ERR_INVALID_DATA},
        {"comment before validity",
         CertText({kIssuerPart, kSubjectPart, kComment, L({A("valid"), kNotBefore})}),
         VESK2_ERR_INVALID_DATA},
        {"propagate after tag", CertText({kIssuerPart, kSubjectPart, kTag, kPropagate}),
         VESK2_ERR_INVALID_DATA},
        {"tag after validity", CertText({kIssuerPart, kSubjectPart, L({A("valid")}), kTag}),
         VESK2_ERR_INVALID_DATA},
        {"two comments", CertText({kIssuerPart, kSubjectPart, kComment, kComment}),
         VESK2_ERR_INVALID_DATA},
        {"anything after the revocation field",
         CertText({kIssuerPart, kSubjectPart, kRevocation, kComment}), VESK2_ERR_INVALID_DATA},
        {"dates swapped",
         CertText({kIssuerPart, kSubjectPart, L({A("valid"), kNotAfter, kNotBefore})}),
         VESK2_ERR_INVALID_DATA},
        {"subject before issuer", CertText({kSubjectPart, kIssuerPart}), VESK2_ERR_INVALID_DATA},
        {"no subject", CertText({kIssuerPart, kTag}), VESK2_ERR_INVALID_DATA},
        {"threshold issuer", CertText({L({A("issuer"), threshold}), kSubjectPart}),
         VESK2_ERR_PRINCIPAL},
        {"other subject", CertText({kIssuerPart, L({A("subject"), L({A("other"), A("n")})})}),
         VESK2_ERR_PRINCIPAL},
        {"hint on the head", "([utf-8]4:cert" + kIssuerPart + kSubjectPart + ")",
         VESK2_ERR_INVALID_DATA},
        {"space after the head", "(4:cert " + kIssuerPart + kSubjectPart + ")",
         VESK2_ERR_INVALID_DATA},
        {"bad date hint",
         CertText({kIssuerPart, kSubjectPart,
                   L({A("valid"), L({A("not-after"), A("2031-03-05_14:07:00", "hex")})})}),
         VESK2_ERR_PARSE_FILE},
        {"cut short", "(4:cert" + kIssuerPart + kSubjectPart, VESK2_ERR_FILE_OPEN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<Cert> cert;
        EXPECT_EQ(ParseAs(c.text, &cert).Code(), c.code);
    }
}

TEST(CertCopy, AddsTheVersionAndKeepsTheParts) {
    const std::string withoutVersion =
        CertText({kIssuerPart, kSubjectPart, kPropagate, kTag, L({A("valid"), kNotAfter}), kComment,
                  kRevocation});
    Ref<Cert> source;
    ASSERT_EQ(ParseAs(withoutVersion, &source), vesk2::platform::kOk);
    Ref<Cert> copy(new Cert(nullptr));
    ASSERT_EQ(copy->Copy(source.Get()), vesk2::platform::kOk);
    // The source goes before the copy is looked at, so a part that the copy merely borrowed would
    // now be dangling.
    source.Reset();  // the copy holds its parts on its own

    std::string expected = withoutVersion;
    // The version belongs directly after the head, at offset 7, the length of "(4:cert".
    expected.insert(std::string("(4:cert").size(), kVersion);
    EXPECT_EQ(FileEncoding(*copy), expected);
    EXPECT_NE(copy->Version(), nullptr);
    EXPECT_TRUE(copy->Propagate());
    EXPECT_EQ(copy->NotBefore(), nullptr);
    EXPECT_NE(copy->NotAfter(), nullptr);
    EXPECT_NE(copy->RevocationField(), nullptr);

    Ref<Cert> bare(new Cert(nullptr));
    // A certificate needs an issuer, so Build refuses null for it. The call further down shows
    // that the tag, dates, comment and revocation field may be left out.
    EXPECT_EQ(bare->Build(nullptr, copy->GetSubject(), false, nullptr, nullptr, nullptr, nullptr,
                          nullptr),
              VESK2_ERR_INVALID_PARAM);
    EXPECT_EQ(bare->Copy(nullptr), VESK2_ERR_INVALID_PARAM);
    // The same object is built after two refused calls, so a refusal must leave it usable. Build
    // writes a version too, though none was passed.
    ASSERT_EQ(bare->Build(copy->Issuer(), copy->GetSubject(), false, nullptr, nullptr, nullptr,
                          nullptr, nullptr),
              vesk2::platform::kOk);
    EXPECT_EQ(FileEncoding(*bare), CertText({kVersion, kIssuerPart, kSubjectPart}));
}

// A revocation search that answers from a table and records its calls.
struct FakeSearch {
    // These are result codes for the two search modes: 0 means that nothing was found, and a
    // revoked code or another error is returned to the caller as it stands.
    std::uint32_t keyResult = 0;
    std::uint32_t certResult = 0;
    struct Call {
        vesk2::spki::RevocationMode mode;
        // Kept as text, since the tag handed to the search is not the certificate's own field and
        // need not outlive the call. The pointers below hold no reference and serve to compare
        // identity.
        std::string tag;
        const vesk2::sexp::DExpression* subject;
        const vesk2::sexp::TimeStamp* start;
        const vesk2::sexp::TimeStamp* end;
    };
    std::vector<Call> calls;
};
// The finder's signature has no context argument, so FakeFind reaches its data through this
// pointer. It must be set before a check runs.
FakeSearch* g_fake = nullptr;

vesk2::platform::Result FakeFind(vesk2::spki::RevocationMode mode, vesk2::sexp::SExpression*,
                                 vesk2::sexp::SExpression*, vesk2::sexp::SExpression* tag,
                                 vesk2::sexp::DExpression* subject, vesk2::sexp::TimeStamp* start,
                                 vesk2::sexp::TimeStamp* end) {
    // Recorded before answering, so a call that returns an error is counted as well. A missing tag
    // is stored as an empty string.
    g_fake->calls.push_back({mode, tag ? Canonical(*tag) : "", subject, start, end});
    return vesk2::platform::Result::FromCode(
        mode == vesk2::spki::RevocationMode::Key ? g_fake->keyResult : g_fake->certResult);
}

class CertRevocation : public ::testing::Test {
  protected:
    void SetUp() override {
        // Returns the finder that was installed before, which TearDown puts back.
        previous_ = vesk2::spki::SetRevocationFinder(FakeFind);
        g_fake = &fake_;
    }
    void TearDown() override {
        // The finder is restored before the pointer is cleared, so FakeFind is no longer installed
        // once g_fake is null.
        vesk2::spki::SetRevocationFinder(previous_);
        g_fake = nullptr;
    }
    FakeSearch fake_;
    vesk2::spki::RevocationFinder previous_ = nullptr;
};

// The key is searched first. If it is revoked or its search fails, the certificate search is
// skipped, hence one call. A certificate without a revocation field also stops after the key. A
// revocation that was found is a successful check with code 0 and revoked set to 1; other errors
// come back as the code and leave the status unchecked.
TEST_F(CertRevocation, StatusFromTheSearch) {
    using vesk2::spki::RevocationMode;
    struct Case {
        const char* what;
        bool field;
        std::uint32_t keyResult, certResult;
        std::uint32_t code, status, revoked, calls;
    };
    const Case cases[] = {
        {"nothing found, no field", false, 0, 0, 0, vesk2::spki::NOT_REVOKED, 0, 1},
        {"nothing found", true, 0, 0, 0, vesk2::spki::NOT_REVOKED, 0, 2},
        {"key revoked", true, VESK2_ERR_KEY_REVOKED, 0, 0, vesk2::spki::CRITICALLY_REVOKED, 1, 1},
        {"key lookup failed", true, VESK2_ERR_MEM_ALLOC, 0, VESK2_ERR_MEM_ALLOC,
         vesk2::spki::REVOCATION_UNCHECKED, 0, 1},
        {"certificate revoked", true, 0, VESK2_ERR_CERT_REVOKED, 0,
         vesk2::spki::NON_CRITICALLY_REVOKED, 1, 2},
        {"no list for the field", true, 0, VESK2_ERR_CRL_NOT_FOUND, VESK2_ERR_CRL_NOT_FOUND,
         vesk2::spki::REVOCATION_UNCHECKED, 0, 2},
        {"list too old", true, 0, VESK2_ERR_NOT_AFTER, VESK2_ERR_NOT_AFTER,
         vesk2::spki::REVOCATION_UNCHECKED, 0, 2},
    };
    // Both stamps stay empty, as the fake search looks at their addresses and not at their dates.
    Ref<vesk2::sexp::TimeStamp> start(new vesk2::sexp::TimeStamp(nullptr));
    Ref<vesk2::sexp::TimeStamp> end(new vesk2::sexp::TimeStamp(nullptr));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<Cert> cert;
        ASSERT_EQ(ParseAs(c.field ? CertText({kIssuerPart, kSubjectPart, kRevocation})
                                  : CertText({kIssuerPart, kSubjectPart}),
                          &cert),
                  vesk2::platform::kOk);
        // A fresh value for each case, so the list of calls starts out empty.
        fake_ = FakeSearch{c.keyResult, c.certResult, {}};
        // Neither 0 nor 1, so the check must have written the flag for the comparison to hold.
        std::uint32_t revoked = 7;
        EXPECT_EQ(cert->CheckRevocation(&revoked, nullptr, nullptr, start.Get(), end.Get()).Code(),
                  c.code);
        EXPECT_EQ(cert->Status(), c.status);
        EXPECT_EQ(revoked, c.revoked);
        // Fatal on a mismatch, because the lines below index into the calls.
        ASSERT_EQ(fake_.calls.size(), c.calls);
        EXPECT_EQ(fake_.calls[0].mode, RevocationMode::Key);
        EXPECT_EQ(fake_.calls[0].subject, cert->GetSubject());
        EXPECT_EQ(fake_.calls[0].tag, "");
        // The key search is given no start date, although one was passed to CheckRevocation; the
        // certificate search receives both stamps.
        EXPECT_EQ(fake_.calls[0].start, nullptr);
        if (c.calls < 2) continue;
        EXPECT_EQ(fake_.calls[1].mode, RevocationMode::Certificate);
        EXPECT_EQ(fake_.calls[1].subject, cert.Get());
        // The search gets the content of the revocation field under a new head:
        // (15:revocation-list(7:updates)1:x) becomes (3:tag(7:updates)1:x).
        EXPECT_EQ(fake_.calls[1].tag, "(3:tag(7:updates)1:x)");
        EXPECT_EQ(fake_.calls[1].start, start.Get());
        EXPECT_EQ(fake_.calls[1].end, end.Get());
    }
}

// A suite name of its own, because GoogleTest does not allow TEST and TEST_F to share one. With no
// finder installed, the check must report that it could not run, with the status unchecked and the
// flag reset to 0, and not that nothing is revoked.
TEST(CertRevocationUnset, NotCheckedWithoutASearch) {
    vesk2::spki::RevocationFinder previous = vesk2::spki::SetRevocationFinder(nullptr);
    Ref<Cert> cert;
    ASSERT_EQ(ParseAs(CertText({kIssuerPart, kSubjectPart}), &cert), vesk2::platform::kOk);
    std::uint32_t revoked = 7;
    EXPECT_EQ(cert->CheckRevocation(&revoked, nullptr, nullptr, nullptr, nullptr),
              VESK2_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(cert->Status(), vesk2::spki::REVOCATION_UNCHECKED);
    EXPECT_EQ(revoked, 0u);
    // The finder is global to the process, so it is put back for the tests that follow.
    vesk2::spki::SetRevocationFinder(previous);
}

}  // namespace
