// SPDX-License-Identifier: Apache-2.0
// Keys through the record interface: definition, key size, export, and the
// result codes of bad input.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "crypto/json.h"
#include "crypto/module_keys.h"
#include "crypto/tessl.h"
#include "support/temp_dir.h"

namespace vesk2test {
namespace {

// The first key and a valid signature of a vector file.
struct Sample {
    // The complete encoded public key, which an export has to reproduce byte for byte.
    Bytes der;
    Bytes message;
    Bytes signature;
    // Kept beside the encoded form so that a test can spoil one integer and define a key from the
    // rest.
    Json integers;  // the key's integers in hex
};

// Key, message and signature come from one test group, so they belong together. Problems are
// recorded with ADD_FAILURE because the ASSERT macros need a function that returns void; the
// caller then gets an empty Sample and goes on.
Sample FirstValid(const char* file) {
    const auto path = std::filesystem::path(VESK2_TEST_DATA) / "wycheproof" / file;
    if (!std::filesystem::is_regular_file(path)) {
        ADD_FAILURE() << "vector file missing: " << path;
        return {};
    }
    // The group is held by value: the parsed document is a temporary that ends with this
    // statement, and a reference into it would dangle.
    const Json group = ReadJsonFile(path).at("testGroups").at(0);
    for (const Json& test : group.at("tests")) {
        // Only the exact label "valid" counts; a vector with another label is passed over.
        if (test.at("result").get<std::string>() == "valid") {
            return {FromHex(group.at("publicKeyDer").get<std::string>()),
                    FromHex(test.at("msg").get<std::string>()),
                    FromHex(test.at("sig").get<std::string>()), group.at("publicKey")};
        }
    }
    ADD_FAILURE() << "no valid vector in " << file;
    return {};
}

// The default member initializers do the loading, so constructing this struct reads both vector
// files.
struct Samples {
    Sample rsa = FirstValid("rsa_signature_2048_sha256_test.json");
    // In the P1363 form the signature is r and s side by side at fixed width, with no DER around
    // them.
    Sample dsa = FirstValid("dsa_2048_224_sha256_p1363_test.json");
};

// The local static is built on the first call, once and thread-safely, and then shared by the
// tests. A missing vector file is therefore reported only in the test that happens to call this
// first.
const Samples& Keys() {
    static const Samples samples;
    return samples;
}

// Two calls: the first passes no buffer and learns the length from the "too small" result, the
// second fills a buffer of just that size. The last check catches a second call that reports
// another length than the first promised.
Bytes Export(void* key) {
    std::uint32_t length = 0;
    EXPECT_EQ(tessl_PublicKeyExport(key, 0, nullptr, nullptr, &length, 0),
              TESSL_ERR_BUFFER_TOO_SMALL);
    Bytes out(length);
    EXPECT_EQ(tessl_PublicKeyExport(key, 0, nullptr, out.data(), &length, 0), 0u);
    EXPECT_EQ(length, out.size());
    return out;
}

// Takes a key record through its whole cycle: set the size, init, fill from the key, read the bit
// count, zeroize. Init has to come before the fill, since a record that was only sized is refused
// as not fresh, a case tested below.
std::uint32_t KeyBits(void* key, std::uint32_t kind) {
    alignas(8) std::uint8_t record[80] = {};
    // The buffer fits the larger record; an RSA record uses only its first 32 bytes.
    const std::uint32_t size = kind == TESSL_RECORD_KIND_RSA ? 32 : 80;
    // A record opens with its own size in 4 bytes, and init refuses one that is too small, such as
    // 24 for RSA.
    std::memcpy(record, &size, 4);
    // For RSA this byte belongs to the field read back below, so the 2048 the caller expects can't
    // be a leftover of what was put in here.
    record[8] = 64;
    auto init = kind == TESSL_RECORD_KIND_RSA ? tessl_RSAKeyStructInit : tessl_DSSKeyStructInit;
    auto zeroize =
        kind == TESSL_RECORD_KIND_RSA ? tessl_RSAKeyStructZeroize : tessl_DSSKeyStructZeroize;
    EXPECT_EQ(init(kind, record), 0u);
    EXPECT_EQ(tessl_PublicKeyGetData(key, kind, record, 0), 0u);
    std::uint32_t bits = 0;
    // The bit count sits at offset 8 of an RSA record and at offset 20 of a DSS record. It is
    // copied out before zeroize is called on the record.
    std::memcpy(&bits, record + (kind == TESSL_RECORD_KIND_RSA ? 8 : 20), 4);
    EXPECT_EQ(zeroize(kind, record), 0u);
    return bits;
}

// Defines each key from its DER form and exports it again. DER allows one encoding per value, so a
// key that kept its integers must come back as the same bytes.
TEST(CryptoKey, DefineReportsSizeAndExportsTheSameKey) {
    ModuleKey rsa = KeyFromDer(Keys().rsa.der);
    ModuleKey dsa = KeyFromDer(Keys().dsa.der);
    ASSERT_NE(rsa.get(), nullptr);
    ASSERT_NE(dsa.get(), nullptr);
    EXPECT_EQ(KeyBits(rsa.get(), TESSL_RECORD_KIND_RSA), 2048u);
    // For DSA the size is that of the prime p, not of the much shorter q.
    EXPECT_EQ(KeyBits(dsa.get(), TESSL_RECORD_KIND_DSS), 2048u);
    // Compared as hex so that a mismatch prints as readable text.
    EXPECT_EQ(ToHex(Export(rsa.get())), ToHex(Keys().rsa.der));
    EXPECT_EQ(ToHex(Export(dsa.get())), ToHex(Keys().dsa.der));
}

// Bad input of every entry gets its result code and never a crash.
TEST(CryptoKey, BadInputGetsResultCodes) {
    ModuleKey rsa = KeyFromDer(Keys().rsa.der);
    ModuleKey dsa = KeyFromDer(Keys().dsa.der);
    ASSERT_NE(rsa.get(), nullptr);
    ASSERT_NE(dsa.get(), nullptr);
    const Bytes digest = ModuleDigest(TESSL_HASH_SHA256, Keys().rsa.message);
    const Bytes& sig = Keys().rsa.signature;
    const Bytes dsaDigest = ModuleDigest(TESSL_HASH_SHA256, Keys().dsa.message);
    const Bytes& dsaSig = Keys().dsa.signature;
    const auto pkcs1 = MakeRsaParams(TESSL_HASH_SHA256, TESSL_HASH_SHA256);
    const auto dsaParams = MakeDsaParams();
    // Overwrites one 4-byte field of an otherwise good parameter block, so a refusal can be put
    // down to that field. The block is returned by value, and the temporary lives until the verify
    // call that uses its bytes has returned.
    auto rsaParams = [](std::size_t offset, std::uint32_t value) {
        auto p = MakeRsaParams(TESSL_HASH_SHA256, TESSL_HASH_SHA256);
        std::memcpy(p.bytes + offset, &value, 4);
        return p;
    };
    // Wraps the verification call and checks the verdict on the way. It starts at 5, which is
    // neither answer, so a refused call must itself write 0 and a successful one must write 1.
    auto verify = [&](void* key, std::uint32_t scheme, const void* params, const Bytes& d,
                      const Bytes& s) {
        std::uint32_t verdict = 5;
        std::uint32_t rc = tessl_PublicKeyVerifySignature(
            key, scheme, params, d.data(), static_cast<std::uint32_t>(d.size()), s.data(),
            static_cast<std::uint32_t>(s.size()), &verdict, 0);
        EXPECT_EQ(verdict, rc == 0 ? 1u : 0u);
        return rc;
    };
    // One byte more than the modulus: 257 where a 2048-bit key takes 256.
    Bytes longSig = sig;
    longSig.push_back(0);
    // 31 bytes, while the parameters name SHA-256 with its 32.
    Bytes shortDigest(digest.begin(), digest.end() - 1);
    // An odd length can't be split into two halves of equal width for r and s.
    Bytes dsaShortSig(dsaSig.begin(), dsaSig.end() - 1);

    alignas(8) std::uint8_t record[80] = {};
    // Clears the one shared record and writes a size into it, leaving it sized but not
    // initialized. Each use wipes what an earlier case left there, so a case can't hold two such
    // records at once.
    auto sized = [&record](std::uint32_t size) {
        std::memset(record, 0, sizeof record);
        std::memcpy(record, &size, 4);
        return static_cast<void*>(record);
    };
    // Shared by the cases that could hand out a handle; it has to be null again before each of
    // them runs.
    void* out = nullptr;
    std::uint32_t length = 4;
    // Readable, zeroed memory that the module never handed out. Used as a handle it tests the
    // check of the handle's content, not an access to a bad address.
    std::uint64_t notOurs[4] = {};
    const std::uint8_t byte = 1;

    struct Case {
        const char* what;
        // The call is stored and runs only in the loop below. Were the calls made while the table
        // is built, the result could not be checked case by case against the shared record, handle
        // and length.
        std::function<std::uint32_t()> call;
        std::uint32_t expected;
    };
    // RSA records go by kind 8 and DSS records by kind 6. Where a row has two faults, its code
    // also fixes the order of the checks: "bigint length null" passes a slot that is refused by
    // itself, yet expects the null argument code.
    const Case cases[] = {
        // Hashes.
        {"hash out null", [&] { return tessl_HashAlloc(nullptr, 2, 0); }, TESSL_ERR_NULL_ARG},
        {"hash id 1", [&] { return tessl_HashAlloc(&out, 1, 0); }, TESSL_ERR_UNKNOWN_HASH},
        {"hash id 4", [&] { return tessl_HashAlloc(&out, 4, 0); }, TESSL_ERR_UNKNOWN_HASH},
        {"update null", [&] { return tessl_HashUpdate(nullptr, "a", 1, 0); }, TESSL_ERR_NULL_ARG},
        {"update not ours", [&] { return tessl_HashUpdate(notOurs, "a", 1, 0); },
         TESSL_ERR_BAD_RECORD},
        {"final null", [&] { return tessl_HashFinal(nullptr, record, 0); }, TESSL_ERR_NULL_ARG},
        {"hash free null", [&] { return tessl_HashFree(nullptr, 0); }, TESSL_OK},
        {"info null", [&] { return tessl_HashInfo(2, nullptr); }, TESSL_ERR_NULL_ARG},
        {"info short", [&] { return tessl_HashInfo(2, sized(24)); }, TESSL_ERR_BAD_RECORD},
        {"info id 1", [&] { return tessl_HashInfo(1, sized(32)); }, TESSL_ERR_UNKNOWN_HASH},
        // Records.
        {"rsa init null", [&] { return tessl_RSAKeyStructInit(8, nullptr); }, TESSL_ERR_NULL_ARG},
        {"rsa init kind 6", [&] { return tessl_RSAKeyStructInit(6, sized(32)); },
         TESSL_ERR_UNKNOWN_ALGORITHM},
        {"rsa init short", [&] { return tessl_RSAKeyStructInit(8, sized(24)); },
         TESSL_ERR_BAD_RECORD},
        {"dss init short", [&] { return tessl_DSSKeyStructInit(6, sized(72)); },
         TESSL_ERR_BAD_RECORD},
        {"zeroize never filled", [&] { return tessl_DSSKeyStructZeroize(6, sized(80)); }, TESSL_OK},
        {"bigint null slot",
         [&] { return tessl_BigIntFromBuffer(nullptr, &byte, &length, 0, 0, 0); },
         TESSL_ERR_NULL_ARG},
        {"bigint slot address",
         [&] { return tessl_BigIntFromBuffer(notOurs, &byte, &length, 0, 0, 0); },
         TESSL_ERR_BAD_RECORD},
        {"bigint length null",
         [&] { return tessl_BigIntFromBuffer(notOurs, &byte, nullptr, 0, 0, 0); },
         TESSL_ERR_NULL_ARG},
        // Keys.
        {"define out null",
         [&] { return tessl_PublicKeyDefine(nullptr, 1, 8, sized(32), nullptr, 0); },
         TESSL_ERR_NULL_ARG},
        {"define type 2", [&] { return tessl_PublicKeyDefine(&out, 2, 8, sized(32), nullptr, 0); },
         TESSL_ERR_UNKNOWN_ALGORITHM},
        {"define rsa kind 6",
         [&] { return tessl_PublicKeyDefine(&out, 1, 6, sized(80), nullptr, 0); },
         TESSL_ERR_UNKNOWN_ALGORITHM},
        {"define uninitialized",
         [&] { return tessl_PublicKeyDefine(&out, 1, 8, sized(32), nullptr, 0); },
         TESSL_ERR_BAD_RECORD},
        {"get data dss kind for rsa",
         [&] { return tessl_PublicKeyGetData(rsa.get(), 6, sized(80), 0); },
         TESSL_ERR_UNKNOWN_ALGORITHM},
        {"get data not fresh", [&] { return tessl_PublicKeyGetData(rsa.get(), 8, sized(32), 0); },
         TESSL_ERR_BAD_RECORD},
        {"export length null",
         [&] { return tessl_PublicKeyExport(rsa.get(), 0, nullptr, record, nullptr, 0); },
         TESSL_ERR_NULL_ARG},
        {"export short buffer",
         [&] {
             // The comma operator sets the length just before the call, as an earlier case may
             // have changed it. The buffer is real, but 4 bytes can't hold the key.
             return length = 4, tessl_PublicKeyExport(rsa.get(), 0, nullptr, record, &length, 0);
         },
         TESSL_ERR_BUFFER_TOO_SMALL},
        {"export not ours",
         [&] { return tessl_PublicKeyExport(notOurs, 0, nullptr, record, &length, 0); },
         TESSL_ERR_BAD_RECORD},
        {"key free null", [&] { return tessl_PublicKeyFree(nullptr, 0); }, TESSL_OK},
        // Verification.
        {"rsa valid", [&] { return verify(rsa.get(), 2, pkcs1.bytes, digest, sig); }, TESSL_OK},
        {"dsa valid", [&] { return verify(dsa.get(), 1, dsaParams.bytes, dsaDigest, dsaSig); },
         TESSL_OK},
        {"verdict null",
         [&] {
             // Called directly because the verify helper always passes a verdict address. The
             // lengths 32 and 256 fit the digest and the key, which leaves the null verdict as the
             // one fault.
             return tessl_PublicKeyVerifySignature(rsa.get(), 2, pkcs1.bytes, digest.data(), 32,
                                                   sig.data(), 256, nullptr, 0);
         },
         TESSL_ERR_NULL_ARG},
        {"key null", [&] { return verify(nullptr, 2, pkcs1.bytes, digest, sig); },
         TESSL_ERR_NULL_ARG},
        {"params null", [&] { return verify(rsa.get(), 2, nullptr, digest, sig); },
         TESSL_ERR_NULL_ARG},
        {"key not ours", [&] { return verify(notOurs, 2, pkcs1.bytes, digest, sig); },
         TESSL_ERR_BAD_RECORD},
        {"signature longer than modulus",
         [&] { return verify(rsa.get(), 2, pkcs1.bytes, digest, longSig); }, TESSL_ERR_BAD_LENGTH},
        {"empty signature", [&] { return verify(rsa.get(), 2, pkcs1.bytes, digest, Bytes{}); },
         TESSL_ERR_BAD_LENGTH},
        {"empty digest", [&] { return verify(rsa.get(), 2, pkcs1.bytes, Bytes{}, sig); },
         TESSL_ERR_BAD_LENGTH},
        {"digest shorter than its hash",
         [&] { return verify(rsa.get(), 2, pkcs1.bytes, shortDigest, sig); }, TESSL_ERR_BAD_LENGTH},
        {"scheme 3", [&] { return verify(rsa.get(), 3, pkcs1.bytes, digest, sig); },
         TESSL_ERR_UNKNOWN_ALGORITHM},
        {"dsa scheme on rsa key",
         [&] { return verify(rsa.get(), 1, dsaParams.bytes, digest, sig); },
         TESSL_ERR_UNKNOWN_ALGORITHM},
        {"rsa scheme on dsa key",
         [&] { return verify(dsa.get(), 4, pkcs1.bytes, dsaDigest, dsaSig); },
         TESSL_ERR_UNKNOWN_ALGORITHM},
        {"params short", [&] { return verify(rsa.get(), 2, rsaParams(0, 40).bytes, digest, sig); },
         TESSL_ERR_BAD_RECORD},
        {"params tag", [&] { return verify(rsa.get(), 2, rsaParams(4, 1).bytes, digest, sig); },
         TESSL_ERR_BAD_RECORD},
        {"params hash 1", [&] { return verify(rsa.get(), 2, rsaParams(12, 1).bytes, digest, sig); },
         TESSL_ERR_UNKNOWN_ALGORITHM},
        {"pss mgf hash 9",
         [&] { return verify(rsa.get(), 4, rsaParams(20, 9).bytes, digest, sig); },
         TESSL_ERR_UNKNOWN_ALGORITHM},
        {"pss salt rule 0",
         [&] { return verify(rsa.get(), 4, rsaParams(40, 0).bytes, digest, sig); },
         TESSL_ERR_BAD_RECORD},
        {"dsa params with rsa block",
         [&] { return verify(dsa.get(), 1, pkcs1.bytes, dsaDigest, dsaSig); },
         TESSL_ERR_BAD_RECORD},
        {"dsa signature one byte short",
         [&] { return verify(dsa.get(), 1, dsaParams.bytes, dsaDigest, dsaShortSig); },
         TESSL_ERR_BAD_LENGTH},
        // Base64.
        {"base64 length null", [&] { return tessl_GetBase64Length(3, nullptr, 0, nullptr); },
         TESSL_ERR_NULL_ARG},
        {"base64 input null",
         [&] { return length = 8, tessl_EncodeBase64(nullptr, 3, (char*)record, &length, 0, 0); },
         TESSL_ERR_NULL_ARG},
        {"base64 out length null",
         [&] { return tessl_EncodeBase64("abc", 3, (char*)record, nullptr, 0, 0); },
         TESSL_ERR_NULL_ARG},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.what;
        // Checked after every case, whatever code it returned. Resetting the handle keeps one
        // failure from being reported again for the cases that follow.
        if (out) {
            ADD_FAILURE() << c.what << ": a failed call handed out a handle";
            out = nullptr;
        }
    }
}

// Integers that do not form a key are refused when the key is defined.
TEST(CryptoKey, UnusableIntegersAreRefused) {
    // 255 bytes of 0xcc and a final 0xcb make 256 bytes. The top bit of 0xcc is set, so the size
    // is exactly 2048 bits. No primes went into it, yet it is expected to pass as a modulus below.
    const Bytes n = FromHex(std::string(255 * 2, 'c') + "cb");  // 2048 bits, odd
    // 65537, big-endian.
    const Bytes e = {0x01, 0x00, 0x01};
    std::uint32_t rc = 0;
    struct RsaCase {
        const char* what;
        Bytes n, e;
    };
    // Each row starts from n and e and replaces one of them. The exponent above the modulus is 257
    // bytes of 0xff: it is odd, so its size is what rules it out.
    const RsaCase rsaCases[] = {
        {"even modulus", FromHex(std::string(256 * 2, 'c')), e},
        {"modulus of 256 bits", Bytes(n.begin(), n.begin() + 32), e},
        {"exponent 1", n, {0x01}},
        {"even exponent", n, {0x01, 0x00, 0x00}},
        {"exponent above modulus", n, FromHex(std::string(257 * 2, 'f'))},
        {"zero modulus", {0x00}, e},
    };
    for (const auto& c : rsaCases) {
        ModuleKey key = DefineRsaKey(c.n, c.e, &rc);
        // The code tells a key whose integers loaded but do not fit together from an integer that
        // failed to load, which gives a length error further down.
        EXPECT_EQ(rc, TESSL_ERR_BAD_KEY) << c.what;
        EXPECT_EQ(key.get(), nullptr) << c.what;
    }
    // The unspoiled pair must be accepted; otherwise the refusals above would prove nothing about
    // the integers that were changed.
    ModuleKey good = DefineRsaKey(n, e, &rc);
    EXPECT_EQ(rc, 0u);
    EXPECT_NE(good.get(), nullptr);

    // A zero-length integer is refused when it is loaded.
    DefineRsaKey(n, Bytes{}, &rc);
    EXPECT_EQ(rc, TESSL_ERR_BAD_LENGTH);

    // DSA: the sample key's integers with one spoiled at a time.
    const Json& k = Keys().dsa.integers;
    const Bytes p = FromHex(k.at("p").get<std::string>()),
                q = FromHex(k.at("q").get<std::string>()),
                g = FromHex(k.at("g").get<std::string>()),
                y = FromHex(k.at("y").get<std::string>());
    ASSERT_FALSE(p.empty());
    Bytes qPlus2 = q;
    // Only the last byte changes and no carry is passed on: 0xfd becomes 0xff, and 0xff would wrap
    // to 0x01. The number stays odd and keeps its length either way.
    qPlus2.back() += 2;  // odd still, no longer a divisor of p - 1
    struct DsaCase {
        const char* what;
        Bytes p, q, g, y;
    };
    // The rows for g and y sit right at the edges of their ranges: g must lie above 1 and below p,
    // y above 0 and below p. A check that let in an end value would fail here.
    const DsaCase dsaCases[] = {
        {"q does not divide p - 1", p, qPlus2, g, y},
        {"q as large as p", p, p, g, y},
        {"g = 1", p, q, {0x01}, y},
        {"g = p", p, q, p, y},
        {"y = 0", p, q, g, {0x00}},
        {"y = p", p, q, g, p},
    };
    for (const auto& c : dsaCases) {
        ModuleKey key = DefineDsaKey(c.p, c.q, c.g, c.y, &rc);
        EXPECT_EQ(rc, TESSL_ERR_BAD_KEY) << c.what;
        EXPECT_EQ(key.get(), nullptr) << c.what;
    }
    // As with RSA, the untouched integers must still define a key, which ties each refusal to its
    // spoiled value.
    ModuleKey sample = DefineDsaKey(p, q, g, y, &rc);
    EXPECT_EQ(rc, 0u);
    EXPECT_NE(sample.get(), nullptr);
}

}  // namespace
}  // namespace vesk2test
