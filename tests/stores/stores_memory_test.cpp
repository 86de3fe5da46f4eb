// SPDX-License-Identifier: Apache-2.0
// Running out of memory at every allocation of the trust decisions: nothing
// crashes or leaks, and a decision that is a refusal with memory never turns
// into a grant without it.
#include <functional>
#include <memory>
#include <string>

#include "logging/log.h"
#include "platform/memory.h"
#include "sexp/byte_buffer.h"
#include "sexp/time_stamp.h"
#include "spki/cert.h"
#include "stores/acl_entry.h"
#include "stores/cert_sequence.h"
#include "stores/crl_sequence.h"
#include "stores/reduction.h"
#include "stores/revocation_check.h"
#include "trust_fixture.h"

namespace storetest {
namespace {

using vesk2::sexp::SExpression;

// The grant under test: SetUp trusts the root key for it, and the chain's certificates pass it on.
const Sexp kInstall = Tag("(install)");
// Ties a revocation list to its trust entry and its file: it goes into revoke.acl, into each list
// made here and into StoredPath.
const Sexp kUpdates = Tag("(revoke updates)");

// Runs `operation` with the n-th allocation failing, for every n until it
// runs through without a failure, after `prepare` (run without failures).
// With `refusalStays` no failing run may succeed.
void Sweep(const std::function<void()>& prepare, const std::function<std::uint32_t()>& operation,
           std::uint32_t normal, bool refusalStays) {
    // n is the number of allocations that succeed before one fails. An operation that makes three
    // allocations is run four times: n = 0, 1 and 2 each hit a failure, and n = 3 runs through and
    // ends the sweep.
    for (std::int64_t n = 0;; ++n) {
        // Runs before each round, because the operation may have used up or changed its input in
        // the round before.
        prepare();
        vesk2::platform::MemFailAfter(n);
        const std::uint32_t result = operation();
        const bool injected = vesk2::platform::MemFailureInjected();
        // Disarmed before any check, so that the test framework and the next prepare run with
        // memory again.
        vesk2::platform::MemFailNever();
        // Only this last round, which met no failure, is compared with the normal result; it
        // proves that the sweep exercised the intended outcome and not some other error.
        if (!injected) {
            EXPECT_EQ(result, normal) << "after " << n << " allocations";
            return;
        }
        // Zero means success, which for a refusal would be a grant. Any error code will do here,
        // since a failing run may report the lack of memory instead of the refusal. Without
        // refusalStays a failing run may end either way.
        if (refusalStays) {
            EXPECT_NE(result, 0u) << "after " << n << " allocations";
        }
        // Bounds the loop if every round keeps meeting a failure. The assertion leaves only Sweep;
        // the calling test goes on.
        ASSERT_LT(n, 100000) << "no end";
    }
}

void Nothing() {}

class StoresMemoryTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        // The process-wide logger is made on first use; it is made here, with
        // memory, so that the sweeps test the stores and not its making.
        kv_orn_log_is_enabled(5);
        // Propagation is needed here: the root key grants to the middle key, which in turn grants
        // to the leaf key.
        TrustKey("root.acl", RootKey(), kInstall, true);
        TrustKey("revoke.acl", RootKey(), kUpdates);
    }
    // A certificate file whose middle key is revoked by the stored list.
    void WriteRevokedChain() {
        // The certificates go into the file from the leaf upwards: middle key to leaf key first,
        // then root key to middle key. Each is signed by its own issuer, so the revocation is the
        // intended ground for refusal.
        vesk2::producer::CertSpec leaf;
        leaf.issuer = MiddleKey().Public();
        leaf.subject = LeafKey().Public();
        leaf.tag = kInstall;
        const Sexp first = vesk2::producer::MakeCert(leaf);
        const Sexp second = CertOf(RootKey(), MiddleKey().Public(), kInstall, true);
        fs::create_directories(Home() / "cert");
        vesk2test::WriteFile(
            Home() / "cert" / "chain.cert",
            vesk2::producer::FileEncoding(vesk2::producer::MakeCertFile(
                {{{first, vesk2::producer::Signer(MiddleKey()).Sign(first)}, "leaf"},
                 {{second, vesk2::producer::Signer(RootKey()).Sign(second)}, "middle"}})));
        // The list is current, from 10 days ago to 30 days ahead, and its entry for the middle key
        // is dated 20 days ago, before the list itself begins.
        StoreSequence(Sequence(kUpdates, Day(-10), Day(30),
                               vesk2::producer::MakeCrl({}, {vesk2::producer::RevokeKey(
                                                                MiddleKey().Public(), Day(-20))})));
    }
};

