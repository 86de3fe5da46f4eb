// Signature verification over a given digest: RSA PKCS#1 v1.5, RSA-PSS
// (MGF1, salt length read from the signature) and DSA (r followed by s).
#include <openssl/core_names.h>
#include <openssl/dsa.h>
#include <openssl/rsa.h>

#include "internal.h"

using namespace tessl;

namespace {

constexpr uint32_t kMaxDsaDigest = 64;

struct PkeyCtx {
    EVP_PKEY_CTX* ctx;
    explicit PkeyCtx(EVP_PKEY* pkey) : ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey, nullptr)) {}
    ~PkeyCtx() { EVP_PKEY_CTX_free(ctx); }
};

// Runs the prepared check; a failed check is a verdict, not an error.
uint32_t Conclude(EVP_PKEY_CTX* ctx, const uint8_t* sig, size_t sigLength, const uint8_t* digest,
                  size_t digestLength, uint32_t* verdict) {
    int ok = EVP_PKEY_verify(ctx, sig, sigLength, digest, digestLength);
    ERR_clear_error();
    *verdict = ok == 1 ? 1 : 0;
    return TESSL_OK;
}

uint32_t VerifyRsa(Key* key, uint32_t scheme, const void* params, const uint8_t* digest,
                   uint32_t digestLength, const uint8_t* sig, uint32_t sigLength,
                   uint32_t* verdict) {
    if (Load32(params, TESSL_RSA_PARAMS_OFF_SIZE) < TESSL_RSA_PARAMS_SIZE ||
        Load32(params, TESSL_RSA_PARAMS_OFF_TAG) != TESSL_RSA_PARAMS_TAG) {
        return TESSL_ERR_BAD_RECORD;
    }
    const EVP_MD* md = DigestOf(Load32(params, TESSL_RSA_PARAMS_OFF_HASH));
    if (!md) return TESSL_ERR_UNKNOWN_ALGORITHM;
    const EVP_MD* mgf = md;
    if (scheme == TESSL_SCHEME_RSA_PSS) {
        mgf = DigestOf(Load32(params, TESSL_RSA_PARAMS_OFF_MGF_HASH));
        if (!mgf) return TESSL_ERR_UNKNOWN_ALGORITHM;
        if (Load32(params, TESSL_RSA_PARAMS_OFF_SALT_RULE) != TESSL_PSS_SALT_RECOVER) {
            return TESSL_ERR_BAD_RECORD;
        }
    }
    if (digestLength != static_cast<uint32_t>(EVP_MD_get_size(md))) return TESSL_ERR_BAD_LENGTH;
    uint32_t modulusBytes = static_cast<uint32_t>(EVP_PKEY_get_size(key->pkey));
    if (sigLength > modulusBytes) return TESSL_ERR_BAD_LENGTH;
    if (sigLength < modulusBytes) return TESSL_OK;  // not k bytes: invalid signature

    PkeyCtx pctx(key->pkey);
    if (!pctx.ctx) return TESSL_ERR_NO_MEMORY;
    bool ready =
        EVP_PKEY_verify_init(pctx.ctx) == 1 && EVP_PKEY_CTX_set_signature_md(pctx.ctx, md) == 1;
    if (ready && scheme == TESSL_SCHEME_RSA_PKCS1) {
        ready = EVP_PKEY_CTX_set_rsa_padding(pctx.ctx, RSA_PKCS1_PADDING) == 1;
    } else if (ready) {
        ready = EVP_PKEY_CTX_set_rsa_padding(pctx.ctx, RSA_PKCS1_PSS_PADDING) == 1 &&
                EVP_PKEY_CTX_set_rsa_mgf1_md(pctx.ctx, mgf) == 1 &&
                EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx.ctx, RSA_PSS_SALTLEN_AUTO) == 1;
    }
    if (!ready) {
        ERR_clear_error();
        return TESSL_ERR_FAILED;
    }
    return Conclude(pctx.ctx, sig, sigLength, digest, digestLength, verdict);
}

