// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstdio>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "producer/producer.h"
#include "support/temp_dir.h"
#include "test_keys.h"

using namespace vesk2::producer;
using producertest::Key;

namespace {

// A sample folder: a top file and two subfolders, one with a nested folder.
void MakeFolder(const std::filesystem::path& root) {
    // The sizes of these files, 4, 4, 3 and 6 bytes, appear again as decimal text in the entries
    // that the layout test expects.
    vesk2test::WriteFile(root / "top.txt", "top\n");
    vesk2test::WriteFile(root / "alpha/one.txt", "one\n");
    // The length is given because the content starts with a NUL byte, which would otherwise make
    // it an empty string.
    vesk2test::WriteFile(root / "alpha/deep/two.bin", std::string("\0\1\2", 3));
    vesk2test::WriteFile(root / "beta/three.txt", "three\n");
}

// Makes the one-link chain a manifest needs: root certifies signer's key for (install) and signs
// that certificate. Passing the same signer twice gives a certificate for root's own key, which
// the refusal test uses as a wrong chain.
SignedCert SigningCert(const Signer& root, const Signer& signer) {
    CertSpec plan;
    plan.issuer = root.Public();
    plan.subject = signer.Public();
    plan.tag = ParsePlain("(install)");
    Sexp cert = MakeCert(plan);
    return {cert, root.Sign(cert)};
}

// Follows the manifest's bytes as the reader does: fixed literals, then
// the objects one after another.
struct Walk {
    std::string bytes;
    // Offset of the first byte not yet read. Both methods move it on, so the calls must follow the
    // order of the layout.
    std::size_t pos = 0;
    void Expect(std::string_view literal) {
        // A failed ASSERT returns from Expect only, not from the test, and leaves pos where it
        // was; later checks then fail from that same place.
        ASSERT_EQ(bytes.compare(pos, literal.size(), literal), 0)
            << "at " << pos << " expected " << literal;
        pos += literal.size();
    }
    Sexp Next() { return ReadExpression(bytes, pos); }
};

// Gives the raw digest bytes, as the entries hold them, not hex text.
std::string Sha(const std::filesystem::path& p) {
    return Digest(HashAlg::Sha256, vesk2test::ReadFile(p));
}

}  // namespace

