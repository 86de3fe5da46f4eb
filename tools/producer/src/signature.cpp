// Signing and independent checking on libcrypto.
#include "producer/signature.h"

#include <openssl/bn.h>
#include <openssl/dsa.h>
#include <openssl/rsa.h>

#include <memory>

#include "producer/error.h"

namespace producer {
namespace {

struct CtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;

constexpr std::size_t kDsaHalf = 20;

const EVP_MD* MdOf(HashAlg alg) {
    switch (alg) {
        case HashAlg::Sha1:
            return EVP_sha1();
        case HashAlg::Sha256:
            return EVP_sha256();
        case HashAlg::Rmd160:
            break;
    }
    return nullptr;  // RSA over RIPEMD-160 is made without a DigestInfo check
}

void SetUpRsa(EVP_PKEY_CTX* ctx, SigAlg alg, HashAlg digestAlg) {
    const EVP_MD* md = MdOf(digestAlg);
    if (!md) md = EVP_get_digestbyname("RIPEMD160");
    if (!md) throw Error("libcrypto cannot sign over this hash");
    bool ok = EVP_PKEY_CTX_set_signature_md(ctx, md) == 1;
    if (alg == SigAlg::RsaPss) {
        ok = ok && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PSS_PADDING) == 1 &&
             EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, md) == 1 &&
             EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx, RSA_PSS_SALTLEN_DIGEST) == 1;
    } else {
        ok = ok && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1;
    }
    if (!ok) throw Error("cannot set up the RSA signature");
}

std::string DsaValueFromDer(const std::string& der) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    DSA_SIG* sig = d2i_DSA_SIG(nullptr, &p, static_cast<long>(der.size()));
    if (!sig) throw Error("DSA signature has a bad form");
    const BIGNUM* r = nullptr;
    const BIGNUM* s = nullptr;
    DSA_SIG_get0(sig, &r, &s);
    std::string value(2 * kDsaHalf, '\0');
    auto* out = reinterpret_cast<unsigned char*>(value.data());
    bool ok = BN_bn2binpad(r, out, kDsaHalf) == static_cast<int>(kDsaHalf) &&
              BN_bn2binpad(s, out + kDsaHalf, kDsaHalf) == static_cast<int>(kDsaHalf);
    DSA_SIG_free(sig);
    if (!ok) throw Error("DSA signature does not fit 20-byte halves (is q 160 bits?)");
    return value;
}

std::string DsaDerFromValue(std::string_view value) {
    if (value.size() != 2 * kDsaHalf) throw Error("a dsa-sha1 value has 40 bytes");
    auto* in = reinterpret_cast<const unsigned char*>(value.data());
    BIGNUM* r = BN_bin2bn(in, kDsaHalf, nullptr);
    BIGNUM* s = BN_bin2bn(in + kDsaHalf, kDsaHalf, nullptr);
    DSA_SIG* sig = DSA_SIG_new();
    if (!r || !s || !sig || DSA_SIG_set0(sig, r, s) != 1) {
        BN_free(r);
        BN_free(s);
        DSA_SIG_free(sig);
        throw Error("cannot build the DSA signature");
    }
    unsigned char* der = nullptr;
    int length = i2d_DSA_SIG(sig, &der);
    DSA_SIG_free(sig);
    if (length <= 0) throw Error("cannot build the DSA signature");
    std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return out;
}

bool Refuse(std::string* why, const std::string& reason) {
    if (why) *why = reason;
    return false;
}

}  // namespace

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

std::string SignDigest(const PrivateKey& key, SigAlg alg, HashAlg digestAlg,
                       std::string_view digest) {
    bool dsa = alg == SigAlg::DsaSha1;
    if (dsa != (key.Type() == KeyType::Dsa)) {
        throw Error(std::string(SigAlgName(alg)) + " needs " + (dsa ? "a DSA" : "an RSA") + " key");
    }
    if (digest.size() != DigestLength(digestAlg)) throw Error("digest of the wrong length");
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.Get(), nullptr));
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1) throw Error("cannot start signing");
    if (!dsa) SetUpRsa(ctx.get(), alg, digestAlg);
    auto* in = reinterpret_cast<const unsigned char*>(digest.data());
    std::size_t length = 0;
    if (EVP_PKEY_sign(ctx.get(), nullptr, &length, in, digest.size()) != 1) {
        throw Error("signing failed");
    }
    std::string out(length, '\0');
    if (EVP_PKEY_sign(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length, in,
                      digest.size()) != 1) {
        throw Error("signing failed");
    }
    out.resize(length);
    return dsa ? DsaValueFromDer(out) : out;
}

Sexp SignatureSexp(Sexp hash, Sexp signer, std::string_view algorithm, std::string_view value) {
    return Named("signature",
                 {std::move(hash), std::move(signer), List({Atom(algorithm), Atom(value)})});
}

Sexp Signer::Sign(const Sexp& object) const {
    if (alg == SigAlg::DsaSha1 && hash != HashAlg::Sha1) {
        throw Error("dsa-sha1 signs a SHA-1 digest: use the hash sha1");
    }
    std::string encoding = FileEncoding(object);
    std::string digest = Digest(hash, encoding);
    return SignatureSexp(HashSexp(hash, digest), principal ? *principal : Public(), SigAlgName(alg),
                         SignDigest(key, alg, hash, digest));
}

bool CheckSignature(const Sexp& signature, const Sexp& object, std::string* why) {
    if (!signature.isList || NameOf(signature) != "signature" || signature.items.size() != 4) {
        return Refuse(why, "not a (signature HASH SIGNER (ALG VALUE)) expression");
    }
    const Sexp& hash = signature.items[1];
    const Sexp& signer = signature.items[2];
    const Sexp& last = signature.items[3];
    if (NameOf(hash) != "hash" || hash.items.size() != 3 || hash.items[2].isList) {
        return Refuse(why, "bad hash element");
    }
    if (!last.isList || last.items.size() != 2 || last.items[0].isList || last.items[1].isList) {
        return Refuse(why, "bad (ALG VALUE) element");
    }
    try {
        SigAlg alg = ParseSigAlg(last.items[0].bytes);
        HashAlg hashAlg = ParseHashAlg(hash.items[1].bytes);
        HashAlg digestAlg = alg == SigAlg::DsaSha1 ? HashAlg::Sha1 : hashAlg;
        std::string digest = Digest(digestAlg, FileEncoding(object));
        const std::string& value = hash.items[2].bytes;
        if (value.size() < digest.size() || value.compare(0, digest.size(), digest) != 0) {
            return Refuse(why, "the hash element is not the digest of the object");
        }
        if (!IsPublicKey(signer)) return Refuse(why, "the signer is not a public key");
        auto key = KeyFromSexp(signer);
        PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
        if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1) return Refuse(why, "libcrypto failed");
        std::string sig = last.items[1].bytes;
        if (alg == SigAlg::DsaSha1) {
            if (!EVP_PKEY_is_a(key.get(), "DSA")) return Refuse(why, "dsa-sha1 with a non-DSA key");
            sig = DsaDerFromValue(sig);
        } else {
            if (!EVP_PKEY_is_a(key.get(), "RSA"))
                return Refuse(why, "rsa scheme with a non-RSA key");
            SetUpRsa(ctx.get(), alg, digestAlg);
        }
        int verdict = EVP_PKEY_verify(
            ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
            reinterpret_cast<const unsigned char*>(digest.data()), digest.size());
        if (verdict != 1) return Refuse(why, "the signature value does not verify");
        return true;
    } catch (const Error& e) {
        return Refuse(why, e.what());
    }
}

}  // namespace producer