TEST_F(StoresMemoryTest, AclImport) {
    Sweep(
        Nothing,
        [] {
            Ref<SExpression> acl;
            std::string piece;
            return vesk2::stores::AclEntry::Import(acl.Out(), nullptr, &piece, nullptr).Code();
        },
        0, false);
}

TEST_F(StoresMemoryTest, RevokedChainStaysRefused) {
    WriteRevokedChain();
    Ref<SExpression> tag = ToList(kInstall);
    Sweep(
        Nothing,
        [&] {
            // A raw pointer, so it is released by hand once the load has succeeded, whatever
            // Verify returns; a failed load skips both calls.
            vesk2::stores::CertSequence* sequence = nullptr;
            std::uint32_t result = vesk2::stores::LoadCertFile(&sequence, u"chain",
                                                               vesk2::sexp::kLocationHome, nullptr)
                                       .Code();
            if (result == 0) {
                // Replaces the zero from loading, so one sweep covers both steps: small values of
                // n fail in the load, larger ones in Verify.
                result = sequence->Verify(nullptr, tag.Get(), nullptr, nullptr).Code();
                sequence->Release();
            }
            return result;
        },
        VESK2_ERR_CERT_REVOKED, true);
}

TEST_F(StoresMemoryTest, NarrowerGrantStaysRefused) {
    // The inputs are built once, with memory, so that only the decision itself is swept. The
    // certificate grants (install app extra), which is narrower than the requested (install app),
    // although the root entry for (install) would cover the request.
    Ref<SExpression> acl = ImportAcl();
    Ref<SExpression> chain = ToList(vesk2::producer::Named(
        "sequence", {CertOf(RootKey(), LeafKey().Public(), Tag("(install app extra)"))}));
    Ref<SExpression> key = ToList(LeafKey().Public());
    Ref<SExpression> tag = ToList(Tag("(install app)"));
    Sweep(
        Nothing,
        [&] {
            return vesk2::stores::CheckAuthorization(nullptr, acl.Get(), chain.Get(), key.Get(),
                                                     tag.Get(), nullptr)
                .Code();
        },
        VESK2_ERR_NOT_GRANTED, true);
}

TEST_F(StoresMemoryTest, RevocationRunAndStoreUpdate) {
    // The stored list runs from day -10 to day 10 and the newer one from day -2 to day 20. The
    // signing time, day -1, lies within both. The stored file is written once and not put back
    // between rounds, so a later round may already find the newer list there.
    StoreSequence(Sequence(kUpdates, Day(-10), Day(10)));
    const Sexp newer = Sequence(kUpdates, Day(-2), Day(20));
    Sexp section = vesk2::producer::Named("crl", {newer});
    const std::string bytes = vesk2::producer::FileEncoding(section);
    vesk2::producer::CertSpec leaf;
    leaf.issuer = MiddleKey().Public();
    leaf.subject = LeafKey().Public();
    leaf.tag = kInstall;
    leaf.revocation = vesk2::producer::RevocationField(kUpdates);
    const Sexp cert = vesk2::producer::MakeCert(leaf);
    Ref<SExpression> acl = ImportAcl();
    Ref<vesk2::sexp::TimeStamp> signedAt(new vesk2::sexp::TimeStamp(nullptr));
    ASSERT_EQ(signedAt->SetData(Day(-1).data(), 19, 0), vesk2::platform::kOk);
    Ref<SExpression> chain;
    std::unique_ptr<vesk2::sexp::ByteBuffer> reader;
    Sweep(
        [&] {
            // Chain and reader are made afresh for each round, so that none starts with a chain or
            // a read position left by an interrupted one. Detach hands the certificate's reference
            // over to the list.
            chain = ToList(vesk2::producer::Named("certificates"));
            ASSERT_EQ(chain->Append(ToCert(cert).Detach()), vesk2::platform::kOk);
            reader = std::make_unique<vesk2::sexp::ByteBuffer>();
            ASSERT_EQ(reader->AttachCopy(bytes.data(), static_cast<std::int32_t>(bytes.size())),
                      vesk2::platform::kOk);
        },
        [&] {
            std::string statistics;
            return vesk2::stores::VerifyRevocations(chain.Get(), reader.get(), nullptr, nullptr,
                                                    signedAt.Get(), acl.Get(), &statistics)
                .Code();
        },
        0, false);
    // Compares whole files, so a partly written list or a leftover of the older one would show.
    EXPECT_EQ(vesk2test::ReadFile(StoredPath(kUpdates)), vesk2::producer::FileEncoding(newer));
}

}  // namespace
}  // namespace storetest
