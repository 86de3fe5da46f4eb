// Public keys: made from a filled record, described back into one, exported
// as a DER SubjectPublicKeyInfo.
#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>

#include <new>

#include "internal.h"

using namespace tessl;

namespace {

constexpr int kMinRsaBits = 512;
constexpr int kMaxBits = 16384;

struct BnHolder {
    BIGNUM* bn = BN_new();
    ~BnHolder() { BN_free(bn); }
};

// Checks the RSA integers: an odd modulus of a sensible size and an odd
// exponent between 3 and the modulus.
bool RsaValuesUsable(const BIGNUM* n, const BIGNUM* e) {
    int bits = BN_num_bits(n);
    if (bits < kMinRsaBits || bits > kMaxBits || !BN_is_odd(n)) return false;
    if (!BN_is_odd(e) || BN_is_one(e) || BN_cmp(e, n) >= 0) return false;
    return true;
}

// Checks the DSA integers: q divides p - 1, 1 < g < p, 1 < y < p.
bool DsaValuesUsable(const BIGNUM* p, const BIGNUM* q, const BIGNUM* g, const BIGNUM* y) {
    int pBits = BN_num_bits(p), qBits = BN_num_bits(q);
    if (pBits < kMinRsaBits || pBits > kMaxBits || qBits < 160 || qBits >= pBits) return false;
    if (!BN_is_odd(p) || !BN_is_odd(q)) return false;
    if (BN_cmp(g, BN_value_one()) <= 0 || BN_cmp(g, p) >= 0) return false;
    if (BN_cmp(y, BN_value_one()) <= 0 || BN_cmp(y, p) >= 0) return false;
    BnHolder pMinusOne, rest;
    BN_CTX* bnCtx = BN_CTX_new();
    bool ok = bnCtx && pMinusOne.bn && rest.bn && BN_sub(pMinusOne.bn, p, BN_value_one()) &&
              BN_mod(rest.bn, pMinusOne.bn, q, bnCtx) && BN_is_zero(rest.bn);
    BN_CTX_free(bnCtx);
    return ok;
}

// Builds a key from named integers; returns a module result.
uint32_t FromData(const char* type, const char* const names[], const BIGNUM* const values[],
                  int count, EVP_PKEY** out) {
    OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
    if (!builder) return TESSL_ERR_NO_MEMORY;
    uint32_t rc = TESSL_OK;
    for (int i = 0; i < count && rc == TESSL_OK; ++i) {
        if (!OSSL_PARAM_BLD_push_BN(builder, names[i], values[i])) rc = TESSL_ERR_NO_MEMORY;
    }
    OSSL_PARAM* params = rc == TESSL_OK ? OSSL_PARAM_BLD_to_param(builder) : nullptr;
    if (rc == TESSL_OK && !params) rc = TESSL_ERR_NO_MEMORY;
    EVP_PKEY_CTX* ctx =
        rc == TESSL_OK ? EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr) : nullptr;
    if (rc == TESSL_OK && !ctx) rc = TESSL_ERR_FAILED;
    if (rc == TESSL_OK && (EVP_PKEY_fromdata_init(ctx) != 1 ||
                           EVP_PKEY_fromdata(ctx, out, EVP_PKEY_PUBLIC_KEY, params) != 1)) {
        rc = TESSL_ERR_BAD_KEY;
    }
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(builder);
    ERR_clear_error();
    return rc;
}

uint32_t DefineRsa(const void* record, EVP_PKEY** out) {
    const BIGNUM* n = SlotValue(record, TESSL_RSA_OFF_MODULUS);
    const BIGNUM* e = SlotValue(record, TESSL_RSA_OFF_EXPONENT);
    if (!n || !e) return TESSL_ERR_BAD_RECORD;
    if (!RsaValuesUsable(n, e)) return TESSL_ERR_BAD_KEY;
    const char* const names[] = {OSSL_PKEY_PARAM_RSA_N, OSSL_PKEY_PARAM_RSA_E};
    const BIGNUM* const values[] = {n, e};
    return FromData("RSA", names, values, 2, out);
}

uint32_t DefineDsa(const void* record, EVP_PKEY** out) {
    const BIGNUM* p = SlotValue(record, TESSL_DSS_OFF_P);
    const BIGNUM* q = SlotValue(record, TESSL_DSS_OFF_Q);
    const BIGNUM* g = SlotValue(record, TESSL_DSS_OFF_G);
    const BIGNUM* y = SlotValue(record, TESSL_DSS_OFF_Y);
    if (!p || !q || !g || !y) return TESSL_ERR_BAD_RECORD;
    if (!DsaValuesUsable(p, q, g, y)) return TESSL_ERR_BAD_KEY;
    const char* const names[] = {OSSL_PKEY_PARAM_FFC_P, OSSL_PKEY_PARAM_FFC_Q,
                                 OSSL_PKEY_PARAM_FFC_G, OSSL_PKEY_PARAM_PUB_KEY};
    const BIGNUM* const values[] = {p, q, g, y};
    return FromData("DSA", names, values, 4, out);
}

// The record kind that goes with a key type.
uint32_t KindOf(uint32_t type) {
    return type == TESSL_KEY_TYPE_RSA ? TESSL_RECORD_KIND_RSA : TESSL_RECORD_KIND_DSS;
}

uint32_t RecordSize(uint32_t kind) {
    return kind == TESSL_RECORD_KIND_RSA ? TESSL_RSA_RECORD_SIZE : TESSL_DSS_RECORD_SIZE;
}

