// SPDX-License-Identifier: Apache-2.0
// CertSequence: a certificate file, (8:sequence (cert)(signature)(owner ..)
// ...), a chain of certificates in file order, each followed by its
// issuer's signature and an owner description. Bare names are looked up in
// the home directory's "cert" folder.
#pragma once

#include <cstdint>
#include <vector>

#include "base/text_routines.h"
#include "platform/result.h"
#include "sexp/s_expression.h"
#include "vesk2.h"

namespace vesk2::sexp {
class ByteBuffer;
class DExpression;
class TimeStamp;
}  // namespace vesk2::sexp

namespace vesk2::stores {

class CertSequence final : public sexp::SExpression {
  public:
    explicit CertSequence(Vesk2Context* context) : sexp::SExpression(context) {}

    const char16_t* StoreFolder() const override { return u"cert"; }
    const char16_t* StoreExtension() const override { return u".cert"; }

    // Reads "(8:sequence" then triples while a list follows, then ")". *out
    // must be null (else VESK2_ERR_INVALID_PARAM); VESK2_ERR_INVALID_PARAM
    // for a null reader; on failure *out stays null and the failing part's
    // code is returned (VESK2_ERR_MEM_ALLOC for memory).
    static vesk2::platform::Result Parse(CertSequence** out, vesk2::sexp::ByteBuffer* reader,
                                         Vesk2Context* context);

    // The full check: every signature over its certificate, then the
    // revocation status of every certificate against the stored lists
    // (VESK2_ERR_CERT_REVOKED when revoked, VESK2_ERR_CRL_NOT_FOUND when a
    // named list is missing), then the reduction of
    // the chain against the ACL. Null `key` means the first certificate's
    // subject; `tag` and the two bounds may be null.
    // An allocation that fails anywhere on the way makes the result the
    // memory result, so that no lost list or entry can change the outcome.
    vesk2::platform::Result Verify(const sexp::DExpression* key, const sexp::DExpression* tag,
                                   sexp::TimeStamp* notBefore, sexp::TimeStamp* notAfter);

  private:
    vesk2::platform::Result VerifyChain(const sexp::DExpression* key, const sexp::DExpression* tag,
                                        sexp::TimeStamp* notBefore, sexp::TimeStamp* notAfter);
};

// Reads a certificate file by name at `location` (a bare name at Home is
// home directory/cert/name.cert; Explicit takes the name as a path), adding
// ".cert" when missing. *out must be null and the name non-empty (else
// VESK2_ERR_INVALID_PARAM); VESK2_ERR_MEM_ALLOC when the path cannot be
// made; VESK2_ERR_FILE_OPEN when the file cannot be read; else the
// parse result.
vesk2::platform::Result LoadCertFile(CertSequence** out, const char16_t* name,
                                     std::uint32_t location, Vesk2Context* context);

// The ".cert" file names (without folder) of `folder`, or of the home store
// when it is null, appended to `names` in listing order. False, with `names`
// empty, when the folder cannot be listed or a name cannot be copied; throws
// std::bad_alloc when the array cannot grow.
bool ListCertFiles(const char16_t* folder, std::vector<base::WideText>& names);

// The last step of CertSequence::Verify: reduces copies of the chain's
// certificates (without their revocation fields) against the ACL for `key`
// (the first certificate's subject when null), `tag` and the validity made
// of the bounds given. VESK2_ERR_INVALID_SEQUENCE for an empty or
// incomplete sequence, VESK2_ERR_ACL_ENTRY_NOT_FOUND when no ACL can be
// imported, else the reduction's result (CheckAuthorization).
vesk2::platform::Result VerifyCertSequence(const CertSequence* sequence,
                                           const sexp::DExpression* key,
                                           const sexp::DExpression* tag, sexp::TimeStamp* notBefore,
                                           sexp::TimeStamp* notAfter);

}  // namespace vesk2::stores
