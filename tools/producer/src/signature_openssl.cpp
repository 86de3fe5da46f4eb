// SPDX-License-Identifier: Apache-2.0
// Signing and checking signature values on libcrypto.
#include <openssl/bn.h>
#include <openssl/dsa.h>
#include <openssl/rsa.h>

#include <memory>

#include "producer/error.h"
#include "producer/signature.h"
#include "signature_backend.h"
#include "token_sign.h"

namespace vesk2::producer {
namespace {

// Lets PkeyCtx release the context on each way out, including the throws in SignDigest and
// VerifyDigest.
struct CtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;

// Bytes for each of r and s in a dsa-sha1 value, which is r followed by s, 40 bytes in all.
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

// Signing and verifying both come through here, so their padding, hash and salt settings stay
// equal. The context must already be initialised for one of the two operations, or libcrypto
// refuses the settings.
void SetUpRsa(EVP_PKEY_CTX* ctx, SigAlg alg, HashAlg digestAlg) {
    const EVP_MD* md = MdOf(digestAlg);
    if (!md) md = EVP_get_digestbyname("RIPEMD160");
    if (!md) throw Error("libcrypto cannot sign over this hash");
    bool ok = EVP_PKEY_CTX_set_signature_md(ctx, md) == 1;
    if (alg == SigAlg::RsaPss) {
        // The padding goes first because libcrypto takes the MGF1 hash and salt length only for a
        // context already set to PSS. The salt is as long as the digest: 32 bytes for SHA-256.
        ok = ok && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PSS_PADDING) == 1 &&
             EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, md) == 1 &&
             EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx, RSA_PSS_SALTLEN_DIGEST) == 1;
    } else {
        ok = ok && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1;
    }
    if (!ok) throw Error("cannot set up the RSA signature");
}

// libcrypto gives r and s as DER integers of varying length, while the signature holds two fixed
// halves. DsaDerFromValue is the inverse.
std::string DsaValueFromDer(const std::string& der) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    DSA_SIG* sig = d2i_DSA_SIG(nullptr, &p, static_cast<long>(der.size()));
    if (!sig) throw Error("DSA signature has a bad form");
    const BIGNUM* r = nullptr;
    const BIGNUM* s = nullptr;
    // r and s still belong to sig, so they are not freed here and must not be used after
    // DSA_SIG_free.
    DSA_SIG_get0(sig, &r, &s);
    std::string value(2 * kDsaHalf, '\0');
    auto* out = reinterpret_cast<unsigned char*>(value.data());
    // Pads on the left with zeros: a 19-byte r gets one leading zero byte. A number too long for
    // its half makes the call return -1.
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
    // On success sig takes over r and s, and freeing sig frees them too. On failure they are still
    // ours, so the three are freed one by one; the free functions accept null.
    if (!r || !s || !sig || DSA_SIG_set0(sig, r, s) != 1) {
        BN_free(r);
        BN_free(s);
        DSA_SIG_free(sig);
        throw Error("cannot build the DSA signature");
    }
    unsigned char* der = nullptr;
    // With der null, libcrypto allocates the buffer itself, so it has to be released with
    // OPENSSL_free.
    int length = i2d_DSA_SIG(sig, &der);
    DSA_SIG_free(sig);
    if (length <= 0) throw Error("cannot build the DSA signature");
    std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return out;
}

}  // namespace

// Takes a finished digest, not the message. The key type and digest length are checked before
// libcrypto is called.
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
    // A key held in a token signs there; its refusal says why.
    auto failed = [&key]() {
        if (!key.TokenUri().empty()) ThrowTokenSignFailure(key.TokenUri());
        throw Error("signing failed");
    };
    std::size_t length = 0;
    // With a null buffer the call only reports the largest size a signature can have; the second
    // call signs.
    if (EVP_PKEY_sign(ctx.get(), nullptr, &length, in, digest.size()) != 1) failed();
    std::string out(length, '\0');
    if (EVP_PKEY_sign(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length, in,
                      digest.size()) != 1) {
        failed();
    }
    // The second call stores the true length, which can be smaller. With a 160-bit q the DER form
    // takes up to 48 bytes, but 46 when r and s are 20 bytes each with the top bit clear. Without
    // the cut, spare zero bytes would follow the signature.
    out.resize(length);
    return dsa ? DsaValueFromDer(out) : out;
}

bool VerifyDigest(const Sexp& signer, SigAlg alg, HashAlg digestAlg, const std::string& digest,
                  const std::string& value, std::string* why) {
    auto refuse = [why](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    // Throws Error for a malformed key, as DsaDerFromValue does for a value that is not 40 bytes.
    // The other failures return false through refuse.
    auto key = KeyFromSexp(signer);
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1) return refuse("libcrypto failed");
    std::string sig = value;
    if (alg == SigAlg::DsaSha1) {
        // The algorithm name and the key come from separate parts of the signature, so their
        // agreement has to be checked.
        if (!EVP_PKEY_is_a(key.get(), "DSA")) return refuse("dsa-sha1 with a non-DSA key");
        sig = DsaDerFromValue(sig);
    } else {
        if (!EVP_PKEY_is_a(key.get(), "RSA")) return refuse("rsa scheme with a non-RSA key");
        SetUpRsa(ctx.get(), alg, digestAlg);
    }
    int verdict =
        EVP_PKEY_verify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                        reinterpret_cast<const unsigned char*>(digest.data()), digest.size());
    // The result is 1 for a match, 0 for a mismatch and can be negative for other errors, so it is
    // compared with 1 and not tested as a boolean.
    if (verdict != 1) return refuse("the signature value does not verify");
    return true;
}

}  // namespace vesk2::producer
