// SPDX-License-Identifier: Apache-2.0
// Hash: an SPKI hash value (hash algorithm value), used as a principal, as
// the digest a signature carries and as the key of revocation items. It is
// also the open hash with which such a value is computed (Begin, Finish).
#pragma once

#include <cstdint>

#include "platform/result.h"
#include "sexp/byte_string.h"
#include "sexp/ref.h"
#include "spki/subject.h"

namespace vesk2::spki {

class Hash final : public Principal {
  public:
    explicit Hash(Vesk2Context* context) : Principal(context) {}
    // Frees an open hash.
    ~Hash() override;

    bool IsHash() const override { return true; }
    // Reads "(4:hash" algorithm value ")". VESK2_ERR_HASH_ID for an algorithm
    // other than sha256, sha1 and rmd160; VESK2_ERR_INVALID_HASH for a value
    // of another length than the algorithm's digest.
    vesk2::platform::Result Parse(vesk2::sexp::ByteBuffer* buffer) override;
    bool IsThreshold() const override { return false; }
    // A hash cannot check a signature: both answer VESK2_ERR_NOT_IMPLEMENTED.
    vesk2::platform::Result Verify(const sexp::ByteString* algorithm, const sexp::ByteString* value,
                                   const Hash* hash,
                                   const sexp::DExpression* signedObject) const override;
    vesk2::platform::Result VerifyRaw(const sexp::ByteString* algorithm, const std::uint8_t* block,
                                      const void* reserved, const std::uint8_t* data,
                                      std::uint32_t length) const override;

    // Opens a hash of algorithm 0 (sha1), 2 (sha256) or 3 (rmd160), else
    // VESK2_ERR_HASH_ID, and appends the atoms "hash" and the algorithm's name.
    // The caller then feeds bytes into Handle() (tessl_HashUpdate or HashInto)
    // and calls Finish, which appends the digest as the value and closes the
    // hash. Begin on a hash that already has children returns
    // VESK2_ERR_INVALID_PARAM.
    vesk2::platform::Result Begin(std::uint32_t algorithmId);
    vesk2::platform::Result Finish();

    // -1 until read or begun, else 0, 2 or 3.
    std::int32_t AlgorithmId() const { return algorithmId_; }
    // The value atom, or null before Parse or Finish.
    const sexp::ByteString* Value() const { return value_.Get(); }
    std::uint32_t DigestLength() const { return digestLength_; }
    // The open hash between Begin and Finish, else null.
    sexp::HashHandle Handle() const { return handle_; }

  private:
    std::uint32_t digestLength_ = 0;
    sexp::HashHandle handle_ = nullptr;
    std::int32_t algorithmId_ = -1;
    sexp::Ref<sexp::ByteString> value_;
};

// The name an algorithm id carries in a hash ("sha1", "sha256", "rmd160"),
// or null for any other id.
const char* HashAlgorithmName(std::uint32_t algorithmId);

// The digest length of an algorithm from the crypto module, in *length.
vesk2::platform::Result HashDigestLength(std::uint32_t algorithmId, std::uint32_t* length);

}  // namespace vesk2::spki
