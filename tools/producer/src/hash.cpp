// SPDX-License-Identifier: Apache-2.0
// Hash names and forms; the digests themselves are the crypto back-end's
// (hash_openssl.cpp, gcrypt/hash.cpp).
#include "producer/hash.h"

#include "producer/error.h"

namespace vesk2::producer {

// These spellings go into the hash lists and are the ones ParseHashAlg accepts, so the two must
// change together.
std::string_view HashName(HashAlg alg) {
    switch (alg) {
        case HashAlg::Sha1:
            return "sha1";
        case HashAlg::Sha256:
            return "sha256";
        case HashAlg::Rmd160:
            return "rmd160";
    }
    // Reached only by a value outside the enumeration.
    return "";
}

HashAlg ParseHashAlg(std::string_view name) {
    if (name == "sha1") return HashAlg::Sha1;
    if (name == "sha256") return HashAlg::Sha256;
    if (name == "rmd160") return HashAlg::Rmd160;
    throw Error("unknown hash algorithm '" + std::string(name) + "' (sha1, sha256 or rmd160)");
}

std::size_t DigestLength(HashAlg alg) {
    // SHA-1 and RIPEMD-160 both give 20 bytes.
    return alg == HashAlg::Sha256 ? 32 : 20;
}

Sexp HashSexp(HashAlg alg, std::string_view value) {
    return Named("hash", {Atom(HashName(alg)), Atom(value)});
}

// withHints chooses which encoding is hashed: the file encoding or the canonical one. The choice
// changes the digest, so whoever compares it must choose the same.
Sexp HashOf(const Sexp& object, HashAlg alg, bool withHints) {
    return HashSexp(alg, Digest(alg, withHints ? FileEncoding(object) : Canonical(object)));
}

std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Iterating as unsigned char keeps both indexes within 0 to 15; a negative char would index
    // before the table.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace vesk2::producer
