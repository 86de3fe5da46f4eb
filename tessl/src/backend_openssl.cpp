// SPDX-License-Identifier: Apache-2.0
// The back-end on OpenSSL's libcrypto (3.x).
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/dsa.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>

#include <new>

#include "backend.h"
#include "integer.h"
#include "tessl64.h"

namespace tessl::backend {

// Runs the module's hashing and its RSA and DSA public-key operations on libcrypto's EVP
// interface. A hash state is opened for one algorithm, fed and finished, and can be restarted on
// the same context until it is closed. Both key makers pair parameter names with integers, let
// FromData build an EVP_PKEY and have WrapKey put it in a KeyState. RsaPublic and DsaVerify then
// borrow that key through a context that lives for one call.
struct HashState {
    EVP_MD_CTX* ctx;
};

// Owns one reference to the libcrypto key, which KeyClose drops.
struct KeyState {
    EVP_PKEY* pkey;
};

namespace {

// The built-in digest descriptions: libcrypto looks up the implementation
// at each init and releases it with the hash, so the module keeps no
// fetched objects that would outlive an unload.
const EVP_MD* DigestOf(std::uint32_t algorithm) {
    // An unknown id gives null. On a fresh context that makes the init fail, because there is no
    // earlier digest to fall back on.
    switch (algorithm) {
        case TESSL_HASH_SHA1:
            return EVP_sha1();
        case TESSL_HASH_SHA256:
            return EVP_sha256();
        case TESSL_HASH_RIPEMD160:
            return EVP_ripemd160();
        default:
            return nullptr;
    }
}

// Starts a hash; a libcrypto that keeps RIPEMD-160 in its legacy provider
// only gets that provider loaded once.
bool StartDigest(EVP_MD_CTX* state, std::uint32_t algorithm) {
    if (EVP_DigestInit_ex(state, DigestOf(algorithm), nullptr) == 1) return true;
    // The failed first try leaves entries in the thread's error queue, which later libcrypto users
    // on this thread would otherwise see as their own.
    ERR_clear_error();
    if (algorithm != TESSL_HASH_RIPEMD160) return false;
    // The static is set on the first RIPEMD-160 failure, and its result is kept even when it is
    // null, so a failed load is not tried again. The final 1 keeps libcrypto's fallback to the
    // default provider; without it, loading "legacy" explicitly could leave the other algorithms
    // without a provider.
    static OSSL_PROVIDER* const legacy = OSSL_PROVIDER_try_load(nullptr, "legacy", 1);
    bool ok = legacy && EVP_DigestInit_ex(state, DigestOf(algorithm), nullptr) == 1;
    ERR_clear_error();
    return ok;
}

// Frees its number at the end of the scope. The pointer is null when the allocation failed, so
// users test bn before they calculate; BN_free accepts null.
struct Bn {
    BIGNUM* bn;
    explicit Bn(const Integer& v)
        : bn(BN_bin2bn(v.bytes(), static_cast<int>(v.length()), nullptr)) {}
    Bn() : bn(BN_new()) {}
    ~Bn() { BN_free(bn); }
};

// Builds a key from named integers; returns a module result.
std::uint32_t FromData(const char* type, const char* const names[], const Integer* const values[],
                       int count, EVP_PKEY** out) {
    // The names and values are paired by index. Each step runs only while rc is still TESSL_OK, so
    // every later failure falls through to the one cleanup block at the end.
    OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
    if (!builder) return TESSL_ERR_NO_MEMORY;
    std::uint32_t rc = TESSL_OK;
    // Starts out all null, so the cleanup can free the four slots however far the loop got. Four
    // is also the upper limit for count: RSA uses two and DSA all four.
    BIGNUM* numbers[4] = {};
    for (int i = 0; i < count && rc == TESSL_OK; ++i) {
        numbers[i] = BN_bin2bn(values[i]->bytes(), static_cast<int>(values[i]->length()), nullptr);
        if (!numbers[i] || !OSSL_PARAM_BLD_push_BN(builder, names[i], numbers[i])) {
            rc = TESSL_ERR_NO_MEMORY;
        }
    }
    // The builder only refers to the pushed numbers until this call copies them into the parameter
    // array, so they must not be freed earlier.
    OSSL_PARAM* params = rc == TESSL_OK ? OSSL_PARAM_BLD_to_param(builder) : nullptr;
    if (rc == TESSL_OK && !params) rc = TESSL_ERR_NO_MEMORY;
    EVP_PKEY_CTX* ctx =
        rc == TESSL_OK ? EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr) : nullptr;
    if (rc == TESSL_OK && !ctx) rc = TESSL_ERR_FAILED;
    // A refusal at this point is put down to the integers and reported as a bad key, unlike the
    // allocation failures above.
    if (rc == TESSL_OK && (EVP_PKEY_fromdata_init(ctx) != 1 ||
                           EVP_PKEY_fromdata(ctx, out, EVP_PKEY_PUBLIC_KEY, params) != 1)) {
        rc = TESSL_ERR_BAD_KEY;
    }
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(builder);
    for (BIGNUM* n : numbers) BN_free(n);
    ERR_clear_error();
    return rc;
}

// Takes over pkey in either case: it goes into the new KeyState, or is freed when there is no
// memory for one. Callers therefore have nothing to clean up.
std::uint32_t WrapKey(EVP_PKEY* pkey, KeyState** out) {
    auto* key = new (std::nothrow) KeyState{pkey};
    if (!key) {
        EVP_PKEY_free(pkey);
        return TESSL_ERR_NO_MEMORY;
    }
    *out = key;
    return TESSL_OK;
}

// Ties an operation context to a scope, so early returns free it too. The ctx is null when
// libcrypto could not create it, which users check first.
struct PkeyCtx {
    EVP_PKEY_CTX* ctx;
    explicit PkeyCtx(EVP_PKEY* pkey) : ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey, nullptr)) {}
    ~PkeyCtx() { EVP_PKEY_CTX_free(ctx); }
};

}  // namespace

