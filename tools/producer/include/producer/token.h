// SPDX-License-Identifier: Apache-2.0
// Keys held in a PKCS#11 token (a hardware security module, a smart card, a
// USB token, or a software token for tests), named by a PKCS#11 URI:
//   pkcs11:token=release;object=signer;type=private
// The private key never leaves the token: signing is done by the token, and
// only the public key is read from it. Built on libp11 and p11-kit's URI
// reader; in builds without them (the Windows build) every call throws a
// TokenError of kind Unsupported.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "producer/error.h"
#include "producer/keys.h"
#include "producer/sexp.h"

namespace vesk2::producer {

// What went wrong with a token, so that a tool can give each case its own
// exit status.
enum class TokenFailure {
    Unsupported,  // this build has no PKCS#11 support
    BadUri,       // not a PKCS#11 URI this toolkit reads
    Module,       // the module is missing or is not a PKCS#11 module
    NoToken,      // no token matches the URI
    WrongPin,     // the token refused the PIN
    PinLocked,    // the token's user PIN is locked
    NoObject,     // no key object matches the URI (or more than one does)
    CannotSign,   // the key exists but cannot sign, or the token failed to
};

class TokenError : public Error {
  public:
    TokenError(TokenFailure failure, const std::string& message)
        : Error(message), failure_(failure) {}
    TokenFailure Failure() const { return failure_; }

  private:
    TokenFailure failure_;
};

// How to reach a token.
struct TokenAccess {
    // The PKCS#11 module to load; when empty, the URI's module-path, else
    // VESK2_PKCS11_MODULE, else p11-kit's proxy module (which serves the
    // user's configured tokens).
    std::string module;
    // A file whose first line is the user PIN; used when the URI gives no
    // pin-value or pin-source.
    std::string pinFile;
    // Asks for the PIN (without echo) when nothing else gives it; returns
    // "" when it cannot ask.
    std::function<std::string(const std::string& prompt)> askPin;
};

// True for a text that names a key in a token ("pkcs11:...").
bool IsTokenUri(std::string_view text);

// The URI as it may be shown or printed: without a pin-value.
std::string WithoutPin(std::string_view uri);

// The URI of the key labelled label in the token tokenUri names: its token
// attributes and query kept, its object, id and type replaced.
std::string KeyInTokenUri(std::string_view tokenUri, std::string_view label, bool privateKey);

// The module TokenAccess and the URI choose, for messages and tests.
std::string TokenModulePath(std::string_view uri, const TokenAccess& access);

// The private key the URI names (type=private, or no type), logged in to
// its token. Signing with it is done by the token.
PrivateKey LoadTokenKey(const std::string& uri, const TokenAccess& access);

// The public key S-expression of the key the URI names (a public or a
// private key object; a public one needs no PIN).
Sexp LoadTokenPublicKey(const std::string& uri, const TokenAccess& access);

// Makes an RSA key pair of the given size inside the token the URI names,
// labelled with the URI's object attribute (required), its private half
// sensitive and not extractable; returns the public key S-expression.
// Refuses a label that a key of the token already has.
Sexp GenerateTokenKey(const std::string& uri, int bits, const TokenAccess& access);

}  // namespace vesk2::producer
