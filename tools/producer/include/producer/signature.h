// SPDX-License-Identifier: Apache-2.0
// Signatures: (signature (hash ALG D) SIGNER (ALGORITHM VALUE)), where D is
// the digest of the signed object's file encoding (with display hints) and
// VALUE signs it: "rsa-1.5" (PKCS#1 v1.5), "rsa-pss" (MGF1 over the same
// hash, salt as long as the digest) or "dsa-sha1" (r then s, 20 bytes each,
// over the SHA-1 digest).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "producer/hash.h"
#include "producer/keys.h"
#include "producer/sexp.h"

namespace vesk2::producer {

enum class SigAlg { Rsa15, RsaPss, DsaSha1 };

std::string_view SigAlgName(SigAlg alg);
SigAlg ParseSigAlg(std::string_view name);
// "rsa-pss" for RSA keys, "dsa-sha1" for DSA keys.
SigAlg DefaultSigAlg(const PrivateKey& key);

// The signature value over a digest made with digestAlg.
std::string SignDigest(const PrivateKey& key, SigAlg alg, HashAlg digestAlg,
                       std::string_view digest);

// Assembles a signature from its parts (for crafted fixtures).
Sexp SignatureSexp(Sexp hash, Sexp signer, std::string_view algorithm, std::string_view value);

// Who signs, and how.
struct Signer {
    PrivateKey key;
    SigAlg alg;
    // The hash element's algorithm; RSA digests with it. DSA always signs
    // the SHA-1 digest, so "dsa-sha1" requires Sha1 here.
    HashAlg hash = HashAlg::Sha256;
    // The signer principal written into the signature; the public key when
    // empty.
    std::optional<Sexp> principal;

    explicit Signer(PrivateKey k) : key(std::move(k)), alg(DefaultSigAlg(key)) {
        if (alg == SigAlg::DsaSha1) hash = HashAlg::Sha1;
    }
    Signer(PrivateKey k, SigAlg a, HashAlg h) : key(std::move(k)), alg(a), hash(h) {}

    Sexp Public() const { return key.Public(); }
    Sexp Sign(const Sexp& object) const;
};

// Checks a signature over an object with libcrypto, independently of the
// library: the hash element must be the digest of the object's file
// encoding and the value must verify under the signer key. Returns false
// with a reason in why when it does not.
bool CheckSignature(const Sexp& signature, const Sexp& object, std::string* why = nullptr);

}  // namespace vesk2::producer
