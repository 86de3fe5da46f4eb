// SPDX-License-Identifier: Apache-2.0
// Signatures over certificates: what they cover, the algorithms and hashes
// accepted, and the codes of every way they fail.
#include "spki/signature.h"

#include <gtest/gtest.h>

#include <string>

#include "key_fixtures.h"
#include "spki/cert.h"
#include "spki/hash.h"
#include "spki_test_util.h"
#include "verify_helpers.h"

namespace {

using vesk2::producer::HashAlg;
using vesk2::producer::SigAlg;
using vesk2::sexp::Ref;
using vesk2::spki::Cert;
using vesk2::spki::Signature;
using namespace spkitest;

// A certificate from `issuer` to `subject` whose tag carries a display hint,
// so that the signed bytes differ from the hint-free encoding.
vesk2::producer::Sexp MakeCert(const vesk2::producer::Sexp& issuer,
                               const vesk2::producer::Sexp& subject) {
    vesk2::producer::CertSpec parts;
    parts.issuer = issuer;
    parts.subject = subject;
    parts.propagate = true;
    // The hint on this atom is what DisplayHintsAreCovered looks for and removes; without it the
    // file encoding and the hint-free one could not be told apart there.
    parts.tag = vesk2::producer::Named(
        "tag", {vesk2::producer::Named("install",
                                       {vesk2::producer::Atom("x", vesk2::producer::Hint::Utf8)})});
    parts.validity = vesk2::producer::Validity{"2020-01-01_00:00:00", "2040-01-01_00:00:00"};
    // AnyChangedByteFails finds this text in the encoded certificate to change a byte of it, so
    // the two strings have to stay the same.
    parts.comment = "for the signature tests";
    return vesk2::producer::MakeCert(parts);
}

// One way of signing. The key is only pointed to, so the object returned by the key fixture has to
// outlive the table.
struct SignerCase {
    const char* what;
    const vesk2::producer::PrivateKey* key;
    SigAlg alg;
    HashAlg hash;
};

// AnyChangedByteFails picks rows 1, 3 and 4 by index, which are the two RSA schemes with SHA-256
// and DSA. A row put in between would shift that choice without any compile error.
const SignerCase kSigners[] = {
    {"rsa-1.5 sha1", &RsaKey(0), SigAlg::Rsa15, HashAlg::Sha1},
    {"rsa-1.5 sha256", &RsaKey(0), SigAlg::Rsa15, HashAlg::Sha256},
    {"rsa-pss sha1", &RsaKey(0), SigAlg::RsaPss, HashAlg::Sha1},
    {"rsa-pss sha256", &RsaKey(0), SigAlg::RsaPss, HashAlg::Sha256},
    {"dsa-sha1", &DsaKey(0), SigAlg::DsaSha1, HashAlg::Sha1},
};

TEST(SignatureVerify, EveryAlgorithmVerifies) {
    for (const SignerCase& c : kSigners) {
        SCOPED_TRACE(c.what);
        vesk2::producer::Signer signer(*c.key, c.alg, c.hash);
        vesk2::producer::Sexp cert = MakeCert(signer.Public(), RsaKey(1).Public());
        const std::string certText = Encoded(cert);
        const std::string signatureText = Encoded(signer.Sign(cert));

        Ref<Cert> readCert;
        ASSERT_EQ(ParseAs(certText, &readCert), vesk2::platform::kOk);
        Ref<Signature> signature;
        ASSERT_EQ(ParseAs(signatureText, &signature), vesk2::platform::kOk);
        EXPECT_EQ(FileEncoding(*signature), signatureText);
        ASSERT_NE(signature->HashElement(), nullptr);
        EXPECT_EQ(signature->HashElement()->AlgorithmId(), c.hash == HashAlg::Sha1 ? 0 : 2);
        EXPECT_TRUE(signature->Signer()->Equals(readCert->Issuer()));
        EXPECT_TRUE(signature->Algorithm()->EqualsText(
            std::string(vesk2::producer::SigAlgName(c.alg)).c_str()));
        EXPECT_EQ(signature->Verify(readCert.Get()), vesk2::platform::kOk);
        // Verifying changes nothing: it verifies again.
        EXPECT_EQ(signature->Verify(readCert.Get()), vesk2::platform::kOk);
        EXPECT_EQ(FileEncoding(*readCert), certText);
    }
}

// Every single changed byte of the certificate or of the signature is
// refused, by the readers or by the verification.
TEST(SignatureVerify, AnyChangedByteFails) {
    // One row for each signature algorithm is enough here, since every byte of both texts is tried
    // in turn.
    for (const SignerCase& c : {kSigners[1], kSigners[3], kSigners[4]}) {
        SCOPED_TRACE(c.what);
        vesk2::producer::Signer signer(*c.key, c.alg, c.hash);
        vesk2::producer::Sexp cert = MakeCert(signer.Public(), RsaKey(1).Public());
        const std::string certText = Encoded(cert);
        const std::string signatureText = Encoded(signer.Sign(cert));
        ExpectEveryChangedByteFails(certText, signatureText);

        // The codes of a change inside an atom's bytes: the comment (the
        // digest differs), the hash element's value and the signature value.
        std::string comment = certText;
        // The first letter of the comment turns from f (0x66) into g (0x67). The length in front
        // of it still fits, so the certificate parses and the failure comes from the digest.
        comment[comment.find("for the signature tests")] ^= 0x01;
        EXPECT_EQ(ReadAndVerify(comment, signatureText), VESK2_ERR_HASH_MISMATCH);
        std::string value = signatureText;
        // Hits the eighth from last byte of the signature value, as the last two bytes of the text
        // are parentheses. The hash element still matches the certificate, which leaves the
        // signature check to fail.
        value[value.size() - 10] ^= 0x01;
        EXPECT_EQ(ReadAndVerify(certText, value), VESK2_ERR_SIGNATURE);
        std::string digest = signatureText;
        // Steps from the colon before the algorithm name to the first digest byte. For SHA-1 the
        // text is ":sha120:", 8 characters, and for SHA-256 it is ":sha25632:", 10 characters;
        // hence the extra 2. The certificate and the signature value are left as they were.
        digest[signatureText.find(":sha") + 8 + (c.hash == HashAlg::Sha1 ? 0 : 2)] ^= 0x01;
        EXPECT_EQ(ReadAndVerify(certText, digest), VESK2_ERR_HASH_MISMATCH);
    }
}

TEST(SignatureVerify, DisplayHintsAreCovered) {
    vesk2::producer::Signer signer(RsaKey(0), SigAlg::RsaPss, HashAlg::Sha256);
    vesk2::producer::Sexp cert = MakeCert(signer.Public(), RsaKey(1).Public());
    const std::string certText = Encoded(cert);
    ASSERT_NE(certText.find("[utf-8]"), std::string::npos);

    // A hash element over the hint-free encoding, with a value that signs it.
    vesk2::producer::Sexp canonicalHash = vesk2::producer::HashOf(cert, HashAlg::Sha256, false);
    std::string canonicalDigest =
        vesk2::producer::Digest(HashAlg::Sha256, vesk2::producer::Canonical(cert));
    vesk2::producer::Sexp overCanonical = vesk2::producer::SignatureSexp(
        canonicalHash, signer.Public(), "rsa-pss",
        vesk2::producer::SignDigest(signer.key, SigAlg::RsaPss, HashAlg::Sha256, canonicalDigest));
    EXPECT_EQ(ReadAndVerify(certText, Encoded(overCanonical)), VESK2_ERR_HASH_MISMATCH);

    // The same certificate without the hint is other bytes: the signature
    // over the hinted one does not cover it.
    const std::string signatureText = Encoded(signer.Sign(cert));
    std::string unhinted = certText;
    unhinted.erase(unhinted.find("[utf-8]"), 7);
    EXPECT_EQ(ReadAndVerify(unhinted, signatureText), VESK2_ERR_HASH_MISMATCH);
    EXPECT_EQ(ReadAndVerify(certText, signatureText), vesk2::platform::kOk);

    // A signer written with hints still is the issuer.
    vesk2::producer::Sexp hintedSigner = signer.Public();
    hintedSigner.items[1].items[1].items[1].hint = vesk2::producer::Hint::Bin;
    vesk2::producer::Signer hinted(RsaKey(0), SigAlg::RsaPss, HashAlg::Sha256);
    hinted.principal = hintedSigner;
    const std::string hintedSignature = Encoded(hinted.Sign(cert));
    ASSERT_NE(hintedSignature.find("[bin]"), std::string::npos);
    EXPECT_EQ(ReadAndVerify(certText, hintedSignature), vesk2::platform::kOk);
}

TEST(SignatureVerify, DsaDigestsWithSha1WhateverTheHashSays) {
    const vesk2::producer::PrivateKey& dsa = DsaKey(0);
    vesk2::producer::Sexp cert = MakeCert(dsa.Public(), RsaKey(1).Public());
    const std::string certText = Encoded(cert);
    const std::string sha1 = vesk2::producer::Digest(HashAlg::Sha1, certText);
    const std::string value =
        vesk2::producer::SignDigest(dsa, SigAlg::DsaSha1, HashAlg::Sha1, sha1);
    struct Case {
        const char* what;
        vesk2::producer::Sexp hash;
        std::uint32_t code;
    };
    const Case cases[] = {
        {"sha256 holding the sha1 digest first",
         vesk2::producer::HashSexp(HashAlg::Sha256, sha1 + std::string(12, '\x5a')), 0},
        {"rmd160 holding the sha1 digest", vesk2::producer::HashSexp(HashAlg::Rmd160, sha1), 0},
        {"sha256 of the certificate",
         vesk2::producer::HashSexp(HashAlg::Sha256,
                                   vesk2::producer::Digest(HashAlg::Sha256, certText)),
         VESK2_ERR_HASH_MISMATCH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vesk2::producer::Sexp signature =
            vesk2::producer::SignatureSexp(c.hash, dsa.Public(), "dsa-sha1", value);
        EXPECT_EQ(ReadAndVerify(certText, Encoded(signature)).Code(), c.code);
    }
}

TEST(SignatureVerify, AlgorithmNamesAndHashes) {
    const vesk2::producer::PrivateKey& rsa = RsaKey(0);
    const vesk2::producer::PrivateKey& dsa = DsaKey(0);
    struct Case {
        const char* what;
        const vesk2::producer::PrivateKey* key;
        const char* algorithm;
        HashAlg hash;
        std::uint32_t code;
    };
    const Case cases[] = {
        {"rsa-1.5 under rmd160", &rsa, "rsa-1.5", HashAlg::Rmd160, VESK2_ERR_SIGNATURE_ID},
        {"rsa-pss under rmd160", &rsa, "rsa-pss", HashAlg::Rmd160, VESK2_ERR_SIGNATURE_ID},
        {"upper case", &rsa, "RSA-1.5", HashAlg::Sha256, VESK2_ERR_SIGNATURE_ID},
        {"one byte more", &rsa, "rsa-1.50", HashAlg::Sha256, VESK2_ERR_SIGNATURE_ID},
        {"one byte less", &rsa, "rsa-1.", HashAlg::Sha256, VESK2_ERR_SIGNATURE_ID},
        {"dsa name for an rsa key", &rsa, "dsa-sha1", HashAlg::Sha1, VESK2_ERR_SIGNATURE_ID},
        {"rsa name for a dsa key", &dsa, "rsa-pss", HashAlg::Sha1, VESK2_ERR_SIGNATURE_ID},
        {"dsa upper case", &dsa, "DSA-SHA1", HashAlg::Sha1, VESK2_ERR_SIGNATURE_ID},
        // The scheme is taken from the name: a PSS value named rsa-1.5 fails.
        {"pss value named rsa-1.5", &rsa, "rsa-1.5", HashAlg::Sha256, VESK2_ERR_SIGNATURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vesk2::producer::Sexp cert = MakeCert(c.key->Public(), RsaKey(1).Public());
        const bool isDsa = c.key == &dsa;
        const std::string digest =
            vesk2::producer::Digest(isDsa ? HashAlg::Sha1 : c.hash, Encoded(cert));
        const std::string value = vesk2::producer::SignDigest(
            *c.key, isDsa ? SigAlg::DsaSha1 : SigAlg::RsaPss,
            isDsa ? HashAlg::Sha1 : HashAlg::Sha256,
            isDsa ? digest : vesk2::producer::Digest(HashAlg::Sha256, Encoded(cert)));
        vesk2::producer::Sexp signature = vesk2::producer::SignatureSexp(
            vesk2::producer::HashSexp(c.hash, digest), c.key->Public(), c.algorithm, value);
        EXPECT_EQ(ReadAndVerify(Encoded(cert), Encoded(signature)).Code(), c.code);
    }
}

TEST(SignatureVerify, SignerAndCertificate) {
    vesk2::producer::Signer signer(RsaKey(0), SigAlg::RsaPss, HashAlg::Sha256);
    // A hash principal as issuer and signer: it cannot verify.
    vesk2::producer::Sexp keyHash = vesk2::producer::HashOf(RsaKey(0).Public(), HashAlg::Sha256);
    vesk2::producer::Sexp byHash = MakeCert(keyHash, RsaKey(1).Public());
    vesk2::producer::Signer hashSigner(RsaKey(0), SigAlg::RsaPss, HashAlg::Sha256);
    hashSigner.principal = keyHash;
    EXPECT_EQ(ReadAndVerify(Encoded(byHash), Encoded(hashSigner.Sign(byHash))),
              VESK2_ERR_NOT_IMPLEMENTED);

    // A signature by another key than the issuer.
    vesk2::producer::Sexp cert = MakeCert(RsaKey(2).Public(), RsaKey(1).Public());
    EXPECT_EQ(ReadAndVerify(Encoded(cert), Encoded(signer.Sign(cert))), VESK2_ERR_SIGNATURE);

    Ref<Signature> signature;
    ASSERT_EQ(ParseAs(Encoded(signer.Sign(cert)), &signature), vesk2::platform::kOk);
    EXPECT_EQ(signature->Verify(nullptr), VESK2_ERR_PARAM_NULL);
}

TEST(SignatureParse, Form) {
    vesk2::producer::Signer signer(RsaKey(0), SigAlg::RsaPss, HashAlg::Sha256);
    vesk2::producer::Sexp cert = MakeCert(signer.Public(), RsaKey(1).Public());
    vesk2::producer::Sexp good = signer.Sign(cert);
    const std::string text = Encoded(good);

    vesk2::producer::Sexp named = good;
    named.items[3].items.insert(named.items[3].items.begin(), vesk2::producer::Atom("name"));
    vesk2::producer::Sexp threshold = good;
    threshold.items[2] = vesk2::producer::KOfN(1, {signer.Public()});
    vesk2::producer::Sexp md5 = good;
    md5.items[1].items[1].bytes = "md5";
    struct Case {
        const char* what;
        std::string text;
        std::uint32_t code;
    };
    const Case cases[] = {
        {"as made", text, 0},
        {"a name before the algorithm", Encoded(named), VESK2_ERR_INVALID_DATA},
        {"no final parentheses", text.substr(0, text.size() - 2), VESK2_ERR_FILE_OPEN},
        {"one final parenthesis", text.substr(0, text.size() - 1) + "x", VESK2_ERR_INVALID_DATA},
        {"a threshold signer", Encoded(threshold), VESK2_ERR_PRINCIPAL},
        {"an unknown hash", Encoded(md5), VESK2_ERR_HASH_ID},
        {"hint on the head", "([utf-8]" + text.substr(1), VESK2_ERR_INVALID_DATA},
        {"cut inside the value", text.substr(0, text.size() - 20), VESK2_ERR_PARSE_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<Signature> signature;
        EXPECT_EQ(ParseAs(c.text, &signature).Code(), c.code);
    }
}

}  // namespace
