// SPDX-License-Identifier: Apache-2.0
#include "crypto/module_keys.h"

#include <gtest/gtest.h>

#include <cstring>

#include "crypto/tessl.h"

namespace vesk2test {
namespace {

// Builds RSA and DSA public keys, signature parameter blocks, exports and digests for tests by
// calling the crypto entries directly. A key definition writes the size into a zeroed record,
// initialises it, loads each integer through a pointer held in the record, defines the key and
// then zeroizes the record on success and failure alike. The first non-zero result skips the steps
// up to the zeroize call and goes to the caller in *result.
void Put32(std::uint8_t* block, std::size_t offset, std::uint32_t v) {
    std::memcpy(block + offset, &v, 4);
}

// The record holds a pointer at this offset, so the integer lands in what it points to and not in
// the record's own bytes. Before the init entry has run the offset holds only zeros.
void* Slot(const std::uint8_t* record, std::size_t offset) {
    void* slot;
    std::memcpy(&slot, record + offset, sizeof slot);
    return slot;
}

std::uint32_t Load(const std::uint8_t* record, std::size_t offset, const Bytes& value) {
    auto length = static_cast<std::uint32_t>(value.size());
    return tessl_BigIntFromBuffer(Slot(record, offset), value.data(), &length, 0, nullptr, 0);
}

}  // namespace

Bytes FromHex(const std::string& hex) {
    Bytes out;
    // Two digits make a byte, so "0aff" gives 0a ff; an odd last digit is dropped, and an empty
    // string gives no bytes.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::string ToHex(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

ModuleKey& ModuleKey::operator=(ModuleKey&& other) noexcept {
    // The swap hands the old handle to other, whose destructor frees it; assigning an object to
    // itself changes nothing.
    std::swap(key_, other.key_);
    return *this;
}

ModuleKey::~ModuleKey() {
    if (key_) tessl_PublicKeyFree(key_, 0);
}

ModuleKey DefineRsaKey(const Bytes& n, const Bytes& e, std::uint32_t* result) {
    alignas(8) std::uint8_t record[TESSL_RSA_RECORD_SIZE] = {};
    Put32(record, 0, TESSL_RSA_RECORD_SIZE);
    void* key = nullptr;
    std::uint32_t rc = tessl_RSAKeyStructInit(TESSL_RECORD_KIND_RSA, record);
    if (rc == 0) rc = Load(record, TESSL_RSA_OFF_EXPONENT, e);
    if (rc == 0) rc = Load(record, TESSL_RSA_OFF_MODULUS, n);
    if (rc == 0) {
        rc = tessl_PublicKeyDefine(&key, TESSL_KEY_TYPE_RSA, TESSL_RECORD_KIND_RSA, record, nullptr,
                                   0);
    }
    // The result of this call is not kept, so rc still names the first step that failed.
    tessl_RSAKeyStructZeroize(TESSL_RECORD_KIND_RSA, record);
    *result = rc;
    return ModuleKey(key);
}

ModuleKey DefineDsaKey(const Bytes& p, const Bytes& q, const Bytes& g, const Bytes& y,
                       std::uint32_t* result) {
    alignas(8) std::uint8_t record[TESSL_DSS_RECORD_SIZE] = {};
    Put32(record, 0, TESSL_DSS_RECORD_SIZE);
    Put32(record, 8, 64);
    void* key = nullptr;
    std::uint32_t rc = tessl_DSSKeyStructInit(TESSL_RECORD_KIND_DSS, record);
    if (rc == 0) rc = Load(record, TESSL_DSS_OFF_P, p);
    if (rc == 0) rc = Load(record, TESSL_DSS_OFF_G, g);
    if (rc == 0) rc = Load(record, TESSL_DSS_OFF_Q, q);
    if (rc == 0) rc = Load(record, TESSL_DSS_OFF_Y, y);
    if (rc == 0) {
        rc = tessl_PublicKeyDefine(&key, TESSL_KEY_TYPE_DSA, TESSL_RECORD_KIND_DSS, record, nullptr,
                                   0);
    }
    tessl_DSSKeyStructZeroize(TESSL_RECORD_KIND_DSS, record);
    *result = rc;
    return ModuleKey(key);
}

RsaParams MakeRsaParams(std::uint32_t hash, std::uint32_t mgfHash) {
    // Value initialisation zeroes the block, so offsets not written below stay 0.
    RsaParams p{};
    Put32(p.bytes, 0, TESSL_RSA_PARAMS_SIZE);
    Put32(p.bytes, 4, TESSL_RSA_PARAMS_TAG);
    Put32(p.bytes, 12, hash);
    Put32(p.bytes, 20, mgfHash);
    Put32(p.bytes, 40, 4);
    return p;
}

DsaParams MakeDsaParams() {
    DsaParams p{};
    Put32(p.bytes, 0, TESSL_DSA_PARAMS_SIZE);
    Put32(p.bytes, 4, TESSL_DSA_PARAMS_TAG);
    return p;
}

Bytes ExportKey(void* key) {
    std::uint32_t length = 0;
    // The first call passes no buffer and is expected to fail, leaving the needed size in length
    // for the second.
    EXPECT_EQ(tessl_PublicKeyExport(key, 0, nullptr, nullptr, &length, 0),
              TESSL_ERR_BUFFER_TOO_SMALL);
    Bytes out(length);
    EXPECT_EQ(tessl_PublicKeyExport(key, 0, nullptr, out.data(), &length, 0), 0u);
    out.resize(length);
    return out;
}

Bytes ModuleDigest(std::uint32_t algorithm, const Bytes& message) {
    // The first element is the size of the array in bytes, 8 times 4; element 6 is read below as
    // the digest length.
    std::uint32_t info[8] = {32};
    EXPECT_EQ(tessl_HashInfo(algorithm, info), 0u);
    void* hash = nullptr;
    EXPECT_EQ(tessl_HashAlloc(&hash, algorithm, 0), 0u);
    EXPECT_EQ(tessl_HashUpdate(hash, message.data(), static_cast<std::uint32_t>(message.size()), 0),
              0u);
    Bytes digest(info[6]);
    EXPECT_EQ(tessl_HashFinal(hash, digest.data(), 0), 0u);
    EXPECT_EQ(tessl_HashFree(hash, 0), 0u);
    return digest;
}

}  // namespace vesk2test