uint32_t VerifyDsa(Key* key, const void* params, const uint8_t* digest, uint32_t digestLength,
                   const uint8_t* sig, uint32_t sigLength, uint32_t* verdict) {
    if (Load32(params, TESSL_DSA_PARAMS_OFF_SIZE) < TESSL_DSA_PARAMS_SIZE ||
        Load32(params, TESSL_DSA_PARAMS_OFF_TAG) != TESSL_DSA_PARAMS_TAG) {
        return TESSL_ERR_BAD_RECORD;
    }
    if (digestLength > kMaxDsaDigest) return TESSL_ERR_BAD_LENGTH;
    BIGNUM* q = nullptr;
    if (EVP_PKEY_get_bn_param(key->pkey, OSSL_PKEY_PARAM_FFC_Q, &q) != 1) {
        ERR_clear_error();
        return TESSL_ERR_FAILED;
    }
    uint32_t half = static_cast<uint32_t>(BN_num_bytes(q));
    BN_free(q);
    if (sigLength != 2 * half) return TESSL_ERR_BAD_LENGTH;

    BIGNUM* r = BN_bin2bn(sig, static_cast<int>(half), nullptr);
    BIGNUM* s = BN_bin2bn(sig + half, static_cast<int>(half), nullptr);
    DSA_SIG* dsaSig = DSA_SIG_new();
    if (!r || !s || !dsaSig || DSA_SIG_set0(dsaSig, r, s) != 1) {
        BN_free(r);
        BN_free(s);
        DSA_SIG_free(dsaSig);
        ERR_clear_error();
        return TESSL_ERR_NO_MEMORY;
    }
    unsigned char* der = nullptr;
    int derLength = i2d_DSA_SIG(dsaSig, &der);
    DSA_SIG_free(dsaSig);
    if (derLength <= 0) {
        ERR_clear_error();
        return TESSL_ERR_NO_MEMORY;
    }
    uint32_t rc;
    PkeyCtx pctx(key->pkey);
    if (!pctx.ctx) {
        rc = TESSL_ERR_NO_MEMORY;
    } else if (EVP_PKEY_verify_init(pctx.ctx) != 1) {
        ERR_clear_error();
        rc = TESSL_ERR_FAILED;
    } else {
        rc = Conclude(pctx.ctx, der, static_cast<size_t>(derLength), digest, digestLength, verdict);
    }
    OPENSSL_free(der);
    return rc;
}

}  // namespace

TESSL_EXPORT uint32_t tessl_PublicKeyVerifySignature(void* key, uint32_t scheme, const void* params,
                                                     const uint8_t* digest, uint32_t digest_length,
                                                     const uint8_t* signature,
                                                     uint32_t signature_length, uint32_t* verdict,
                                                     uint64_t) {
    if (!verdict) return TESSL_ERR_NULL_ARG;
    *verdict = 0;
    if (!key || !params) return TESSL_ERR_NULL_ARG;
    if (digest_length == 0 || signature_length == 0) return TESSL_ERR_BAD_LENGTH;
    if (!digest || !signature) return TESSL_ERR_NULL_ARG;
    Key* k = AsKey(key);
    if (!k) return TESSL_ERR_BAD_RECORD;
    switch (scheme) {
        case TESSL_SCHEME_RSA_PKCS1:
        case TESSL_SCHEME_RSA_PSS:
            if (k->type != TESSL_KEY_TYPE_RSA) return TESSL_ERR_UNKNOWN_ALGORITHM;
            return VerifyRsa(k, scheme, params, digest, digest_length, signature, signature_length,
                             verdict);
        case TESSL_SCHEME_DSA:
            if (k->type != TESSL_KEY_TYPE_DSA) return TESSL_ERR_UNKNOWN_ALGORITHM;
            return VerifyDsa(k, params, digest, digest_length, signature, signature_length,
                             verdict);
        default:
            return TESSL_ERR_UNKNOWN_ALGORITHM;
    }
}
