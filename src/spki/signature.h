// SPDX-License-Identifier: Apache-2.0
// Signature: "(9:signature" hash principal "(" algorithm value "))", the
// statement that a principal signed a certificate.
#pragma once

#include <cstdint>

#include "platform/result.h"
#include "sexp/s_expression.h"

namespace vesk2::sexp {
class ByteBuffer;
class ByteString;
}  // namespace vesk2::sexp

namespace vesk2::spki {

class Cert;
class Hash;
class Principal;

class Signature final : public sexp::SExpression {
  public:
    explicit Signature(Vesk2Context* context) : sexp::SExpression(context) {}

    // Reads the form at the buffer's position into this new signature.
    vesk2::platform::Result Parse(vesk2::sexp::ByteBuffer* buffer);
    // Checks this signature over the certificate: the signer must be its
    // issuer (VESK2_ERR_SIGNATURE otherwise), and the signer's key must
    // verify the value over the certificate's encoding with display hints.
    // VESK2_ERR_PARAM_NULL for a null certificate. Logs the outcome.
    vesk2::platform::Result Verify(const Cert* cert) const;

    // The elements the signature holds (owned by its list), null until read.
    const Hash* HashElement() const { return hash_; }
    const Principal* Signer() const { return signer_; }
    const sexp::ByteString* Algorithm() const { return algorithm_; }
    const sexp::ByteString* Value() const { return value_; }

  private:
    Hash* hash_ = nullptr;
    Principal* signer_ = nullptr;
    sexp::ByteString* algorithm_ = nullptr;
    sexp::ByteString* value_ = nullptr;
};

}  // namespace vesk2::spki
