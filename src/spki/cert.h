// SPDX-License-Identifier: Apache-2.0
// Cert: an SPKI certificate, in which an issuer grants a subject a tag,
// possibly with the right to delegate it, within a validity period.
//
// Form, read strictly, optional parts only at their own place:
//   "(4:cert" ["(7:version1:1)"] "(6:issuer" principal ")"
//   "(7:subject" subject ")" ["(9:propagate)"] [tag list "(3:..."]
//   ["(5:valid" ["(10:not-before" time ")"] ["(9:not-after" time ")"] ")"]
//   ["(7:comment" atom ")"] [revocation field "(1..."] ")"
// The children follow the form, so the encoding with display hints of a
// read certificate is its input (threshold counts aside), which is what its
// signature covers.
#pragma once

#include <cstdint>

#include "platform/result.h"
#include "sexp/s_expression.h"

namespace vesk2::sexp {
class ByteBuffer;
class ByteString;
class TimeStamp;
}  // namespace vesk2::sexp

namespace vesk2::spki {

class Principal;
class Subject;

// The revocation status of a certificate.
enum RevocationStatus : std::uint32_t {
    NOT_REVOKED = 0,
    NON_CRITICALLY_REVOKED = 1,
    CRITICALLY_REVOKED = 2,
    REVOCATION_UNCHECKED = 3,
};

class Cert final : public sexp::SExpression {
  public:
    explicit Cert(Vesk2Context* context) : sexp::SExpression(context) {}

    // Reads the form at the buffer's position into this new certificate. A
    // failed read leaves it partly built; the owner releases it.
    vesk2::platform::Result Parse(vesk2::sexp::ByteBuffer* buffer);
    // Fills this new certificate from parts, always with the version list.
    // Issuer and subject are required (VESK2_ERR_INVALID_PARAM); the rest may
    // be null. Each part gets a reference of its own; the caller keeps its
    // references.
    vesk2::platform::Result Build(Principal* issuer, Subject* subject, bool propagate,
                                  sexp::SExpression* tag, sexp::TimeStamp* notBefore,
                                  sexp::TimeStamp* notAfter, sexp::ByteString* comment,
                                  sexp::SExpression* revocationField);
    // Build with the parts of `source` (VESK2_ERR_INVALID_PARAM for null).
    vesk2::platform::Result Copy(const Cert* source);
    // Looks the certificate up in the revocation lists `crls` (verified
    // against the ACL root `acl`), for the period start..end (either may be
    // null), and sets the status: a revoked subject key is
    // CRITICALLY_REVOKED, the certificate in a list covering its revocation
    // field NON_CRITICALLY_REVOKED (*revoked 1 and result 0 in both cases);
    // a failed lookup REVOCATION_UNCHECKED with its code. `revoked` may be
    // null.
    vesk2::platform::Result CheckRevocation(std::uint32_t* revoked, sexp::SExpression* acl,
                                            sexp::SExpression* crls, sexp::TimeStamp* start,
                                            sexp::TimeStamp* end);

    // The parts (elements of the certificate's own lists), null when absent.
    sexp::SExpression* Version() const { return version_; }
    Principal* Issuer() const { return issuer_; }
    Subject* GetSubject() const { return subject_; }
    bool Propagate() const { return propagate_ != 0; }
    sexp::SExpression* Tag() const { return tag_; }
    sexp::TimeStamp* NotBefore() const { return notBefore_; }
    sexp::TimeStamp* NotAfter() const { return notAfter_; }
    sexp::ByteString* Comment() const { return comment_; }
    sexp::SExpression* RevocationField() const { return revocationField_; }
    std::uint32_t Status() const { return status_; }
    void SetStatus(std::uint32_t status) { status_ = status; }

  private:
    vesk2::platform::Result ReadValidity(vesk2::sexp::ByteBuffer* buffer);

    sexp::SExpression* version_ = nullptr;
    Principal* issuer_ = nullptr;
    Subject* subject_ = nullptr;
    std::uint8_t propagate_ = 0;
    sexp::SExpression* tag_ = nullptr;
    sexp::TimeStamp* notBefore_ = nullptr;
    sexp::TimeStamp* notAfter_ = nullptr;
    sexp::ByteString* comment_ = nullptr;
    sexp::SExpression* revocationField_ = nullptr;
    std::uint32_t status_ = NOT_REVOKED;
};

}  // namespace vesk2::spki
