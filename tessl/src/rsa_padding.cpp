// SPDX-License-Identifier: Apache-2.0
#include "rsa_padding.h"

#include "internal.h"

namespace tessl {
namespace {

// The DER DigestInfo of each hash up to its digest (algorithm with NULL
// parameters, then the OCTET STRING's header).
constexpr std::uint8_t kSha1Info[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e,
                                      0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};
constexpr std::uint8_t kSha256Info[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                        0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
constexpr std::uint8_t kRipemd160Info[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x24,
                                           0x03, 0x02, 0x01, 0x05, 0x00, 0x04, 0x14};

struct Prefix {
    const std::uint8_t* bytes;
    std::size_t length;
};

Prefix DigestInfoOf(std::uint32_t hash) {
    switch (hash) {
        case TESSL_HASH_SHA1:
            return {kSha1Info, sizeof kSha1Info};
        case TESSL_HASH_SHA256:
            return {kSha256Info, sizeof kSha256Info};
        case TESSL_HASH_RIPEMD160:
            return {kRipemd160Info, sizeof kRipemd160Info};
        default:
            return {nullptr, 0};
    }
}

// A hash of the module's own use, closed with its holder.
class ScratchHash {
  public:
    ~ScratchHash() { backend::HashClose(state_); }
    std::uint32_t Open(std::uint32_t algorithm) { return backend::HashOpen(algorithm, &state_); }
    bool Feed(const void* bytes, std::size_t length) {
        return backend::HashUpdate(state_, bytes, length);
    }
    bool Finish(std::uint8_t* out) { return backend::HashFinal(state_, out); }
    bool Restart() { return backend::HashRestart(state_); }

  private:
    backend::HashState* state_ = nullptr;
};

// MGF1: `length` bytes of Hash(seed || counter) for counters 0, 1, ...
std::uint32_t Mgf1(std::uint32_t algorithm, const std::uint8_t* seed, std::size_t seedLength,
                   std::uint8_t* out, std::size_t length) {
    const std::size_t hLen = DigestLength(algorithm);
    ScratchHash hash;
    if (std::uint32_t rc = hash.Open(algorithm)) return rc;
    std::uint8_t block[TESSL_MAX_DIGEST];
    for (std::uint32_t counter = 0; length > 0; ++counter) {
        const std::uint8_t c[4] = {
            static_cast<std::uint8_t>(counter >> 24), static_cast<std::uint8_t>(counter >> 16),
            static_cast<std::uint8_t>(counter >> 8), static_cast<std::uint8_t>(counter)};
        if ((counter > 0 && !hash.Restart()) || !hash.Feed(seed, seedLength) || !hash.Feed(c, 4) ||
            !hash.Finish(block)) {
            return TESSL_ERR_FAILED;
        }
        const std::size_t n = length < hLen ? length : hLen;
        std::memcpy(out, block, n);
        out += n;
        length -= n;
    }
    return TESSL_OK;
}

}  // namespace

bool Pkcs1Matches(const std::uint8_t* encoded, std::size_t k, std::uint32_t hash,
                  const std::uint8_t* digest) {
    const Prefix prefix = DigestInfoOf(hash);
    const std::size_t digestLength = DigestLength(hash);
    if (!prefix.bytes) return false;
    // 00 01, at least eight bytes FF, 00, DigestInfo, digest.
    const std::size_t infoLength = prefix.length + digestLength;
    if (k < infoLength + 11) return false;
    const std::size_t separator = k - infoLength - 1;
    if (encoded[0] != 0x00 || encoded[1] != 0x01 || encoded[separator] != 0x00) return false;
    for (std::size_t i = 2; i < separator; ++i) {
        if (encoded[i] != 0xFF) return false;
    }
    return std::memcmp(encoded + separator + 1, prefix.bytes, prefix.length) == 0 &&
           std::memcmp(encoded + k - digestLength, digest, digestLength) == 0;
}

std::uint32_t PssMatches(const std::uint8_t* encoded, std::size_t k, std::size_t modulusBits,
                         std::uint32_t hash, std::uint32_t mgfHash, const std::uint8_t* digest,
                         bool* valid) {
    *valid = false;
    // EM is emLen bytes of emBits = modulusBits - 1 bits; when the modulus's
    // bits are 1 mod 8 it is one byte shorter than k, and that byte is zero.
    const std::size_t emBits = modulusBits - 1;
    const std::size_t emLen = (emBits + 7) / 8;
    if (emLen < k && encoded[0] != 0) return TESSL_OK;
    const std::uint8_t* em = encoded + (k - emLen);
    const std::size_t hLen = DigestLength(hash);
    if (emLen < hLen + 2 || em[emLen - 1] != 0xBC) return TESSL_OK;

    // maskedDB || H || 0xBC; the bits of maskedDB above emBits are zero.
    const std::size_t dbLength = emLen - hLen - 1;
    const std::uint8_t* maskedDb = em;
    const std::uint8_t* h = em + dbLength;
    const std::uint8_t topMask = static_cast<std::uint8_t>(0xFF >> (8 * emLen - emBits));
    if (maskedDb[0] & ~topMask) return TESSL_OK;

    std::uint8_t db[kMaxModulusBytes];
    if (std::uint32_t rc = Mgf1(mgfHash, h, hLen, db, dbLength)) return rc;
    for (std::size_t i = 0; i < dbLength; ++i) db[i] ^= maskedDb[i];
    db[0] &= topMask;

    // DB = zeros || 01 || salt: the salt is what follows the first nonzero
    // byte, which must be 01.
    std::size_t at = 0;
    while (at < dbLength && db[at] == 0) ++at;
    if (at == dbLength || db[at] != 0x01) return TESSL_OK;
    const std::uint8_t* salt = db + at + 1;
    const std::size_t saltLength = dbLength - at - 1;

    // H = Hash(8 zero bytes || digest || salt).
    static constexpr std::uint8_t kZeros[8] = {};
    std::uint8_t expected[TESSL_MAX_DIGEST];
    ScratchHash check;
    if (std::uint32_t rc = check.Open(hash)) return rc;
    if (!check.Feed(kZeros, sizeof kZeros) || !check.Feed(digest, hLen) ||
        !check.Feed(salt, saltLength) || !check.Finish(expected)) {
        return TESSL_ERR_FAILED;
    }
    *valid = std::memcmp(expected, h, hLen) == 0;
    return TESSL_OK;
}

}  // namespace tessl
