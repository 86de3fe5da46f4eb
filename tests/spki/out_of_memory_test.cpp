// SPDX-License-Identifier: Apache-2.0
// Every allocation of the readers and of the verification made to fail in
// turn: each run reports 3 and releases what it built (the sanitizer build
// checks for leaks).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>

#include "crypto/tessl.h"
#include "key_fixtures.h"
#include "platform/memory.h"
#include "spki/cert.h"
#include "spki/crl.h"
#include "spki/revocation_finder.h"
#include "spki/signature.h"
#include "spki/threshold_subject.h"
#include "spki_test_util.h"
#include "verify_helpers.h"

namespace {

using vesk2::sexp::Ref;
using namespace spkitest;

// Runs `operation` on a fresh source of `text` with the nth allocation
// failing, for every n until it succeeds; `allowed` is a further code that a
// failing run may report besides the memory codes.
void Sweep(const char* name, const std::string& text,
           const std::function<vesk2::platform::Result(vesk2::sexp::ByteBuffer*)>& operation,
           vesk2::platform::Result allowed = VESK2_ERR_MEM_ALLOC) {
    for (std::int64_t n = 0; n < 100000; ++n) {
        auto source = std::make_unique<Source>(text);
        vesk2::platform::MemFailAfter(n);
        vesk2::platform::Result code = operation(source->In());
        bool injected = vesk2::platform::MemFailureInjected();
        vesk2::platform::MemFailNever();
        if (!injected) {
            EXPECT_EQ(code, vesk2::platform::kOk) << name;
            return;
        }
        // The crypto module reports its own memory failures with its code.
        EXPECT_TRUE(code == VESK2_ERR_MEM_ALLOC ||
                    code == vesk2::platform::Result::Crypto(TESSL_ERR_NO_MEMORY) || code == allowed)
            << name << " with allocation " << n << " failing: " << code.Code();
    }
    ADD_FAILURE() << name << " never succeeded";
}

template <class T>
vesk2::platform::Result ParseNew(vesk2::sexp::ByteBuffer* buffer) {
    Ref<T> object(new (std::nothrow) T(nullptr));
    if (!object) return VESK2_ERR_MEM_ALLOC;
    return object->Parse(buffer);
}

TEST(OutOfMemory, ReadersAndVerification) {
    vesk2::producer::Signer signer(RsaKey(0), vesk2::producer::SigAlg::RsaPss,
                                   vesk2::producer::HashAlg::Sha256);
    vesk2::producer::CertSpec parts;
    parts.issuer = signer.Public();
    parts.subject = vesk2::producer::KOfN(1, {RsaKey(1).Public(), DsaKey(0).Public()});
    parts.propagate = true;
    parts.tag = vesk2::producer::Named("tag", {vesk2::producer::Atom("install")});
    parts.validity = vesk2::producer::Validity{"2020-01-01_00:00:00", "2040-01-01_00:00:00"};
    parts.comment = "comment";
    parts.revocation = vesk2::producer::RevocationField(
        vesk2::producer::Named("tag", {vesk2::producer::Atom("r")}));
    vesk2::producer::Sexp cert = vesk2::producer::MakeCert(parts);
    const std::string certText = Encoded(cert);
    const std::string signatureText = Encoded(signer.Sign(cert));
    const std::string crlText = Encoded(vesk2::producer::MakeCrl(
        {vesk2::producer::RevokeCertificate(cert, "2021-01-01_00:00:00")},
        {vesk2::producer::RevokeKey(RsaKey(1).Public(), "2021-01-01_00:00:00",
                                    vesk2::producer::HashAlg::Sha1)}));
    // Bind the crypto module before counting.
    ASSERT_EQ(ReadAndVerify(certText, signatureText), vesk2::platform::kOk);

    Sweep("Cert::Parse", certText, ParseNew<vesk2::spki::Cert>);
    Sweep("Signature::Parse", signatureText, ParseNew<vesk2::spki::Signature>);
    Sweep("Crl::Parse", crlText, ParseNew<vesk2::spki::Crl>);

    Ref<vesk2::spki::Cert> readCert(new vesk2::spki::Cert(nullptr));
    Source certSource(certText);
    ASSERT_EQ(readCert->Parse(certSource.In()), vesk2::platform::kOk);
    // A digest of the signer check that cannot be made is a lack of memory,
    // never a mismatch: the comparison raises it to the entry (here the
    // test's own CatchExhaustion).
    Sweep("Signature::Verify", signatureText, [&](vesk2::sexp::ByteBuffer* buffer) {
        return vesk2::platform::CatchExhaustion([&] {
            Ref<vesk2::spki::Signature> signature(new (std::nothrow)
                                                      vesk2::spki::Signature(nullptr));
            if (!signature) return vesk2::platform::Result::Memory();
            vesk2::platform::Result result = signature->Parse(buffer);
            return !result.ok() ? result : signature->Verify(readCert.Get());
        });
    });
    Sweep("Cert::Copy", "-", [&](vesk2::sexp::ByteBuffer*) {
        Ref<vesk2::spki::Cert> copy(new (std::nothrow) vesk2::spki::Cert(nullptr));
        if (!copy) return vesk2::platform::Result::Memory();
        return copy->Copy(readCert.Get());
    });

    // The search tag cannot be made: the certificate is left unchecked.
    vesk2::spki::RevocationFinder previous = vesk2::spki::SetRevocationFinder(
        [](vesk2::spki::RevocationMode, vesk2::sexp::SExpression*, vesk2::sexp::SExpression*,
           vesk2::sexp::SExpression*, vesk2::sexp::DExpression*, vesk2::sexp::TimeStamp*,
           vesk2::sexp::TimeStamp*) -> vesk2::platform::Result { return vesk2::platform::kOk; });
    Sweep("Cert::CheckRevocation", "-", [&](vesk2::sexp::ByteBuffer*) {
        readCert->SetStatus(vesk2::spki::NOT_REVOKED);
        std::uint32_t revoked = 0;
        vesk2::platform::Result result =
            readCert->CheckRevocation(&revoked, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(readCert->Status(),
                  result.ok() ? vesk2::spki::NOT_REVOKED : vesk2::spki::REVOCATION_UNCHECKED);
        return result;
    });
    vesk2::spki::SetRevocationFinder(previous);
}

}  // namespace
