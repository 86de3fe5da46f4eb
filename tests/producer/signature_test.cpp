// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#if defined(PRODUCER_GCRYPT)
#include <gcrypt.h>
#else
#include <openssl/evp.h>
#include <openssl/rsa.h>
#endif

#include "producer/producer.h"
#include "test_keys.h"

using namespace vesk2::producer;
using producertest::Key;

namespace {

// Makes an (install) certificate from issuer to rsa2. The hint is set after MakeCert and relies on
// the comment being the last element with its text at index 1. With it, FileEncoding and Canonical
// give different bytes for the certificate, which the tests below need to tell which of the two is
// signed.
Sexp SampleCert(const Sexp& issuer) {
    CertSpec plan;
    plan.issuer = issuer;
    plan.subject = Key("rsa2").Public();
    plan.propagate = true;
    plan.tag = ParsePlain("(install)");
    plan.comment = "hinted";
    Sexp cert = MakeCert(plan);
    cert.items.back().items[1].hint = Hint::Utf8;  // the comment carries a hint
    return cert;
}

struct SigCase {
    const char* key;
    SigAlg alg;
    HashAlg hash;
};

// DSA is paired with SHA-1 alone, since signing with DsaSha1 and SHA-256 throws, as
// RefusesMismatchedKeysAndHashes checks.
const SigCase kCases[] = {
    {"rsa1", SigAlg::Rsa15, HashAlg::Sha256},  {"rsa1", SigAlg::Rsa15, HashAlg::Sha1},
    {"rsa1", SigAlg::RsaPss, HashAlg::Sha256}, {"rsa1", SigAlg::RsaPss, HashAlg::Sha1},
    {"dsa1", SigAlg::DsaSha1, HashAlg::Sha1},
};

}  // namespace

TEST(ProducerSignature, FormAndCoveredBytes) {
    for (const SigCase& c : kCases) {
        Signer signer(Key(c.key), c.alg, c.hash);
        Sexp cert = SampleCert(signer.Public());
        Sexp sig = signer.Sign(cert);
        // The four elements are the name, the hash, the signer's principal and a pair of scheme
        // name and value. The count is asserted because the lines below index into them.
        ASSERT_EQ(sig.items.size(), 4u);
        EXPECT_EQ(sig.items[0].bytes, "signature");
        // The hash element is the digest of the file encoding, hints included.
        EXPECT_EQ(sig.items[1], HashSexp(c.hash, Digest(c.hash, FileEncoding(cert))));
        // Without the hint in SampleCert both encodings would be equal and this check would fail,
        // so keep the hint when changing the sample.
        EXPECT_NE(sig.items[1], HashSexp(c.hash, Digest(c.hash, Canonical(cert))));
        EXPECT_EQ(sig.items[2], signer.Public());
        const Sexp& last = sig.items[3];
        ASSERT_EQ(last.items.size(), 2u);
        EXPECT_EQ(last.items[0].bytes, SigAlgName(c.alg));
        // A DSA value is r and s of 20 bytes each, 40 together. An RSA value is as long as the
        // modulus, so 256 bytes means a 2048-bit key.
        EXPECT_EQ(last.items[1].bytes.size(), c.alg == SigAlg::DsaSha1 ? 40u : 256u);
        std::string why;
        EXPECT_TRUE(CheckSignature(sig, cert, &why)) << SigAlgName(c.alg) << ": " << why;
    }
}

TEST(ProducerSignature, AnyChangedByteFails) {
    for (const SigCase& c : kCases) {
        Signer signer(Key(c.key), c.alg, c.hash);
        Sexp cert = SampleCert(signer.Public());
        Sexp sig = signer.Sign(cert);
        Sexp changedCert = cert;
        // Flipping the lowest bit turns the comment "hinted" into "iinted". The length stays 6, so
        // one content byte is the whole difference.
        changedCert.items.back().items[1].bytes[0] ^= 1;
        EXPECT_FALSE(CheckSignature(sig, changedCert));
        Sexp hintless = cert;
        // Dropping the hint leaves the canonical form as it was and changes the file encoding, so
        // a check that hashed the canonical form would wrongly pass here.
        hintless.items.back().items[1].hint = Hint::None;
        EXPECT_FALSE(CheckSignature(sig, hintless));
        // Offsets 0 and 19 are the first and last bytes of a SHA-1 digest. Both also fall inside a
        // 32-byte SHA-256 digest and inside the 40-byte and 256-byte signature values, so one pair
        // serves all the cases.
        for (std::size_t at : {std::size_t{0}, std::size_t{19}}) {
            Sexp changedHash = sig;
            // The digest is the third item of the hash element, after its head and the algorithm
            // name. The signature value is left alone, so the failure comes from the hash element.
            changedHash.items[1].items[2].bytes[at] ^= 0x80;
            EXPECT_FALSE(CheckSignature(changedHash, cert));
            Sexp changedValue = sig;
            changedValue.items[3].items[1].bytes[at] ^= 0x80;
            EXPECT_FALSE(CheckSignature(changedValue, cert));
        }
    }
}

