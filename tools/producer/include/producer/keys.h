// SPDX-License-Identifier: Apache-2.0
// Key pairs: generation, PEM files, and public keys as the S-expressions
// (public-key (rsa (e E) (n N))) and (public-key (dsa (p P) (g G) (q Q) (y Y)))
// with integers as minimal unsigned big-endian bytes.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "producer/sexp.h"

// The crypto library's own key object: libcrypto's EVP_PKEY, or with the
// libgcrypt back-end (PRODUCER_GCRYPT, the Windows build) its S-expression.
#if defined(PRODUCER_GCRYPT)
struct gcry_sexp;
namespace vesk2::producer {
using NativeKey = gcry_sexp;
}
#else
#include <openssl/evp.h>
namespace vesk2::producer {
using NativeKey = EVP_PKEY;
}
#endif

namespace vesk2::producer {

enum class KeyType { Rsa, Dsa };

class PrivateKey {
  public:
    // RSA of at least 2048 bits, public exponent 65537.
    static PrivateKey GenerateRsa(int bits);
    // DSA with a 160-bit q, as "dsa-sha1" needs; bits is the size of p.
    static PrivateKey GenerateDsa(int bits = 1024);
    // A PEM private key; an encrypted one (libcrypto's PEM encryption)
    // needs its passphrase (the libgcrypt back-end reads and writes
    // unencrypted keys only).
    static PrivateKey FromPem(const std::string& pem, const std::string& passphrase = {});
    static PrivateKey Load(const std::filesystem::path& path, const std::string& passphrase = {});

    // PEM; encrypted with AES-256-CBC under the passphrase when it is not
    // empty.
    std::string ToPem(const std::string& passphrase = {}) const;
    // Writes the PEM file with mode 0600 (see WritePrivateFile).
    void Save(const std::filesystem::path& path, bool replace = false,
              const std::string& passphrase = {}) const;

    KeyType Type() const;
    // The public key S-expression.
    Sexp Public() const;
    NativeKey* Get() const { return key_.get(); }

    // A key the crypto library holds already, such as one that a token
    // signs with; tokenUri names the token's key for messages (empty for a
    // key in memory).
    PrivateKey(std::shared_ptr<NativeKey> key, std::string tokenUri)
        : key_(std::move(key)), tokenUri_(std::move(tokenUri)) {}
    // The PKCS#11 URI of a key held in a token (without any PIN), or "".
    const std::string& TokenUri() const { return tokenUri_; }

  private:
    explicit PrivateKey(NativeKey* key);
    std::shared_ptr<NativeKey> key_;
    std::string tokenUri_;
};

// Whether a PEM text holds an encrypted private key.
bool IsEncryptedPem(const std::string& pem);

// The public key S-expression of any key the crypto library holds.
Sexp PublicKeySexp(NativeKey* key);
// A crypto library's key made from a public key S-expression (for checking
// signatures independently of the library). Throws Error on a bad form.
std::shared_ptr<NativeKey> KeyFromSexp(const Sexp& publicKey);
// Reads a public key from a file holding its S-expression, a PEM public key
// or a PEM private key.
Sexp LoadPublicKey(const std::filesystem::path& path);

// Whether a PEM text holds an encrypted private key.
bool IsEncryptedPem(const std::string& pem);
// True for a (public-key ...) expression.
bool IsPublicKey(const Sexp& e);

}  // namespace vesk2::producer
