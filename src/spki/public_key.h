// SPDX-License-Identifier: Apache-2.0
// PublicKey: an SPKI RSA or DSA public key, read strictly from its
// canonical form and defined in the crypto module, which checks the
// signatures the key made.
#pragma once

#include <cstdint>

#include "platform/result.h"
#include "spki/subject.h"

namespace vesk2::spki {

class PublicKey final : public Principal {
  public:
    enum KeyAlgorithm : std::int32_t { kUnread = -1, kDsa = 0, kRsa = 1 };

    explicit PublicKey(Vesk2Context* context) : Principal(context) {}
    // Frees the crypto module's key.
    ~PublicKey() override;

    const char16_t* StoreExtension() const override { return u".pub"; }
    bool IsHash() const override { return false; }
    // Reads an RSA key "(10:public-key(3:rsa(1:e" e ")(1:n" n ")))" or a DSA
    // key "(10:public-key(3:dsa(1:p" p ")(1:g" g ")(1:q" q ")(1:y" y ")))"
    // and defines it in the crypto module. VESK2_ERR_PARSE_FILE when the
    // algorithm atom starts with a letter other than 'r' or 'd'.
    vesk2::platform::Result Parse(vesk2::sexp::ByteBuffer* buffer) override;
    bool IsThreshold() const override { return false; }
    // RSA: "rsa-1.5" or "rsa-pss" over a sha1 or sha256 hash; DSA: "dsa-sha1",
    // always over SHA-1. VESK2_ERR_NOT_IMPLEMENTED for a key never read,
    // VESK2_ERR_INVALID_PARAM for a null argument, VESK2_ERR_SIGNATURE_ID
    // for another algorithm, VESK2_ERR_HASH_MISMATCH when the hash is not
    // the signed object's digest, VESK2_ERR_SIGNATURE when the signature
    // does not verify, or the crypto module's code.
    vesk2::platform::Result Verify(const sexp::ByteString* algorithm, const sexp::ByteString* value,
                                   const Hash* hash,
                                   const sexp::DExpression* signedObject) const override;
    // DSA keys only (VESK2_ERR_NOT_IMPLEMENTED otherwise).
    vesk2::platform::Result VerifyRaw(const sexp::ByteString* algorithm, const std::uint8_t* block,
                                      const void* reserved, const std::uint8_t* data,
                                      std::uint32_t length) const override;

    // The key in the crypto module's export form. On success *buffer is a
    // new MemAlloc block of *length bytes owned by the caller (free it with
    // vesk2::platform::MemFree); on failure it is null. *buffer must be null on entry.
    vesk2::platform::Result Export(std::uint8_t** buffer, std::uint32_t* length) const;

    std::int32_t Algorithm() const { return algorithm_; }
    // "rsa" or "dsa"; null before the key is read.
    const char* AlgorithmName() const { return algorithmName_; }
    // Key size in bits as the crypto module reports it.
    std::uint32_t KeySize() const { return keySize_; }
    void* KeyHandle() const { return key_; }

  private:
    vesk2::platform::Result DefineKey(const sexp::ByteString* const* parameters);

    std::int32_t algorithm_ = kUnread;
    void* key_ = nullptr;
    const char* algorithmName_ = nullptr;
    std::uint32_t keySize_ = 0;
};

}  // namespace vesk2::spki