#if defined(PRODUCER_GCRYPT)
// The schemes are checked here with libgcrypt's own verification, set up
// independently: PSS with MGF1 over the same hash and a salt exactly as long
// as the digest.
TEST(ProducerSignature, RsaSchemesAsLibgcryptSeesThem) {
    // Only the public half is handed to libgcrypt, which is all that verification needs.
    const std::shared_ptr<NativeKey> key = KeyFromSexp(Key("rsa2").Public());
    for (HashAlg h : {HashAlg::Sha1, HashAlg::Sha256}) {
        const char* name = h == HashAlg::Sha1 ? "sha1" : "sha256";
        std::string digest = Digest(h, "object");
        for (SigAlg alg : {SigAlg::Rsa15, SigAlg::RsaPss}) {
            std::string value = SignDigest(Key("rsa2"), alg, h, digest);
            gcry_sexp_t data = nullptr, signature = nullptr;
            if (alg == SigAlg::RsaPss) {
                // The salt length is stated because libgcrypt otherwise assumes 20 bytes, which
                // fits SHA-1 but not the 32 bytes of SHA-256. Each %b reads an int length and then
                // a pointer, and variadic arguments are not converted, hence the casts.
                ASSERT_EQ(gcry_sexp_build(&data, nullptr,
                                          "(data (flags pss)(salt-length %d)(hash %s %b))",
                                          static_cast<int>(DigestLength(h)), name,
                                          static_cast<int>(digest.size()), digest.data()),
                          0u);
            } else {
                ASSERT_EQ(gcry_sexp_build(&data, nullptr, "(data (flags pkcs1)(hash %s %b))", name,
                                          static_cast<int>(digest.size()), digest.data()),
                          0u);
            }
            ASSERT_EQ(gcry_sexp_build(&signature, nullptr, "(sig-val (rsa (s %b)))",
                                      static_cast<int>(value.size()), value.data()),
                      0u);
            EXPECT_EQ(gcry_pk_verify(signature, data, key.get()), 0u);
            gcry_sexp_release(signature);
            gcry_sexp_release(data);
        }
    }
}
#else
// The schemes are checked here with libcrypto set up independently: PSS
// with MGF1 over the same hash and a salt exactly as long as the digest.
TEST(ProducerSignature, RsaSchemesAsLibcryptoSeesThem) {
    for (HashAlg h : {HashAlg::Sha1, HashAlg::Sha256}) {
        const EVP_MD* md = h == HashAlg::Sha1 ? EVP_sha1() : EVP_sha256();
        std::string digest = Digest(h, "object");
        for (SigAlg alg : {SigAlg::Rsa15, SigAlg::RsaPss}) {
            std::string value = SignDigest(Key("rsa2"), alg, h, digest);
            EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(Key("rsa2").Get(), nullptr);
            // The context must be set up for verifying before the digest, padding and salt
            // settings below, which apply to the chosen operation.
            ASSERT_EQ(EVP_PKEY_verify_init(ctx), 1);
            EVP_PKEY_CTX_set_signature_md(ctx, md);
            if (alg == SigAlg::RsaPss) {
                EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PSS_PADDING);
                EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, md);
                // With an explicit length, a signature whose salt is longer or shorter does not
                // verify: 20 bytes for SHA-1, 32 for SHA-256.
                EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx, static_cast<int>(DigestLength(h)));
            } else {
                EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
            }
            // The result is compared with 1 because errors other than a bad signature may be
            // negative, which would count as true in a plain test.
            EXPECT_EQ(EVP_PKEY_verify(
                          ctx, reinterpret_cast<const unsigned char*>(value.data()), value.size(),
                          reinterpret_cast<const unsigned char*>(digest.data()), digest.size()),
                      1);
            EVP_PKEY_CTX_free(ctx);
        }
    }
}
#endif

TEST(ProducerSignature, RefusesMismatchedKeysAndHashes) {
    // The 20 bytes are a digest of the right length for SHA-1, so the mismatch of key and scheme
    // is what has to be refused.
    EXPECT_THROW(SignDigest(Key("rsa1"), SigAlg::DsaSha1, HashAlg::Sha1, std::string(20, 'x')),
                 Error);
    EXPECT_THROW(SignDigest(Key("dsa1"), SigAlg::RsaPss, HashAlg::Sha1, std::string(20, 'x')),
                 Error);
    EXPECT_THROW(Signer(Key("dsa1"), SigAlg::DsaSha1, HashAlg::Sha256).Sign(Atom("x")), Error);
    // Given only a key, a Signer chooses defaults by key type: SHA-1 for the DSA key, RsaPss for
    // the RSA key.
    EXPECT_EQ(Signer(Key("dsa1")).hash, HashAlg::Sha1);
    EXPECT_EQ(Signer(Key("rsa1")).alg, SigAlg::RsaPss);
    // Scheme names are matched by letter case; the command line in the token tests spells this one
    // rsa-1.5.
    EXPECT_THROW(ParseSigAlg("RSA-1.5"), Error);
}

// Fixtures the library must refuse can still be made: RSA over RIPEMD-160,
// and a foreign signer principal.
TEST(ProducerSignature, CraftedFixtures) {
    Signer rmd(Key("rsa1"), SigAlg::Rsa15, HashAlg::Rmd160);
    Sexp cert = SampleCert(rmd.Public());
    Sexp sig = rmd.Sign(cert);
    EXPECT_EQ(sig.items[1].items[1].bytes, "rmd160");
    EXPECT_TRUE(CheckSignature(sig, cert));
    Signer foreign(Key("rsa1"));
    // Setting principal replaces what Sign writes as the third element, while the key that makes
    // the value stays rsa1. Here a SHA-256 hash of the key stands where the key itself would be.
    foreign.principal = HashOf(Key("rsa1").Public(), HashAlg::Sha256);
    EXPECT_EQ(foreign.Sign(cert).items[2], *foreign.principal);
}