// Reads the encoded manifest from first byte to last, so that nothing can be added or moved
// unnoticed, then rebuilds the hashed bytes by hand. The cases vary the signature hash and the
// content hash separately; the DSA case signs with SHA-1 but hashes the content with RIPEMD-160.
TEST(ProducerManifest, LayoutAndContentHash) {
    vesk2test::TempDir dir;
    MakeFolder(dir / "f");
    Signer root(Key("rsa1"));
    struct Case {
        const char* key;
        SigAlg alg;
        HashAlg sigHash;
        HashAlg content;
    } cases[] = {
        {"rsa2", SigAlg::RsaPss, HashAlg::Sha256, HashAlg::Sha256},
        {"rsa2", SigAlg::Rsa15, HashAlg::Sha1, HashAlg::Sha1},
        {"dsa1", SigAlg::DsaSha1, HashAlg::Sha1, HashAlg::Rmd160},
    };
    // The CRL is signed by a third key, neither the root nor the signer, so a mix-up of the roles
    // would show.
    Signer crlAuthority(Key("rsa3"));
    Sexp crl = MakeCrlSequence(
        {MakeCrl({}, {}), ParsePlain("(revoke updates)"),
         Validity{"2020-01-01_00:00:00", "2070-01-01_00:00:00"}, HashAlg::Sha256, std::nullopt},
        crlAuthority);
    for (const Case& c : cases) {
        Signer signer(Key(c.key), c.alg, c.sigHash);
        ManifestSpec plan;
        BodyOptions options;
        // A fixed token in place of a random one, so that the body's bytes can be predicted below.
        options.token = "\x01\x02\x03\x04";
        plan.body = MakeBody(dir / "f", options);
        plan.timeOfSigning = "2025-06-01_12:00:00";
        plan.versionMinor = "7";
        plan.contentHash = c.content;
        plan.chain = {SigningCert(root, signer)};
        plan.crls = {crl};
        plan.tag = ParsePlain("(install)");
        Walk w{FileEncoding(MakeManifest(plan, signer))};

        // The version reads as two atoms, 1:1 for the major number and 1:7 for the minor number
        // set above.
        const std::string version = "(7:version1:11:7)", type = "(4:type5:plain)",
                          time = "(15:time-of-signing19:2025-06-01_12:00:00)";
        w.Expect("(8:manifest" + version + type + "(15:signature-block" + time);
        // The signature block holds pairs of certificate and signature: first the signer's own
        // over the content, then those of the chain.
        Sexp objectCert = w.Next();
        Sexp objectSig = w.Next();
        EXPECT_EQ(w.Next(), plan.chain[0].cert);
        EXPECT_EQ(w.Next(), plan.chain[0].signature);
        w.Expect(")(3:crl");
        EXPECT_EQ(w.Next(), crl);
        w.Expect(")");
        // Remembered because the content hash covers the body's exact bytes, which are cut out
        // again further down.
        std::size_t bodyStart = w.pos;
        w.Expect("(4:body(12:random-token4:\x01\x02\x03\x04)");
        // Within a folder the files come before the subfolders, and each file entry carries its
        // name, its size as decimal text and its digest.
        EXPECT_EQ(
            w.Next(),
            DirEntry("alpha", "0",
                     {FileEntry("one.txt", "4", Sha(dir / "f/alpha/one.txt")),
                      DirEntry("deep", "0",
                               {FileEntry("two.bin", "3", Sha(dir / "f/alpha/deep/two.bin"))})}));
        EXPECT_EQ(w.Next(), DirEntry("beta", "0",
                                     {FileEntry("three.txt", "6", Sha(dir / "f/beta/three.txt"))}));
        // One parenthesis closes the body and the other the manifest, after which no bytes may be
        // left.
        w.Expect("))");
        EXPECT_EQ(w.pos, w.bytes.size());

        // The object certificate: issued by the signer, subject the content hash.
        ASSERT_EQ(objectCert.items.size(), 5u);
        EXPECT_EQ(objectCert.items[2], Named("issuer", {signer.Public()}));
        // The hash covers version, type, time and body joined directly, without the manifest's own
        // wrapper, the signature block or the CRL. The 1 taken off the length drops the last
        // parenthesis, which belongs to the manifest and not to the body.
        std::string covered =
            version + type + time + w.bytes.substr(bodyStart, w.bytes.size() - 1 - bodyStart);
        EXPECT_EQ(objectCert.items[3],
                  Named("subject", {HashSexp(c.content, Digest(c.content, covered))}));
        EXPECT_EQ(objectCert.items[4], ParsePlain("(install)"));
        std::string why;
        // The content hash only counts if the certificate that carries it is signed, so the
        // signature is checked over objectCert as read from the bytes.
        EXPECT_TRUE(CheckSignature(objectSig, objectCert, &why)) << why;
    }
}

TEST(ProducerManifest, BodyModes) {
    vesk2test::TempDir dir;
    MakeFolder(dir / "f");
    // Boils a body down to the kind and name of its top entries. The loop starts at 2 because item
    // 0 is the name body and item 1 the token.
    auto top = [&](BodyOptions o) {
        o.token = "abcd";
        Sexp body = MakeBody(dir / "f", o);
        std::string names;
        for (std::size_t i = 2; i < body.items.size(); ++i) {
            names += std::string(NameOf(body.items[i])) + ":" + body.items[i].items[1].bytes + " ";
        }
        return names;
    };
    BodyOptions folders;
    // By default only folders are listed, and top.txt is left out.
    EXPECT_EQ(top(folders), "dir:alpha dir:beta ");
    BodyOptions withFiles;
    withFiles.topFiles = true;
    EXPECT_EQ(top(withFiles), "file:top.txt dir:alpha dir:beta ");
    BodyOptions files;
    files.mode = ManifestMode::Files;
    EXPECT_EQ(top(files), "file:top.txt ");
    BodyOptions only;
    only.only = {"beta", "top.txt"};
    // The result keeps the body's own order, files before folders, and not the order of the
    // request. Naming top.txt is enough to include it, without topFiles.
    EXPECT_EQ(top(only), "file:top.txt dir:beta ");

    BodyOptions missing;
    missing.only = {"gamma"};
    // A requested name that does not exist is an error and is not skipped, so a typing mistake
    // cannot yield a smaller manifest.
    EXPECT_THROW(MakeBody(dir / "f", missing), Error);
    BodyOptions folderInFiles;
    folderInFiles.mode = ManifestMode::Files;
    folderInFiles.only = {"alpha"};
    EXPECT_THROW(MakeBody(dir / "f", folderInFiles), Error);
    vesk2test::WriteFile(dir / "flat/a.txt", "a");
    EXPECT_THROW(MakeBody(dir / "flat", BodyOptions{}), Error);  // folder mode, no folder
    BodyOptions badToken;
    badToken.token = "abc";
    // The token has three bytes here, where the accepted ones in these tests have four.
    EXPECT_THROW(MakeBody(dir / "f", badToken), Error);
}

