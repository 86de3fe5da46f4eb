// SPDX-License-Identifier: Apache-2.0
// The subjects of certificates and the principals that sign: the abstract
// bases of public keys, hashes and threshold subjects.
#pragma once

#include <cstdint>

#include "platform/result.h"
#include "sexp/s_expression.h"

namespace vesk2::sexp {
class ByteBuffer;
class ByteString;
}  // namespace vesk2::sexp

namespace vesk2::spki {

class Hash;

class Subject : public sexp::SExpression {
  public:
    explicit Subject(Vesk2Context* context) : sexp::SExpression(context) {}

    // Reads the object's canonical form at the buffer's position and
    // builds the children. A failed read leaves the object partly built.
    virtual vesk2::platform::Result Parse(vesk2::sexp::ByteBuffer* buffer) = 0;
    // True only for a threshold subject.
    virtual bool IsThreshold() const = 0;
};

class Principal : public Subject {
  public:
    explicit Principal(Vesk2Context* context) : Subject(context) {
        SetStoreLocation(sexp::kLocationHomeDirect);
    }

    // Checks that `value`, a signature of kind `algorithm`, was made
    // by this principal over `signedObject`, whose digest `hash` carries.
    virtual vesk2::platform::Result Verify(const sexp::ByteString* algorithm,
                                           const sexp::ByteString* value, const Hash* hash,
                                           const sexp::DExpression* signedObject) const = 0;
    // Checks a DSA signature block (a 14-byte header and a 40-byte
    // signature) over the header followed by `length` bytes of `data`.
    virtual vesk2::platform::Result VerifyRaw(const sexp::ByteString* algorithm,
                                              const std::uint8_t* block, const void* reserved,
                                              const std::uint8_t* data,
                                              std::uint32_t length) const = 0;
    // Answers 0 for every principal; nothing relies on it.
    std::uint32_t Reserved() const { return 0; }
};

}  // namespace vesk2::spki
