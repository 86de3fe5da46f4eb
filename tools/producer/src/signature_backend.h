// SPDX-License-Identifier: Apache-2.0
// What the crypto back-end does for the signatures (signature_openssl.cpp
// or gcrypt/signature.cpp).
#pragma once

#include <string>

#include "producer/hash.h"
#include "producer/sexp.h"
#include "producer/signature.h"

namespace vesk2::producer {

// Whether `value` is a signature of `alg` by the public key S-expression
// `signer` over `digest` (made with digestAlg); false with the reason in
// why (may be null) when it is not. Throws Error for a malformed key.
bool VerifyDigest(const Sexp& signer, SigAlg alg, HashAlg digestAlg, const std::string& digest,
                  const std::string& value, std::string* why);

}  // namespace vesk2::producer