TEST(ProducerManifest, RefusesUnsignableInput) {
    vesk2test::TempDir dir;
    MakeFolder(dir / "f");
    vesk2test::WriteFile(dir / "f/beta/caf\xc3\xa9.txt", "x");  // UTF-8 is fine
    EXPECT_NO_THROW(MakeBody(dir / "f", BodyOptions{}));
#if !defined(_WIN32)
    // Linux only: a Windows name cannot hold a backslash or bytes that are
    // not UTF-8.
    for (const char* bad : {"back\\slash", "bad\xff.txt", "over\xc0\xaflong", "cut\xc3"}) {
        // A new folder for each name, so that an earlier bad file cannot cause the error expected
        // of the next. The names cover a backslash, a byte that UTF-8 never uses, an overlong form
        // and a sequence cut off after its first byte.
        vesk2test::TempDir one;
        MakeFolder(one / "f");
        vesk2test::WriteFile(one / "f/beta" / bad, "x");
        EXPECT_THROW(MakeBody(one / "f", BodyOptions{}), Error) << bad;
    }
#endif

    Signer root(Key("rsa1")), signer(Key("rsa2"));
    ManifestSpec plan;
    // A body without entries is enough here, as the checks below are about the chain.
    plan.body = BodySexp("abcd", {});
    plan.timeOfSigning = "2025-06-01_12:00:00";
    EXPECT_THROW(MakeManifest(plan, signer), Error);  // no chain
    plan.chain = {SigningCert(root, root)};           // certifies another key
    EXPECT_THROW(MakeManifest(plan, signer), Error);
    plan.checkChain = false;
    // With checkChain off the same wrong chain is accepted, which shows that the refusal above
    // came from that check.
    EXPECT_NO_THROW(MakeManifest(plan, signer));
    plan.chain.clear();
    EXPECT_EQ(MakeManifest(plan, signer).items[3].items.size(), 4u);  // name, time, object pair
}

// The shipped sample must stay in step with its folder: its body is the
// body of examples/sample as it is now, and its chain certifies its signer.
TEST(ProducerManifest, ShippedSampleMatchesItsFolder) {
    const std::filesystem::path examples = VESK2_EXAMPLES;
    Sexp manifest = ReadOne(ReadFile(examples / "sample.manifest"));
    ASSERT_EQ(manifest.items.size(), 6u);
    const Sexp& body = manifest.items[5];
    BodyOptions options;
    // The token is taken from the shipped manifest, since a new one would make the bodies differ
    // even when the folder has not changed.
    options.token = body.items[1].items[1].bytes;
    EXPECT_EQ(MakeBody(examples / "sample", options), body)
        << "examples/sample changed: run examples/make-sample";
    const Sexp& block = manifest.items[3];
    // Six items are the least with a chain: name, time, the object certificate and its signature,
    // then the first chain certificate and its signature.
    ASSERT_GE(block.items.size(), 6u);
    EXPECT_TRUE(CheckSignature(block.items[3], block.items[2]));
    EXPECT_TRUE(CheckSignature(block.items[5], block.items[4]));
    // Item 3 of the certificate is its subject, after name, version and issuer, and the key is
    // that list's second item.
    EXPECT_EQ(block.items[4].items[3].items[1], LoadPublicKey(examples / "keys/signer.pem.pub"));
}

