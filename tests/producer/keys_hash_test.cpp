// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "producer/producer.h"
#include "support/temp_dir.h"
#include "test_keys.h"

using namespace vesk2::producer;
using producertest::Key;

// Pins down the exact bytes of keys and hashes and the rules for keeping keys in files. Keys come
// from the shared test set by name, are turned into S-expressions and compared either as encoded
// text or item by item, so a change of order, length prefix or number format shows up here. The
// file tests write into a temporary folder and read back through the loaders. For RSA, the length
// 29 is passed because the exponent 01 00 01 holds a NUL byte, which would otherwise cut the
// literal after 27 bytes; the modulus has 256 bytes, or 2048 bits.
TEST(ProducerKeys, RsaPublicKeyForm) {
    Sexp pub = Key("rsa1").Public();
    std::string bytes = Canonical(pub);
    const std::string head =
        std::string("(10:public-key(3:rsa(1:e3:\x01\x00\x01", 29) + ")(1:n256:";
    ASSERT_EQ(bytes.substr(0, head.size()), head);
    EXPECT_EQ(bytes.substr(bytes.size() - 3), ")))");
    const std::string& n = pub.items[1].items[2].items[1].bytes;
    ASSERT_EQ(n.size(), 256u);
    EXPECT_NE(n[0], '\0');  // minimal: no leading zero byte
    EXPECT_EQ(FileEncoding(pub), bytes);
}

TEST(ProducerKeys, DsaPublicKeyForm) {
    Sexp pub = Key("dsa1").Public();
    const Sexp& body = pub.items[1];
    ASSERT_EQ(body.items.size(), 5u);
    const char* order[] = {"dsa", "p", "g", "q", "y"};
    EXPECT_EQ(body.items[0].bytes, order[0]);
    // Starts at 1 because item 0 is the bare name dsa, while the others are lists of a name and a
    // value. The value must not begin with a zero byte.
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(NameOf(body.items[i]), order[i]);
        EXPECT_NE(body.items[i].items[1].bytes[0], '\0');
    }
    EXPECT_EQ(body.items[3].items[1].bytes.size(), 20u);   // q has 160 bits
    EXPECT_EQ(body.items[1].items[1].bytes.size(), 128u);  // p has 1024 bits
    // The 26 bytes end inside a length: the 12 is the start of 128:, the size of p.
    EXPECT_EQ(Canonical(pub).substr(0, 26), "(10:public-key(3:dsa(1:p12");
}

TEST(ProducerKeys, PublicKeysRoundTripThroughLibcrypto) {
    for (const char* name : {"rsa1", "rsa2", "rsa3", "dsa1"}) {
        Sexp pub = Key(name).Public();
        // The temporary that owns the library key lives until the end of the full expression, so
        // the pointer from get() is still valid while PublicKeySexp reads it.
        EXPECT_EQ(PublicKeySexp(KeyFromSexp(pub).get()), pub) << name;
    }
}

TEST(ProducerKeys, PrivateKeyFilesAreSecret) {
    vesk2test::TempDir dir;
    auto path = dir / "k.pem";
    Key("dsa1").Save(path);
#if !defined(_WIN32)
    // The POSIX mode (Linux only; Windows files have no such modes).
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
    // Without the second argument, Save refuses to replace an existing file, so a key cannot be
    // lost by accident.
    EXPECT_THROW(Key("dsa1").Save(path), Error);
#if !defined(_WIN32)
    // Loosens the mode first, so that the next check proves that overwriting sets 0600 again and
    // does not keep the old file's mode.
    chmod(path.c_str(), 0644);
#endif
    Key("rsa1").Save(path, true);
#if !defined(_WIN32)
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
    EXPECT_EQ(PrivateKey::Load(path).Public(), Key("rsa1").Public());
    EXPECT_THROW(PrivateKey::GenerateRsa(1024), Error);
}

TEST(ProducerKeys, LoadsPublicKeysFromEveryForm) {
    vesk2test::TempDir dir;
    Sexp pub = Key("rsa2").Public();
    WriteFile(dir / "k.pub", FileEncoding(pub));
    WriteFile(dir / "k.pem", Key("rsa2").ToPem());
    EXPECT_EQ(LoadPublicKey(dir / "k.pub"), pub);
    EXPECT_EQ(LoadPublicKey(dir / "k.pem"), pub);
    // A well-formed expression that is not a public key, so the error must come from checking its
    // content and not from the parser.
    WriteFile(dir / "bad", "(4:hash)");
    EXPECT_THROW(LoadPublicKey(dir / "bad"), Error);
}

TEST(ProducerHash, KnownDigests) {
    struct Case {
        HashAlg alg;
        const char* hex;
    } cases[] = {
        {HashAlg::Sha1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {HashAlg::Sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {HashAlg::Rmd160, "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(Digest(c.alg, "abc")), c.hex);
        // The hash covers the encoded atom with its length prefix, so it differs from the digest
        // of the bare text checked just above.
        Sexp h = HashOf(Atom("abc"), c.alg);  // hashes "3:abc"
        // For SHA-1 this gives (4:hash4:sha120: and then 20 raw bytes: the name sha1 is followed
        // directly by the length 20.
        EXPECT_EQ(Canonical(h), "(4:hash" + std::to_string(HashName(c.alg).size()) + ":" +
                                    std::string(HashName(c.alg)) +
                                    std::to_string(DigestLength(c.alg)) + ":" +
                                    Digest(c.alg, "3:abc") + ")");
    }
    // With a display hint on the atom, the last argument changes which bytes are hashed, so the
    // two results must differ.
    EXPECT_NE(HashOf(Atom("a", Hint::Utf8), HashAlg::Sha256),
              HashOf(Atom("a", Hint::Utf8), HashAlg::Sha256, false));
    EXPECT_THROW(ParseHashAlg("md5"), Error);
}
