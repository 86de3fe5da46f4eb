// SPDX-License-Identifier: Apache-2.0
// The readers that decide from the input which kind of principal or subject
// follows, and read it.
#pragma once

#include <cstdint>

#include "platform/result.h"
#include "vesk2.h"

namespace vesk2::sexp {
class ByteBuffer;
}

namespace vesk2::spki {

class Principal;
class Subject;

// "(1..." a public key, "(4..." a hash; anything else VESK2_ERR_PRINCIPAL. On
// success *out is the new object (one reference, the caller's); on failure it
// is null and the object's read code is returned.
vesk2::platform::Result ParsePrincipal(vesk2::sexp::ByteBuffer* buffer, Vesk2Context* context,
                                       Principal** out);

// As ParsePrincipal, and "(6..." a threshold subject.
vesk2::platform::Result ParseSubject(vesk2::sexp::ByteBuffer* buffer, Vesk2Context* context,
                                     Subject** out);

}  // namespace vesk2::spki
