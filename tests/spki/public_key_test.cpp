// SPDX-License-Identifier: Apache-2.0
// Public keys: the strict reader, the key handed to the crypto module, its
// export form, and the principal and subject readers.
#include "spki/public_key.h"

#include <gtest/gtest.h>

#include <string>

#include "key_fixtures.h"
#include "platform/memory.h"
#include "spki/hash.h"
#include "spki/principal_reader.h"
#include "spki/threshold_subject.h"
#include "spki_test_util.h"
#include "support/test_keys.h"

using vesk2::sexp::StoreLocation;

using vesk2::sexp::StoreLocation;

using vesk2::sexp::StoreLocation;

using vesk2::sexp::StoreLocation;

namespace {

using vesk2::sexp::Ref;
using vesk2::spki::PublicKey;
using namespace spkitest;

// Replaces the first `from` in `text` (which must hold it) by `to`.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    // EXPECT, since ASSERT cannot be used in a function that returns a value. A missing pattern
    // fails the test and returns the text unchanged, so a case cannot quietly run on unaltered
    // input.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(PublicKeyParse, RsaAndDsaKeysRead) {
    struct Case {
        const vesk2::producer::PrivateKey* key;
        const char* file;  // of tests/data/keys
        std::int32_t algorithm;
        const char* name;
        std::uint32_t bits;
    };
    const Case cases[] = {
        {&RsaKey(0), "rsa1", PublicKey::kRsa, "rsa", 2048},
        {&DsaKey(0), "dsa1", PublicKey::kDsa, "dsa", 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = PublicText(*c.key);
        Ref<PublicKey> key;
        ASSERT_EQ(ParseAs(text, &key), vesk2::platform::kOk);
        EXPECT_EQ(FileEncoding(*key), text);
        EXPECT_EQ(key->Algorithm(), c.algorithm);
        EXPECT_STREQ(key->AlgorithmName(), c.name);
        EXPECT_EQ(key->KeySize(), c.bits);
        EXPECT_FALSE(key->IsHash());
        EXPECT_FALSE(key->IsThreshold());
        EXPECT_EQ(key->Reserved(), 0u);
        EXPECT_EQ(key->StoreLocation(), vesk2::sexp::kLocationHomeDirect);
        EXPECT_EQ(std::u16string(key->StoreExtension()), u".pub");

        std::uint8_t* exported = nullptr;
        std::uint32_t length = 0;
        ASSERT_EQ(key->Export(&exported, &length), vesk2::platform::kOk);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(exported), length),
                  vesk2test::TestKeyDer(c.file));
        vesk2::platform::MemFree(exported);
    }
}