// Copies a key integer into a record slot when the slot holds one of ours.
uint32_t FillSlot(const EVP_PKEY* pkey, const char* name, void* record, size_t offset) {
    BigInt* slot = AsBigInt(LoadPtr(record, offset));
    if (!slot) return TESSL_OK;
    BIGNUM* value = nullptr;
    if (EVP_PKEY_get_bn_param(pkey, name, &value) != 1) {
        ERR_clear_error();
        return TESSL_ERR_FAILED;
    }
    uint32_t rc = BN_copy(slot->value, value) ? TESSL_OK : TESSL_ERR_NO_MEMORY;
    BN_clear_free(value);
    return rc;
}

}  // namespace

TESSL_EXPORT uint32_t tessl_PublicKeyDefine(void** key, uint32_t type, uint32_t kind,
                                            const void* record, const void*, uint64_t) {
    if (!key) return TESSL_ERR_NULL_ARG;
    *key = nullptr;
    if (!record) return TESSL_ERR_NULL_ARG;
    if ((type != TESSL_KEY_TYPE_RSA && type != TESSL_KEY_TYPE_DSA) || kind != KindOf(type)) {
        return TESSL_ERR_UNKNOWN_ALGORITHM;
    }
    if (Load32(record, TESSL_RECORD_OFF_SIZE) < RecordSize(kind) ||
        Load32(record, TESSL_RECORD_OFF_KIND) != kind) {
        return TESSL_ERR_BAD_RECORD;
    }
    EVP_PKEY* pkey = nullptr;
    uint32_t rc = type == TESSL_KEY_TYPE_RSA ? DefineRsa(record, &pkey) : DefineDsa(record, &pkey);
    if (rc != TESSL_OK) return rc;
    auto* made = new (std::nothrow) Key;
    if (!made) {
        EVP_PKEY_free(pkey);
        return TESSL_ERR_NO_MEMORY;
    }
    made->type = type;
    made->pkey = pkey;
    *key = made;
    return TESSL_OK;
}

TESSL_EXPORT uint32_t tessl_PublicKeyGetData(void* key, uint32_t kind, void* record, uint64_t) {
    if (!key || !record) return TESSL_ERR_NULL_ARG;
    Key* k = AsKey(key);
    if (!k) return TESSL_ERR_BAD_RECORD;
    if (kind != KindOf(k->type)) return TESSL_ERR_UNKNOWN_ALGORITHM;
    if (Load32(record, TESSL_RECORD_OFF_SIZE) < RecordSize(kind) ||
        Load32(record, TESSL_RECORD_OFF_KIND) != kind) {
        return TESSL_ERR_BAD_RECORD;
    }
    uint32_t bits = static_cast<uint32_t>(EVP_PKEY_get_bits(k->pkey));
    uint32_t rc;
    if (k->type == TESSL_KEY_TYPE_RSA) {
        Store32(record, TESSL_RSA_OFF_KEY_BITS, bits);
        rc = FillSlot(k->pkey, OSSL_PKEY_PARAM_RSA_N, record, TESSL_RSA_OFF_MODULUS);
        if (!rc) rc = FillSlot(k->pkey, OSSL_PKEY_PARAM_RSA_E, record, TESSL_RSA_OFF_EXPONENT);
    } else {
        Store32(record, TESSL_DSS_OFF_KEY_BITS, bits);
        rc = FillSlot(k->pkey, OSSL_PKEY_PARAM_FFC_P, record, TESSL_DSS_OFF_P);
        if (!rc) rc = FillSlot(k->pkey, OSSL_PKEY_PARAM_FFC_Q, record, TESSL_DSS_OFF_Q);
        if (!rc) rc = FillSlot(k->pkey, OSSL_PKEY_PARAM_FFC_G, record, TESSL_DSS_OFF_G);
        if (!rc) rc = FillSlot(k->pkey, OSSL_PKEY_PARAM_PUB_KEY, record, TESSL_DSS_OFF_Y);
    }
    return rc;
}

TESSL_EXPORT uint32_t tessl_PublicKeyExport(void* key, uint32_t, const void*, uint8_t* buffer,
                                            uint32_t* length, uint64_t) {
    if (!key || !length) return TESSL_ERR_NULL_ARG;
    Key* k = AsKey(key);
    if (!k) return TESSL_ERR_BAD_RECORD;
    int needed = i2d_PUBKEY(k->pkey, nullptr);
    if (needed <= 0) {
        ERR_clear_error();
        return TESSL_ERR_FAILED;
    }
    if (!buffer || *length < static_cast<uint32_t>(needed)) {
        *length = static_cast<uint32_t>(needed);
        return TESSL_ERR_BUFFER_TOO_SMALL;
    }
    unsigned char* cursor = buffer;
    int written = i2d_PUBKEY(k->pkey, &cursor);
    if (written != needed) {
        ERR_clear_error();
        return TESSL_ERR_FAILED;
    }
    *length = static_cast<uint32_t>(written);
    return TESSL_OK;
}

TESSL_EXPORT uint32_t tessl_PublicKeyFree(void* key, uint64_t) {
    if (!key) return TESSL_OK;
    Key* k = AsKey(key);
    if (!k) return TESSL_ERR_BAD_RECORD;
    EVP_PKEY_free(k->pkey);
    k->mark = 0;
    delete k;
    return TESSL_OK;
}
