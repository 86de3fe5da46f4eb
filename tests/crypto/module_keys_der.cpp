// SPDX-License-Identifier: Apache-2.0
// KeyFromDer: the integers of a DER key read with libcrypto, apart from the
// other helpers so that those build where libcrypto is not at hand.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "crypto/module_keys.h"

namespace vesk2test {
namespace {

Bytes BnParam(EVP_PKEY* pkey, const char* name) {
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(pkey, name, &bn) != 1) return {};
    Bytes out(static_cast<std::size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, out.data());
    BN_free(bn);
    return out;
}

}  // namespace

ModuleKey KeyFromDer(const Bytes& der) {
    const unsigned char* cursor = der.data();
    EVP_PKEY* pkey = d2i_PUBKEY(nullptr, &cursor, static_cast<long>(der.size()));
    if (!pkey) {
        ADD_FAILURE() << "the DER key does not parse";
        return {};
    }
    std::uint32_t rc = 0;
    ModuleKey key;
    if (EVP_PKEY_is_a(pkey, "RSA")) {
        key = DefineRsaKey(BnParam(pkey, OSSL_PKEY_PARAM_RSA_N),
                           BnParam(pkey, OSSL_PKEY_PARAM_RSA_E), &rc);
    } else if (EVP_PKEY_is_a(pkey, "DSA")) {
        key = DefineDsaKey(
            BnParam(pkey, OSSL_PKEY_PARAM_FFC_P), BnParam(pkey, OSSL_PKEY_PARAM_FFC_Q),
            BnParam(pkey, OSSL_PKEY_PARAM_FFC_G), BnParam(pkey, OSSL_PKEY_PARAM_PUB_KEY), &rc);
    } else {
        ADD_FAILURE() << "neither RSA nor DSA";
    }
    EVP_PKEY_free(pkey);
    EXPECT_EQ(rc, 0u) << "key definition failed";
    return key;
}

}  // namespace vesk2test