std::uint32_t HashOpen(std::uint32_t algorithm, HashState** out) {
    auto* state = new (std::nothrow) HashState{EVP_MD_CTX_new()};
    if (!state || !state->ctx) {
        // If the state exists here, its context is null, so deleting the struct alone leaks
        // nothing.
        delete state;
        return TESSL_ERR_NO_MEMORY;
    }
    if (!StartDigest(state->ctx, algorithm)) {
        HashClose(state);
        return TESSL_ERR_FAILED;
    }
    *out = state;
    return TESSL_OK;
}

// With no digest argument the implementation the state already holds is
// used again, which spares a second lookup.
bool HashRestart(HashState* state) {
    if (EVP_DigestInit_ex(state->ctx, nullptr, nullptr) == 1) return true;
    ERR_clear_error();
    return false;
}

bool HashUpdate(HashState* state, const void* bytes, std::size_t length) {
    if (EVP_DigestUpdate(state->ctx, bytes, length) == 1) return true;
    ERR_clear_error();
    return false;
}

// Writes the full digest, so output needs room for DigestLength bytes. The context stays allocated
// but takes no more data until HashRestart has run.
bool HashFinal(HashState* state, std::uint8_t* output) {
    unsigned int written = 0;
    if (EVP_DigestFinal_ex(state->ctx, output, &written) == 1) return true;
    ERR_clear_error();
    return false;
}

void HashClose(HashState* state) {
    if (!state) return;
    EVP_MD_CTX_free(state->ctx);
    delete state;
}

// Initialising libcrypto first makes sure its exit handling is in place. Handlers registered this
// way run at the start of its cleanup, while contexts can still be freed.
void ReleaseBeforeCleanup(void (*release)()) {
    OPENSSL_init_crypto(0, nullptr);
    OPENSSL_atexit(release);
}

// Only n and e are given, so the key can do public operations and nothing else.
std::uint32_t MakeRsaKey(const Integer& n, const Integer& e, KeyState** out) {
    const char* const names[] = {OSSL_PKEY_PARAM_RSA_N, OSSL_PKEY_PARAM_RSA_E};
    const Integer* const values[] = {&n, &e};
    EVP_PKEY* pkey = nullptr;
    if (std::uint32_t rc = FromData("RSA", names, values, 2, &pkey)) return rc;
    return WrapKey(pkey, out);
}

