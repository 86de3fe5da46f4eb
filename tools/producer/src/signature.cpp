// SPDX-License-Identifier: Apache-2.0
// Signatures: their names and forms; signing and checking a value are the
// crypto back-end's (signature_openssl.cpp, gcrypt/signature.cpp).
#include "producer/signature.h"

#include "producer/error.h"
#include "signature_backend.h"

namespace vesk2::producer {
namespace {

// Returns false so that a check can end in one statement; why may be null.
bool Refuse(std::string* why, const std::string& reason) {
    if (why) *why = reason;
    return false;
}

}  // namespace

// Sign writes these names into signatures and CheckSignature reads them through ParseSigAlg, so
// the two functions must agree.
std::string_view SigAlgName(SigAlg alg) {
    switch (alg) {
        case SigAlg::Rsa15:
            return "rsa-1.5";
        case SigAlg::RsaPss:
            return "rsa-pss";
        case SigAlg::DsaSha1:
            return "dsa-sha1";
    }
    return "";
}

SigAlg ParseSigAlg(std::string_view name) {
    if (name == "rsa-1.5") return SigAlg::Rsa15;
    if (name == "rsa-pss") return SigAlg::RsaPss;
    if (name == "dsa-sha1") return SigAlg::DsaSha1;
    throw Error("unknown signature algorithm '" + std::string(name) +
                "' (rsa-1.5, rsa-pss or dsa-sha1)");
}

SigAlg DefaultSigAlg(const PrivateKey& key) {
    return key.Type() == KeyType::Dsa ? SigAlg::DsaSha1 : SigAlg::RsaPss;
}

// CheckSignature reads these elements by position: hash at 1, signer at 2, (ALG VALUE) at 3.
Sexp SignatureSexp(Sexp hash, Sexp signer, std::string_view algorithm, std::string_view value) {
    return Named("signature",
                 {std::move(hash), std::move(signer), List({Atom(algorithm), Atom(value)})});
}

Sexp Signer::Sign(const Sexp& object) const {
    if (alg == SigAlg::DsaSha1 && hash != HashAlg::Sha1) {
        throw Error("dsa-sha1 signs a SHA-1 digest: use the hash sha1");
    }
    // The digest covers the encoding with display hints, so changing a hint changes the digest.
    // CheckSignature must encode the object the same way.
    std::string encoding = FileEncoding(object);
    std::string digest = Digest(hash, encoding);
    // Without a principal the signature carries the public key itself. CheckSignature accepts only
    // a signer that is a public key, so one made with another kind of principal is refused there.
    return SignatureSexp(HashSexp(hash, digest), principal ? *principal : Public(), SigAlgName(alg),
                         SignDigest(key, alg, hash, digest));
}

// Checks the shape first, then the digest against the object, and the signature value last. True
// says that the key named in the signature made it, not that this key is entitled to sign.
bool CheckSignature(const Sexp& signature, const Sexp& object, std::string* why) {
    if (!signature.isList || NameOf(signature) != "signature" || signature.items.size() != 4) {
        return Refuse(why, "not a (signature HASH SIGNER (ALG VALUE)) expression");
    }
    const Sexp& hash = signature.items[1];
    const Sexp& signer = signature.items[2];
    const Sexp& last = signature.items[3];
    // NameOf is empty for anything but a list, so this also refuses an atom in the hash position.
    if (NameOf(hash) != "hash" || hash.items.size() != 3 || hash.items[2].isList) {
        return Refuse(why, "bad hash element");
    }
    if (!last.isList || last.items.size() != 2 || last.items[0].isList || last.items[1].isList) {
        return Refuse(why, "bad (ALG VALUE) element");
    }
    try {
        SigAlg alg = ParseSigAlg(last.items[0].bytes);
        HashAlg hashAlg = ParseHashAlg(hash.items[1].bytes);
        // For dsa-sha1 the digest is SHA-1 whatever the hash element names; the RSA schemes use
        // the named hash.
        HashAlg digestAlg = alg == SigAlg::DsaSha1 ? HashAlg::Sha1 : hashAlg;
        std::string digest = Digest(digestAlg, FileEncoding(object));
        const std::string& value = hash.items[2].bytes;
        if (value.size() < digest.size() || value.compare(0, digest.size(), digest) != 0) {
            return Refuse(why, "the hash element is not the digest of the object");
        }
        if (!IsPublicKey(signer)) return Refuse(why, "the signer is not a public key");
        return VerifyDigest(signer, alg, digestAlg, digest, last.items[1].bytes, why);
    } catch (const Error& e) {
        // ParseSigAlg throws for an unknown name, and VerifyDigest for a malformed key or a DSA
        // value of the wrong size. Here such an Error becomes a plain refusal with its text as the
        // reason.
        return Refuse(why, e.what());
    }
}

}  // namespace vesk2::producer
