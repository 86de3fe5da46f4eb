// SPDX-License-Identifier: Apache-2.0
// Signing and checking signature values on libgcrypt: PKCS#1 v1.5 and PSS
// (salt as long as the digest, MGF1 over the same hash) for RSA, DSA over
// the SHA-1 digest with 20-byte halves.
#include "producer/signature.h"

#include "gcrypt/support.h"
#include "producer/error.h"
#include "signature_backend.h"

namespace vesk2::producer {
namespace {

using gc::OwnedSexp;

// The length of r and of s in a DSA value; the two together make 40 bytes, r first.
constexpr std::size_t kDsaHalf = 20;

// The data S-expression of a digest for the scheme.
OwnedSexp Data(SigAlg alg, HashAlg digestAlg, const std::string& digest) {
    const std::string hash(HashName(digestAlg));
    // The %b format takes an int length followed by a pointer. PSS uses the same number as its
    // salt length, so a SHA-256 digest gives 32.
    const int length = static_cast<int>(digest.size());
    gcry_sexp_t data = nullptr;
    gcry_error_t err = 0;
    switch (alg) {
        case SigAlg::Rsa15:
            err = gcry_sexp_build(&data, nullptr, "(data (flags pkcs1)(hash %s %b))", hash.c_str(),
                                  length, digest.data());
            break;
        case SigAlg::RsaPss:
            err = gcry_sexp_build(&data, nullptr, "(data (flags pss)(salt-length %d)(hash %s %b))",
                                  length, hash.c_str(), length, digest.data());
            break;
        case SigAlg::DsaSha1:
            // Raw means that the digest itself is the number to sign, with no padding or hash name
            // around it.
            err = gcry_sexp_build(&data, nullptr, "(data (flags raw)(value %b))", length,
                                  digest.data());
            break;
    }
    gc::Check(err, "signature data");
    return OwnedSexp(data);
}

// The number of the named element of a sig-val, as exactly `size` bytes.
std::string Padded(gcry_sexp_t signature, const char* name, std::size_t size) {
    std::string bytes = gc::MpiBytes(gc::KeyNumber(signature, name).get());
    // libgcrypt's numbers come without leading zeros, but signature values have a fixed width. An
    // r of 19 bytes gets one zero byte in front to make 20; a number above the width is an error
    // and is not cut.
    if (bytes.size() > size) throw Error("signature value too long");
    return std::string(size - bytes.size(), '\0') + bytes;
}

}  // namespace

std::string SignDigest(const PrivateKey& key, SigAlg alg, HashAlg digestAlg,
                       std::string_view digest) {
    bool dsa = alg == SigAlg::DsaSha1;
    // True in both mismatched cases: the DSA scheme with an RSA key, and an RSA scheme with a DSA
    // key.
    if (dsa != (key.Type() == KeyType::Dsa)) {
        throw Error(std::string(SigAlgName(alg)) + " needs " + (dsa ? "a DSA" : "an RSA") + " key");
    }
    // Catches a digest made with another algorithm than the one named, as far as the lengths
    // differ.
    if (digest.size() != DigestLength(digestAlg)) throw Error("digest of the wrong length");
    gc::Ready();
    OwnedSexp data = Data(alg, digestAlg, std::string(digest));
    gcry_sexp_t signature = nullptr;
    gc::Check(gcry_pk_sign(&signature, data.get(), key.Get()), "signing failed");
    OwnedSexp owned(signature);
    if (dsa) {
        return Padded(signature, "r", kDsaHalf) + Padded(signature, "s", kDsaHalf);
    }
    // An RSA value is as long as the modulus, rounded up to whole bytes: 2048 bits give (2048 + 7)
    // / 8 = 256.
    return Padded(signature, "s", (gcry_pk_get_nbits(key.Get()) + 7) / 8);
}

// Returns false, with a reason in *why if that is given, when the key does not suit the scheme or
// the value does not verify. Malformed input, such as a bad key expression or a DSA value of the
// wrong length, throws instead. On success *why is left alone.
bool VerifyDigest(const Sexp& signer, SigAlg alg, HashAlg digestAlg, const std::string& digest,
                  const std::string& value, std::string* why) {
    auto refuse = [why](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    gc::Ready();
    auto key = KeyFromSexp(signer);
    const std::string kind = gc::KeyKind(key.get());
    gcry_sexp_t signature = nullptr;
    gcry_error_t err = 0;
    if (alg == SigAlg::DsaSha1) {
        if (kind != "dsa") return refuse("dsa-sha1 with a non-DSA key");
        // Checked before the value is split, since the build below reads 20 bytes from each half.
        if (value.size() != 2 * kDsaHalf) throw Error("a dsa-sha1 value has 40 bytes");
        err = gcry_sexp_build(&signature, nullptr, "(sig-val (dsa (r %b)(s %b)))", int(kDsaHalf),
                              value.data(), int(kDsaHalf), value.data() + kDsaHalf);
    } else {
        if (kind != "rsa") return refuse("rsa scheme with a non-RSA key");
        err = gcry_sexp_build(&signature, nullptr, "(sig-val (rsa (s %b)))", int(value.size()),
                              value.data());
    }
    gc::Check(err, "signature value");
    OwnedSexp owned(signature);
    // Built by the same function as for signing, so both sides agree on padding, hash name and
    // salt length.
    OwnedSexp data = Data(alg, digestAlg, digest);
    // Any error code counts as a refusal, not just the one for a bad signature.
    if (gcry_pk_verify(signature, data.get(), key.get()) != 0) {
        return refuse("the signature value does not verify");
    }
    return true;
}

}  // namespace vesk2::producer
