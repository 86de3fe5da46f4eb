// SPDX-License-Identifier: Apache-2.0
// Builds without PKCS#11 support (the Windows build): keys are read from
// files only, and every token call says so.
#include <algorithm>

#include "producer/token.h"
#include "token_sign.h"

namespace vesk2::producer {
namespace {

[[noreturn]] void Unsupported() {
    throw TokenError(TokenFailure::Unsupported,
                     "keys in PKCS#11 tokens are not supported by this build; use a key file");
}

}  // namespace

std::string WithoutPin(std::string_view uri) {
    return std::string(uri);
}

std::string TokenModulePath(std::string_view, const TokenAccess&) {
    Unsupported();
}

PrivateKey LoadTokenKey(const std::string&, const TokenAccess&) {
    Unsupported();
}

Sexp LoadTokenPublicKey(const std::string&, const TokenAccess&) {
    Unsupported();
}

Sexp GenerateTokenKey(const std::string&, int, const TokenAccess&) {
    Unsupported();
}

void ThrowTokenSignFailure(const std::string&) {
    Unsupported();
}

}  // namespace vesk2::producer
