// SPDX-License-Identifier: Apache-2.0
// Crl: a certificate revocation list,
//   "(3:crl(7:version1:1)(5:list1" item... ")(5:list2" item... "))"
// with items "(4:item" hash time ")". list1 names revoked certificates by
// the digest of their encoding, list2 revoked keys by the digest of a
// certificate's subject.
#pragma once

#include <cstdint>

#include "platform/result.h"
#include "sexp/ref.h"
#include "sexp/s_expression.h"

namespace vesk2::sexp {
class ByteBuffer;
}

namespace vesk2::spki {

class Crl final : public sexp::SExpression {
  public:
    explicit Crl(Vesk2Context* context) : sexp::SExpression(context) {}

    // Reads the form at the buffer's position; the children become the atom
    // "crl", (version 1), list1 and list2.
    vesk2::platform::Result Parse(vesk2::sexp::ByteBuffer* buffer);

    // (list1 (item hash time)...) and (list2 ...); null until read.
    sexp::SExpression* List1() const { return list1_.Get(); }
    sexp::SExpression* List2() const { return list2_.Get(); }
    // The covering certificate's tag once the list has been verified; null
    // while it has not.
    sexp::SExpression* Tag() const { return tag_.Get(); }
    // Keeps a reference of its own to `tag` (null clears it).
    void SetTag(sexp::SExpression* tag);

  private:
    sexp::Ref<sexp::SExpression> list1_;
    sexp::Ref<sexp::SExpression> list2_;
    sexp::Ref<sexp::SExpression> tag_;
};

}  // namespace vesk2::spki
