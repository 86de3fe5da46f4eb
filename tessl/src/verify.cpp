// SPDX-License-Identifier: Apache-2.0
// Signature verification over a given digest: RSA PKCS#1 v1.5, RSA-PSS
// (MGF1, salt length read from the signature) and DSA (r followed by s).
#include <initializer_list>

#include "internal.h"
#include "rsa_padding.h"

using namespace tessl;

namespace {

constexpr uint32_t kMaxDsaDigest = 64;

// Keys that libcrypto refuses to verify with, whatever the signature:
// moduli above 3072 bits with an exponent above 64 bits, DSA with a q of
// another size than 160, 224 or 256 bits or a p above 10000 bits. Both
// back-ends hold them invalid, so that their verdicts agree.
bool RsaKeyVerifies(const Key& key) {
    return key.n.Bits() <= 3072 || key.e.Bits() <= 64;
}
bool DsaKeyVerifies(const Key& key) {
    const std::size_t qBits = key.q.Bits();
    return (qBits == 160 || qBits == 224 || qBits == 256) && key.p.Bits() <= 10000;
}

uint32_t VerifyRsa(Key* key, uint32_t scheme, const void* params, const uint8_t* digest,
                   uint32_t digestLength, const uint8_t* sig, uint32_t sigLength,
                   uint32_t* verdict) {
    if (Load32(params, TESSL_RSA_PARAMS_OFF_SIZE) < TESSL_RSA_PARAMS_SIZE ||
        Load32(params, TESSL_RSA_PARAMS_OFF_TAG) != TESSL_RSA_PARAMS_TAG) {
        return TESSL_ERR_BAD_RECORD;
    }
    const uint32_t hash = Load32(params, TESSL_RSA_PARAMS_OFF_HASH);
    if (!DigestLength(hash)) return TESSL_ERR_UNKNOWN_ALGORITHM;
    uint32_t mgf = hash;
    if (scheme == TESSL_SCHEME_RSA_PSS) {
        mgf = Load32(params, TESSL_RSA_PARAMS_OFF_MGF_HASH);
        if (!DigestLength(mgf)) return TESSL_ERR_UNKNOWN_ALGORITHM;
        if (Load32(params, TESSL_RSA_PARAMS_OFF_SALT_RULE) != TESSL_PSS_SALT_RECOVER) {
            return TESSL_ERR_BAD_RECORD;
        }
    }
    if (digestLength != DigestLength(hash)) return TESSL_ERR_BAD_LENGTH;
    const std::size_t k = key->n.length();
    if (sigLength > k) return TESSL_ERR_BAD_LENGTH;
    // Not k bytes, or not below the modulus: an invalid signature.
    if (sigLength < k || Compare(key->n, sig, sigLength) <= 0) return TESSL_OK;
    if (!RsaKeyVerifies(*key)) return TESSL_OK;

    uint8_t encoded[kMaxModulusBytes];
    if (uint32_t rc = backend::RsaPublic(key->state, sig, encoded, k)) return rc;
    if (scheme == TESSL_SCHEME_RSA_PKCS1) {
        *verdict = Pkcs1Matches(encoded, k, hash, digest) ? 1 : 0;
        return TESSL_OK;
    }
    bool valid = false;
    if (uint32_t rc = PssMatches(encoded, k, key->n.Bits(), hash, mgf, digest, &valid)) return rc;
    *verdict = valid ? 1 : 0;
    return TESSL_OK;
}

uint32_t VerifyDsa(Key* key, const void* params, const uint8_t* digest, uint32_t digestLength,
                   const uint8_t* sig, uint32_t sigLength, uint32_t* verdict) {
    if (Load32(params, TESSL_DSA_PARAMS_OFF_SIZE) < TESSL_DSA_PARAMS_SIZE ||
        Load32(params, TESSL_DSA_PARAMS_OFF_TAG) != TESSL_DSA_PARAMS_TAG) {
        return TESSL_ERR_BAD_RECORD;
    }
    if (digestLength > kMaxDsaDigest) return TESSL_ERR_BAD_LENGTH;
    const std::size_t half = key->q.length();
    if (sigLength != 2 * half) return TESSL_ERR_BAD_LENGTH;
    if (!DsaKeyVerifies(*key)) return TESSL_OK;
    // 0 < r < q and 0 < s < q.
    const uint8_t* r = sig;
    const uint8_t* s = sig + half;
    if (Compare(key->q, r, half) <= 0 || Compare(key->q, s, half) <= 0) return TESSL_OK;
    for (const uint8_t* part : {r, s}) {
        bool zero = true;
        for (std::size_t i = 0; i < half && zero; ++i) zero = part[i] == 0;
        if (zero) return TESSL_OK;
    }
    // The digest's leftmost bytes, as many as q has (q's sizes are whole
    // bytes).
    const std::size_t used = digestLength < half ? digestLength : half;
    bool valid = false;
    if (uint32_t rc = backend::DsaVerify(key->state, digest, used, r, s, half, &valid)) return rc;
    *verdict = valid ? 1 : 0;
    return TESSL_OK;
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
