// Signature: "(9:signature" hash principal "(" algorithm value "))", the
// statement that a principal signed a certificate.
#pragma once

#include <cstdint>

#include "sexp/s_expression.h"

namespace vesk2 {
class ByteBuffer;
}

namespace vesk2 {

class ByteString;
class Cert;
class Hash;
class Principal;

class Signature final : public SExpression {
  public:
    explicit Signature(Vesk2Context* context) : SExpression(context) {}

    // Reads the form at the buffer's position into this new signature.
    std::uint32_t Parse(vesk2::ByteBuffer* buffer);
    // Checks this signature over the certificate: the signer must be its
    // issuer (VESK2_ERR_SIGNATURE otherwise), and the signer's key must
    // verify the value over the certificate's encoding with display hints.
    // VESK2_ERR_PARAM_NULL for a null certificate. Logs the outcome.
    std::uint32_t Verify(const Cert* cert) const;

    // The elements the signature holds (owned by its list), null until read.
    const Hash* HashElement() const { return hash_; }
    const Principal* Signer() const { return signer_; }
    const ByteString* Algorithm() const { return algorithm_; }
    const ByteString* Value() const { return value_; }

  private:
    Hash* hash_ = nullptr;
    Principal* signer_ = nullptr;
    ByteString* algorithm_ = nullptr;
    ByteString* value_ = nullptr;
};

}  // namespace vesk2
