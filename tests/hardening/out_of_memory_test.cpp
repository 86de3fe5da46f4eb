// SPDX-License-Identifier: Apache-2.0
// Every allocation of the operations that read outside input, made to fail
// in turn: each run ends with the memory code or with the result of the run
// without a failure, and leaves the store whole. The sanitizer build checks
// that nothing leaks.
#include <algorithm>
#include <atomic>
#include <string>

#include "base/telemetry.h"
#include "crypto/tessl.h"
#include "engine/engine_fixture.h"
#include "hardening_fixture.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "sexp/byte_buffer.h"
#include "sexp/readers.h"
#include "stores/cert_sequence.h"
#include "stores/crl_sequence.h"
#include "stores/reduction.h"
#include "vesk2.h"

namespace hardeningtest {
namespace {

using vesk2::engine::SPKI_ERR_NO_MEM;
using vesk2::engine::SPKI_ERR_NO_POOL;
using vesk2::engine::tests::Canon;
using vesk2::sexp::SExpression;

// Parses one canonical encoding from offset 0 into a list the caller owns. The check is an EXPECT
// because a function that returns a value cannot use ASSERT, so after a refused text the caller
// still gets whatever the Ref holds.
Ref<SExpression> Counted(const std::string& canonical) {
    Ref<SExpression> list;
    std::int32_t position = 0;
    EXPECT_EQ(vesk2::sexp::ParseCanonical(list.Out(), canonical.data(),
                                          static_cast<std::int32_t>(canonical.size()), &position,
                                          nullptr),
              vesk2::platform::kOk);
    return list;
}

// Writes no trust store in SetUp: a test that needs one calls WriteTrustStore itself, and the
// tests of readers and reduction run without it.
class OutOfMemory : public HardeningTest {};

// The input texts are made before the sweeps and captured by reference, so the failures fall in
// the reading and not in the producer toolkit that made them.
TEST_F(OutOfMemory, Readers) {
    std::vector<vesk2::producer::CertFileEntry> entries;
    for (const vesk2::producer::SignedCert& c : Chain()) entries.push_back({c, "owner"});
    const std::string file = vesk2::producer::FileEncoding(vesk2::producer::MakeCertFile(entries));
    const std::string canonical = vesk2::producer::Canonical(RevocationSequence(-1, 1));
    const std::string plain = "install (* set a (b c)) (* range numeric (ge 1) (l 9)) (d (e (f)))";
    Sweep({"ReadList", [&] {
               vesk2::sexp::ByteBuffer source;
               // The copy into the buffer is itself an allocation that the sweep makes fail. Its
               // failure is turned into the memory code by hand, so that the run ends with a code
               // the sweep accepts.
               if (!source.AttachCopy(file.data(), static_cast<std::int32_t>(file.size())).ok()) {
                   return std::int64_t{VESK2_ERR_MEM_ALLOC};
               }
               Ref<SExpression> list;
               return std::int64_t{vesk2::sexp::ReadList(list.Out(), &source, nullptr).Code()};
           }});
    Sweep({"ParseCanonical", [&] {
               Ref<SExpression> list;
               std::int32_t position = 0;
               return std::int64_t{
                   vesk2::sexp::ParseCanonical(list.Out(), canonical.data(),
                                               static_cast<std::int32_t>(canonical.size()),
                                               &position, nullptr)
                       .Code()};
           }});
    Sweep({"ParsePlain", [&] {
               Ref<SExpression> list;
               return std::int64_t{
                   vesk2::sexp::ParsePlain(list.Out(), plain.c_str(), "tag", nullptr).Code()};
           }});
}

// The proof needs every certificate. The ACL trusts K0, and K0 delegates to a 2-of-2 threshold of
// K1 and the name f of K2, which stands for K3. K1 certifies P for the range from "a" upward and
// K3 certifies P for the set of a and b. The requested tag a lies in both, so both halves reach P.
TEST_F(OutOfMemory, ReductionWithNamesAndThresholds) {
    Ref<SExpression> acl =
        Counted(Canon("(acl (entry (subject (public-key K0)) (propagate) (tag (*))))"));
    Ref<SExpression> certs = Counted(Canon(
        "(sequence (cert (issuer (public-key K0)) (subject (k-of-n #02 #02 (public-key K1) (name "
        "(public-key K2) f))) (propagate) (tag (*)))"
        " (cert (issuer (name (public-key K2) f)) (subject (public-key K3)))"
        " (cert (issuer (public-key K3)) (subject (public-key P)) (tag (* set a b)))"
        " (cert (issuer (public-key K1)) (subject (public-key P)) (tag (* range alpha (ge a)))))"));
    Ref<SExpression> key = Counted(Canon("(public-key P)"));
    Ref<SExpression> tag = Counted(Canon("(tag a)"));
    Ref<SExpression> validity = Counted(Canon("(valid (not-after 2100-01-01_00:00:00))"));
    // The sweep compares only with the result of its own first run, so a refused request would
    // pass it too while covering a shorter path. This makes sure that the request is granted
    // before any allocation fails.
    ASSERT_TRUE(vesk2::stores::CheckAuthorization(nullptr, acl.Get(), certs.Get(), key.Get(),
                                                  tag.Get(), validity.Get())
                    .ok());
    // The reduction engine has two memory codes of its own, which may come out of
    // CheckAuthorization unchanged, so the default list of accepted codes is too short here.
    Sweep({"ReductA",
           [&] {
               return std::int64_t{vesk2::stores::CheckAuthorization(nullptr, acl.Get(),
                                                                     certs.Get(), key.Get(),
                                                                     tag.Get(), validity.Get())
                                       .value()};
           },
           {VESK2_ERR_MEM_ALLOC, SPKI_ERR_NO_MEM, SPKI_ERR_NO_POOL, TESSL_ERR_NO_MEMORY}});
}

// The same chain file is verified in two ways: by its path through the exported function, and by
// the name "chain" in the home location through the loader and CertSequence::Verify.
TEST_F(OutOfMemory, CertificateFileVerification) {
    WriteTrustStore();
    std::vector<vesk2::producer::CertFileEntry> entries;
    for (const vesk2::producer::SignedCert& c : Chain()) entries.push_back({c, "owner"});
    fs::create_directories(Home() / "cert");
    vesk2test::WriteFile(Home() / "cert" / "chain.cert",
                         vesk2::producer::FileEncoding(vesk2::producer::MakeCertFile(entries)));
    Ref<SExpression> tag = ToList(InstallTag());
    const std::string path = (Home() / "cert" / "chain.cert").string();
    Sweep({"Vesk2CertVerifyFileA",
           [&] { return std::int64_t{Vesk2CertVerifyFileA(path.c_str(), "(install)", 0, 0)}; }});
    Sweep({"CertSequence::Verify", [&] {
               vesk2::stores::CertSequence* read = nullptr;
               vesk2::platform::Result code = vesk2::stores::LoadCertFile(
                   &read, u"chain", vesk2::sexp::kLocationHome, nullptr);
               // A failed load ends the run here, before there is a sequence to own. After a
               // successful one the Ref takes over the raw pointer, so the sequence is released on
               // each way out of Verify.
               if (!code.ok()) return std::int64_t{code.Code()};
               Ref<vesk2::stores::CertSequence> sequence(read);
               return std::int64_t{sequence->Verify(nullptr, tag.Get(), nullptr, nullptr).Code()};
           }});
}

// An import must be all or nothing: whichever allocation fails, the stored file holds either the
// old list or the newer one, byte for byte.
TEST_F(OutOfMemory, RevocationListImport) {
    WriteTrustStore();
    const std::string old = vesk2test::ReadFile(StoredCrl());
    const std::string newer = vesk2::producer::FileEncoding(RevocationSequence(-1, 4000));
    fs::create_directories(Folder("incoming"));
    vesk2test::WriteFile(Folder("incoming") / "newer.crl", newer);
    const std::u16string folder = vesk2::platform::ToUtf16(Folder("incoming").string());
    bool replacedOnce = false;
    // The store is rewritten before each run, or the first successful import would leave the newer
    // list in place and later runs would no longer replace anything. Comparing with `old` relies
    // on WriteTrustStore giving the same bytes each time.
    Sweep({"ImportCrls",
           [&] { return std::int64_t{vesk2::stores::ImportCrls(folder.c_str(), nullptr).Code()}; },
           {VESK2_ERR_MEM_ALLOC, TESSL_ERR_NO_MEMORY},
           [&] { WriteTrustStore(); },
           [&](std::int64_t) {
               const std::string stored = vesk2test::ReadFile(StoredCrl());
               EXPECT_TRUE(stored == old || stored == newer) << "the store file is torn";
               replacedOnce = replacedOnce || stored == newer;
           }});
    // Without this the check above could pass with a store that never changed.
    EXPECT_TRUE(replacedOnce);
    // The last run of a sweep is the one that needed no failure, so what it leaves is the outcome
    // of an undisturbed import.
    EXPECT_TRUE(vesk2test::ReadFile(StoredCrl()) == newer);
    const std::string folderText = Folder("incoming").string();
    Sweep({"Vesk2CrlImportA",
           [&] { return std::int64_t{Vesk2CrlImportA(folderText.c_str(), nullptr)}; },
           {VESK2_ERR_MEM_ALLOC, TESSL_ERR_NO_MEMORY},
           [&] { WriteTrustStore(); },
           [&](std::int64_t) {
               const std::string stored = vesk2test::ReadFile(StoredCrl());
               EXPECT_TRUE(stored == old || stored == newer) << "the store file is torn";
           }});
    // The report is handed out whole or, when memory ran out, not at all.
    // The callback only counts: the test's own allocations may fail too.
    struct Calls {
        int count = 0;
        std::uint32_t outcome = 0;
    } calls;
    // Captures nothing, so it converts to the plain function pointer the import takes; the
    // counters reach it through `user`.
    const auto count = [](void* user, const Vesk2CrlOfferA* offer) {
        auto* c = static_cast<Calls*>(user);
        ++c->count;
        c->outcome = offer->outcome;
    };
    Sweep({"Vesk2CrlImportReportA",
           [&] {
               // Reset inside the operation, so that the count is that of this run alone.
               calls = Calls{};
               return std::int64_t{
                   Vesk2CrlImportReportA(folderText.c_str(), nullptr, count, &calls)};
           },
           {VESK2_ERR_MEM_ALLOC, TESSL_ERR_NO_MEMORY},
           [&] { WriteTrustStore(); },
           [&](std::int64_t code) {
               // The folder holds one list, so a full report is one call. Only VESK2_ERR_MEM_ALLOC
               // means no report: a run that ends with TESSL_ERR_NO_MEMORY must still make its
               // call, though its outcome is left unchecked.
               EXPECT_EQ(calls.count, code == VESK2_ERR_MEM_ALLOC ? 0 : 1) << code;
               if (code == 0) {
                   EXPECT_EQ(calls.outcome, std::uint32_t(VESK2_CRL_WRITTEN));
               }
           }});
}

// The manifest carries a newer revocation list, so a verification also writes to the store. That
// is why the store is put back before each run and checked for a torn file after it.
TEST_F(OutOfMemory, ManifestVerificationWithRevocationLists) {
    WriteTrustStore();
    const fs::path folder = WriteSampleFolder();
    const fs::path manifest = Folder("data.manifest");
    vesk2test::WriteFile(manifest, SignManifest(ManifestSpecOf(folder)));
    const std::string old = vesk2test::ReadFile(StoredCrl());
    // Made apart from the list inside the manifest, so the comparisons below need NewerSequence to
    // give the same bytes on both calls.
    const std::string newer = vesk2::producer::FileEncoding(NewerSequence());
    const std::string folderText = folder.string(), manifestText = manifest.string();
    Sweep({"VerifyManifest",
           [&] { return VerifyFolder(folderText, manifestText); },
           {VESK2_ERR_MEM_ALLOC, TESSL_ERR_NO_MEMORY},
           [&] { WriteTrustStore(); },
           [&](std::int64_t) {
               const std::string stored = vesk2test::ReadFile(StoredCrl());
               EXPECT_TRUE(stored == old || stored == newer) << "the store file is torn";
               // The record stays a text of whole pieces: each ends with its
               // closing brace, and no quoted name or digest is cut. (A
               // piece without a manifest digest has no opening brace.)
               const std::string record = vesk2::base::TelemetryRecord();
               EXPECT_TRUE(record.empty() || record.back() == '}') << record;
               // A whole text such as {"name":"a.txt"} has four quotation marks; cut inside the
               // last value it has three, and the odd count shows it.
               EXPECT_EQ(std::count(record.begin(), record.end(), '"') % 2, 0) << record;
               // Cleared after each run, so that the next check sees only the pieces of its own
               // run.
               vesk2::base::TelemetryClear();
           }});
    EXPECT_TRUE(vesk2test::ReadFile(StoredCrl()) == newer);
}

// With hashing workers the files are hashed on other threads: an
// allocation failing there (the library's or the crypto module's) must
// still end in a memory code, never in a file listed as invalid.
TEST_F(OutOfMemory, ManifestVerificationOnHashingWorkers) {
    WriteTrustStore();
    const fs::path folder = WriteSampleFolder();
    const fs::path manifest = Folder("data.manifest");
    vesk2test::WriteFile(manifest, SignManifest(ManifestSpecOf(folder)));
    const std::string folderText = folder.string(), manifestText = manifest.string();
    // No `prepare` here: each run starts from the store the one before it left, and only the code
    // is checked. With several threads the nth allocation need not be the same one from run to
    // run.
    Sweep({"VerifyManifest on four threads",
           [&] { return VerifyFolder(folderText, manifestText, "(install)", 4); }});
}

// A log line that cannot be made is lost and changes nothing else: with one
// allocation failing at a time, every run whose only failure fell in a log
// line (a benign failure) gives the result of the run without one.
TEST_F(OutOfMemory, ALostLogLineChangesNoResult) {
    WriteTrustStore();
    const fs::path folder = WriteSampleFolder();
    const fs::path manifest = Folder("data.manifest");
    vesk2test::WriteFile(manifest, SignManifest(ManifestSpecOf(folder)));
    const std::string folderText = folder.string(), manifestText = manifest.string();
    // Static, because a lambda without captures can reach it and still serve as the sink's
    // function pointer.
    static std::atomic<int> lines{0};
    // The sink itself allocates nothing: what fails is the library's making
    // of the line.
    const Vesk2LogSinkA count = [](void*, std::int32_t, const char*, const char*) { ++lines; };
    ASSERT_EQ(Vesk2SetLogSinkA(count, nullptr, 5), 0u);
    const std::int64_t expected = VerifyFolder(folderText, manifestText);
    ASSERT_EQ(expected, 0);
    const int linesOfARun = lines.exchange(0);
    // If a run made no lines, no failure could fall in one and the loop would prove nothing.
    ASSERT_GT(linesOfARun, 0);
    int lostLineRuns = 0;
    for (std::int64_t n = 0;; ++n) {
        // Once fails the nth allocation alone. A fault that went on failing would also hit
        // allocations outside the log line, and the result could not be tied to the lost line.
        vesk2::platform::MemFailAt(n, vesk2::platform::MemFault::Once);
        const std::int64_t code = VerifyFolder(folderText, manifestText);
        const bool injected = vesk2::platform::MemFailureInjected();
        const std::uint64_t benign = vesk2::platform::MemBenignFailures();
        // Switched off after both counters are read and before the checks, whose messages may
        // allocate.
        vesk2::platform::MemFailNever();
        // A failure in a log line counts as benign and leaves `injected` false, so both must be
        // clear. Testing `injected` alone would end the loop at the first lost line.
        if (!injected && benign == 0) break;  // this run had every block it asked for
        if (injected) {
            EXPECT_TRUE(code == expected || code == VESK2_ERR_MEM_ALLOC) << n << ": " << code;
        } else {
            EXPECT_EQ(code, expected) << "allocation " << n << " failing in a log line";
            ++lostLineRuns;
        }
        // Bounds the loop in case the counters never come out clear.
        ASSERT_LT(n, 100000) << "no end";
    }
    EXPECT_EQ(Vesk2SetLogSinkA(nullptr, nullptr, 0), 0u);
    // Shows that at least one failure really fell in a log line, so the comparison with `expected`
    // was made.
    EXPECT_GT(lostLineRuns, 0);
}

}  // namespace
}  // namespace hardeningtest