std::uint32_t MakeDsaKey(const Integer& p, const Integer& q, const Integer& g, const Integer& y,
                         KeyState** out) {
    // q divides p - 1.
    Bn bp(p), bq(q), rest;
    BN_CTX* bnCtx = BN_CTX_new();
    // Computes (p - 1) mod q. With p = 23 and q = 11, 22 mod 11 is 0 and the key goes on; with q =
    // 7 the rest is 1 and it is refused. The subtraction changes bp in place, but FromData reads p
    // itself.
    bool ok = bnCtx && bp.bn && bq.bn && rest.bn && BN_sub_word(bp.bn, 1) &&
              BN_mod(rest.bn, bp.bn, bq.bn, bnCtx);
    BN_CTX_free(bnCtx);
    if (!ok) {
        ERR_clear_error();
        return TESSL_ERR_NO_MEMORY;
    }
    if (!BN_is_zero(rest.bn)) return TESSL_ERR_BAD_KEY;

    const char* const names[] = {OSSL_PKEY_PARAM_FFC_P, OSSL_PKEY_PARAM_FFC_Q,
                                 OSSL_PKEY_PARAM_FFC_G, OSSL_PKEY_PARAM_PUB_KEY};
    const Integer* const values[] = {&p, &q, &g, &y};
    EVP_PKEY* pkey = nullptr;
    if (std::uint32_t rc = FromData("DSA", names, values, 4, &pkey)) return rc;
    return WrapKey(pkey, out);
}

// Accepts null, because a key whose making failed is destroyed before it has a state.
void KeyClose(KeyState* key) {
    if (!key) return;
    EVP_PKEY_free(key->pkey);
    delete key;
}

// Raises the signature to the public exponent modulo n and hands out the raw block, with any
// padding still in place. The result is as wide as the modulus, so length must be that width: 256
// bytes for a 2048-bit key.
std::uint32_t RsaPublic(KeyState* key, const std::uint8_t* signature, std::uint8_t* output,
                        std::size_t length) {
    PkeyCtx pctx(key->pkey);
    if (!pctx.ctx) return TESSL_ERR_NO_MEMORY;
    // Holds the room in output going in and the number of bytes written coming out.
    std::size_t written = length;
    if (EVP_PKEY_verify_recover_init(pctx.ctx) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(pctx.ctx, RSA_NO_PADDING) != 1 ||
        EVP_PKEY_verify_recover(pctx.ctx, output, &written, signature, length) != 1 ||
        written != length) {
        ERR_clear_error();
        return TESSL_ERR_FAILED;
    }
    return TESSL_OK;
}

// Takes r and s as two big-endian halves of equal length and re-encodes them as the DER sequence
// that EVP_PKEY_verify expects. The return code tells whether the check could be run; the verdict
// is in valid.
std::uint32_t DsaVerify(KeyState* key, const std::uint8_t* value, std::size_t valueLength,
                        const std::uint8_t* r, const std::uint8_t* s, std::size_t half,
                        bool* valid) {
    *valid = false;
    BIGNUM* br = BN_bin2bn(r, static_cast<int>(half), nullptr);
    BIGNUM* bs = BN_bin2bn(s, static_cast<int>(half), nullptr);
    DSA_SIG* dsaSig = DSA_SIG_new();
    // Once DSA_SIG_set0 succeeds, dsaSig owns both numbers, and freeing it frees them. In this
    // branch it has not taken them, so they are freed separately.
    if (!br || !bs || !dsaSig || DSA_SIG_set0(dsaSig, br, bs) != 1) {
        BN_free(br);
        BN_free(bs);
        DSA_SIG_free(dsaSig);
        ERR_clear_error();
        return TESSL_ERR_NO_MEMORY;
    }
    unsigned char* der = nullptr;
    // With der null, libcrypto allocates the output itself, hence the OPENSSL_free at the end.
    int derLength = i2d_DSA_SIG(dsaSig, &der);
    DSA_SIG_free(dsaSig);
    if (derLength <= 0) {
        ERR_clear_error();
        return TESSL_ERR_NO_MEMORY;
    }
    std::uint32_t rc = TESSL_OK;
    PkeyCtx pctx(key->pkey);
    if (!pctx.ctx) {
        rc = TESSL_ERR_NO_MEMORY;
    } else if (EVP_PKEY_verify_init(pctx.ctx) != 1) {
        rc = TESSL_ERR_FAILED;
    } else {
        // A failed check is a verdict, not an error.
        *valid = EVP_PKEY_verify(pctx.ctx, der, static_cast<std::size_t>(derLength), value,
                                 valueLength) == 1;
    }
    // Needed even when rc is TESSL_OK, since a rejected signature can leave entries in the queue.
    ERR_clear_error();
    OPENSSL_free(der);
    return rc;
}

}  // namespace tessl::backend