// The tree is listed on as many threads as hash: the warnings come in the
// tree's order, and a bound on the body's size refuses the tree while it is
// listed, however many threads list it.
TEST(ProducerManifest, ListingIsTheSameForAnyThreads) {
    vesk2test::TempDir dir;
    for (int i = 0; i < 30; ++i) {
        // Spreads the 30 folders over three parents: s0, s3 and s6 go under d0, s1 and s4 under
        // d1, and so on. That gives 33 folders and 30 files, and enough branches for threads to
        // finish out of order.
        const std::string folder = "f/d" + std::to_string(i % 3) + "/s" + std::to_string(i);
        vesk2test::WriteFile(dir / (folder + "/a.txt"), "a");
#ifndef _WIN32
        // A link to a missing target gives one warning for each of the 30 folders, so the order of
        // the warnings can be compared.
        std::filesystem::create_symlink(dir / "nothing", dir / (folder + "/dangling"));
#endif
    }
    BodyOptions options;
    options.token = "abcd";
    std::vector<std::string> expected;
    const std::string body = FileEncoding(MakeBody(dir / "f", options, &expected));
#ifndef _WIN32
    ASSERT_EQ(expected.size(), 30u);
#endif
    for (unsigned threads : {2u, 8u, 64u}) {
        options.threads = threads;
        std::vector<std::string> warnings;
        EXPECT_EQ(FileEncoding(MakeBody(dir / "f", options, &warnings)), body) << threads;
        EXPECT_EQ(warnings, expected) << threads;
    }
    // 30 files and 33 folders take well over 2000 bytes.
    options.sizeBound = 2000;
    // The callback ends the listing by throwing. The two counts travel in the message, so the test
    // can see how far the listing had got.
    options.overBound = [](std::uint64_t entries, std::uint64_t bytes) {
        throw Error("bound: " + std::to_string(entries) + " " + std::to_string(bytes));
    };
    for (unsigned threads : {1u, 8u}) {
        options.threads = threads;
        try {
            MakeBody(dir / "f", options);
            ADD_FAILURE() << "a body over its bound was made on " << threads << " threads";
        } catch (const Error& e) {
            unsigned long long entries = 0, bytes = 0;
            // The text must begin with bound:, so the callback's own error has to reach the caller
            // unchanged, even when another thread raised it.
            ASSERT_EQ(std::sscanf(e.what(), "bound: %llu %llu", &entries, &bytes), 2) << e.what();
            EXPECT_GT(bytes, 2000u);
            // The tree has 63 entries in all, 30 files and 33 folders, so a higher count would
            // mean that some were counted twice.
            EXPECT_LE(entries, 63u);
        }
    }
}

// However many threads hash, and whether the entries are held compactly,
// the body is the same bytes; a file that cannot be read is reported as
// the first such file in listing order.
TEST(ProducerManifest, BodyIsTheSameForAnyThreadsAndForm) {
    vesk2test::TempDir dir;
    MakeFolder(dir / "f");
    for (int i = 0; i < 40; ++i) {
        // File i has i times 97 bytes, from 0 for the first to 3783 for the last, so the hashing
        // jobs take unequal time and may finish out of order. Letter and length vary together, so
        // no two files share a digest.
        vesk2test::WriteFile(dir / ("f/alpha/many/" + std::to_string(i) + ".txt"),
                             std::string(std::size_t(i) * 97, char('a' + i % 26)));
    }
    BodyOptions options;
    options.token = "abcd";
    options.topFiles = true;
    const std::string expected = FileEncoding(MakeBody(dir / "f", options));
    // Guards the comparisons below: equal bodies would prove little if the digests were not in
    // them.
    EXPECT_NE(expected.find(Sha(dir / "f/alpha/many/39.txt")), std::string::npos);
    for (unsigned threads : {0u, 2u, 8u, 64u}) {
        for (bool compact : {false, true}) {
            options.threads = threads;
            options.compact = compact;
            Sexp body = MakeBody(dir / "f", options);
            // Encoded bytes are compared because a compact body holds its entries in another form,
            // and only the output must be the same.
            EXPECT_EQ(FileEncoding(body), expected) << threads << " threads, compact " << compact;
            EXPECT_EQ(Canonical(body), expected) << threads << " threads, compact " << compact;
        }
    }
#ifndef _WIN32
    if (geteuid() != 0) {  // root reads files whatever their mode
        // Both names start with 3, and 3.txt is listed before 30.txt because a dot sorts before
        // the digit 0. Threads may meet 30.txt first, yet the error must name 3.txt; the search
        // text many/3.txt does not match many/30.txt. The options still hold compact from the loop
        // above, so this runs on the compact form.
        std::filesystem::permissions(dir / "f/alpha/many/3.txt", std::filesystem::perms::none);
        std::filesystem::permissions(dir / "f/alpha/many/30.txt", std::filesystem::perms::none);
        for (unsigned threads : {1u, 8u}) {
            options.threads = threads;
            try {
                MakeBody(dir / "f", options);
                ADD_FAILURE() << "an unreadable file was hashed";
            } catch (const Error& e) {
                EXPECT_NE(std::string(e.what()).find("many/3.txt"), std::string::npos) << e.what();
            }
        }
    }
#endif
}