TEST(PublicKeyParse, RefusesAnythingButTheExactForm) {
    const std::string rsa = PublicText(RsaKey(0));
    const std::string dsa = PublicText(DsaKey(0));
    // The parameters out of their order: RSA n before e, DSA p q g y.
    vesk2::producer::Sexp swapped = RsaKey(0).Public();
    std::swap(swapped.items[1].items[1], swapped.items[1].items[2]);
    const std::string ne = Encoded(swapped);
    swapped = DsaKey(0).Public();
    std::swap(swapped.items[1].items[2], swapped.items[1].items[3]);
    const std::string pqgy = Encoded(swapped);
    struct Case {
        const char* what;
        std::string text;
        std::uint32_t code;
    };
    const Case cases[] = {
        {"space after the head", Replace(rsa, "(10:public-key", "(10:public-key "),
         VESK2_ERR_INVALID_DATA},
        {"space before the head", " " + rsa, VESK2_ERR_INVALID_DATA},
        {"space inside a parameter", Replace(rsa, "(1:e", "(1:e "), VESK2_ERR_INVALID_DATA},
        {"space before the end", rsa.substr(0, rsa.size() - 1) + " )", VESK2_ERR_INVALID_DATA},
        {"hint on public-key", Replace(rsa, "(10:public-key", "([utf-8]10:public-key"),
         VESK2_ERR_INVALID_DATA},
        {"hint on rsa", Replace(rsa, "(3:rsa", "([utf-8]3:rsa"), VESK2_ERR_INVALID_DATA},
        {"hint on a parameter name", Replace(rsa, "(1:e", "([utf-8]1:e"), VESK2_ERR_INVALID_DATA},
        {"another letter", Replace(rsa, "(3:rsa", "(3:ecc"), VESK2_ERR_PARSE_FILE},
        {"upper case", Replace(rsa, "(3:rsa", "(3:RSA"), VESK2_ERR_PARSE_FILE},
        {"rsa misspelt", Replace(rsa, "(3:rsa", "(3:rss"), VESK2_ERR_INVALID_DATA},
        {"dsa with rsa's parameters", Replace(rsa, "(3:rsa", "(3:dsa"), VESK2_ERR_INVALID_DATA},
        {"rsa n before e", ne, VESK2_ERR_INVALID_DATA},
        {"dsa p q g y", pqgy, VESK2_ERR_INVALID_DATA},
        {"no end", rsa.substr(0, rsa.size() - 2), VESK2_ERR_FILE_OPEN},
        {"one closing parenthesis", rsa.substr(0, rsa.size() - 1) + "x", VESK2_ERR_INVALID_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<PublicKey> key;
        EXPECT_EQ(ParseAs(c.text, &key).Code(), c.code);
    }
}

TEST(PublicKeyParse, KeyMaterialTheModuleRefuses) {
    // A modulus of one byte: read, then refused by the crypto module with
    // its own code, which is passed up unchanged.
    const std::string text =
        L({A("public-key"), L({A("rsa"), L({A("e"), A("\x03")}), L({A("n"), A("\x0f")})})});
    Ref<PublicKey> key;
    vesk2::platform::Result code = ParseAs(text, &key);
    EXPECT_NE(code, vesk2::platform::kOk);
    EXPECT_GT(code.Code(), static_cast<std::uint32_t>(VESK2_MAX_ERROR));
}

TEST(PublicKeyParse, HintsOnParametersAreKept) {
    const std::string rsa = PublicText(RsaKey(1));
    const std::string hinted = Replace(rsa, "(1:e", "(1:e[bin]");
    Ref<PublicKey> key;
    ASSERT_EQ(ParseAs(hinted, &key), vesk2::platform::kOk);
    EXPECT_EQ(FileEncoding(*key), hinted);
    Ref<PublicKey> plain;
    ASSERT_EQ(ParseAs(rsa, &plain), vesk2::platform::kOk);
    EXPECT_TRUE(key->Equals(plain.Get()));
}

// An object that has not parsed anything has no algorithm yet. Its operations must answer with a
// code instead of touching a key that is not there, and Export must leave the caller's pointer
// null.
TEST(PublicKeyUnread, AnswersNotImplemented) {
    Ref<PublicKey> key(new PublicKey(nullptr));
    EXPECT_EQ(key->Algorithm(), PublicKey::kUnread);
    EXPECT_EQ(key->Verify(nullptr, nullptr, nullptr, nullptr), VESK2_ERR_NOT_IMPLEMENTED);
    const std::uint8_t block[54] = {};
    EXPECT_EQ(key->VerifyRaw(nullptr, block, nullptr, nullptr, 0), VESK2_ERR_NOT_IMPLEMENTED);
    std::uint8_t* exported = nullptr;
    std::uint32_t length = 0;
    EXPECT_EQ(key->Export(&exported, &length), VESK2_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(exported, nullptr);
}

TEST(PublicKeyVerifyRaw, DsaBlockOverHeaderAndData) {
    const vesk2::producer::PrivateKey& dsa = DsaKey(0);
    const std::string header = "header-14bytes";
    const std::string data = "the data that the block signs";
    std::string digest = vesk2::producer::Digest(vesk2::producer::HashAlg::Sha1, header + data);
    std::string block =
        header + vesk2::producer::SignDigest(dsa, vesk2::producer::SigAlg::DsaSha1,
                                             vesk2::producer::HashAlg::Sha1, digest);
    ASSERT_EQ(block.size(), 54u);
    auto raw = [](const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); };

    Ref<PublicKey> key;
    ASSERT_EQ(ParseAs(PublicText(dsa), &key), vesk2::platform::kOk);
    Ref<vesk2::sexp::ByteString> name(new vesk2::sexp::ByteString(nullptr));
    ASSERT_EQ(name->SetData("dsa-sha1", 8, 0), vesk2::platform::kOk);
    const auto n = static_cast<std::uint32_t>(data.size());
    EXPECT_EQ(key->VerifyRaw(name.Get(), raw(block), nullptr, raw(data), n), vesk2::platform::kOk);

    std::string changed = data;
    changed[3] ^= 1;
    EXPECT_EQ(key->VerifyRaw(name.Get(), raw(block), nullptr, raw(changed), n),
              VESK2_ERR_SIGNATURE);
    std::string badHeader = block;
    badHeader[0] ^= 1;
    EXPECT_EQ(key->VerifyRaw(name.Get(), raw(badHeader), nullptr, raw(data), n),
              VESK2_ERR_SIGNATURE);
    EXPECT_EQ(key->VerifyRaw(nullptr, raw(block), nullptr, raw(data), n), VESK2_ERR_INVALID_PARAM);
    EXPECT_EQ(key->VerifyRaw(name.Get(), nullptr, nullptr, raw(data), n), VESK2_ERR_INVALID_PARAM);
    Ref<vesk2::sexp::ByteString> other(new vesk2::sexp::ByteString(nullptr));
    ASSERT_EQ(other->SetData("dsa-sha2", 8, 0), vesk2::platform::kOk);
    EXPECT_EQ(key->VerifyRaw(other.Get(), raw(block), nullptr, raw(data), n),
              VESK2_ERR_SIGNATURE_ID);

    Ref<PublicKey> rsa;
    ASSERT_EQ(ParseAs(PublicText(RsaKey(0)), &rsa), vesk2::platform::kOk);
    EXPECT_EQ(rsa->VerifyRaw(name.Get(), raw(block), nullptr, raw(data), n),
              VESK2_ERR_NOT_IMPLEMENTED);
}

TEST(PrincipalReaders, ChooseTheKindFromTheInput) {
    const std::string key = PublicText(RsaKey(0));
    const std::string hash = HashText("sha1", Bytes(20));
    const std::string threshold = Encoded(vesk2::producer::KOfN(1, {RsaKey(0).Public()}));
    struct Case {
        std::string text;
        std::uint32_t principal;  // code of ParsePrincipal
        std::uint32_t subject;    // code of ParseSubject
        int kind;                 // 0 key, 1 hash, 2 threshold
    };
    const Case cases[] = {
        {key, 0, 0, 0},
        {hash, 0, 0, 1},
        {threshold, VESK2_ERR_PRINCIPAL, 0, 2},
        {L({A("name"), A("x")}), VESK2_ERR_INVALID_DATA, VESK2_ERR_INVALID_DATA, -1},
        {L({A("other"), A("x")}), VESK2_ERR_PRINCIPAL, VESK2_ERR_PRINCIPAL, -1},
        {A("public-key"), VESK2_ERR_PRINCIPAL, VESK2_ERR_PRINCIPAL, -1},
        {"(", VESK2_ERR_PRINCIPAL, VESK2_ERR_PRINCIPAL, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        Source forPrincipal(c.text);
        vesk2::spki::Principal* principal = reinterpret_cast<vesk2::spki::Principal*>(1);
        EXPECT_EQ(vesk2::spki::ParsePrincipal(forPrincipal.In(), nullptr, &principal).Code(),
                  c.principal);
        EXPECT_EQ(principal != nullptr, c.principal == 0);
        if (principal) {
            EXPECT_EQ(principal->IsHash(), c.kind == 1);
            principal->Release();
        }
        Source forSubject(c.text);
        vesk2::spki::Subject* subject = nullptr;
        EXPECT_EQ(vesk2::spki::ParseSubject(forSubject.In(), nullptr, &subject).Code(), c.subject);
        EXPECT_EQ(subject != nullptr, c.subject == 0);
        if (subject) {
            EXPECT_EQ(subject->IsThreshold(), c.kind == 2);
            EXPECT_EQ(FileEncoding(*subject), c.text);
            subject->Release();
        }
    }
}

}  // namespace
