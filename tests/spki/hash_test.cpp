// SPDX-License-Identifier: Apache-2.0
// Hash values: the strict reader, computing a value with Begin and Finish,
// and the digest of a whole file.
#include "spki/hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "crypto/tessl.h"
#include "platform/text.h"
#include "spki/file_digest.h"
#include "spki_test_util.h"
#include "support/temp_dir.h"

namespace {

using vesk2::sexp::Ref;
using vesk2::spki::Hash;
using namespace spkitest;

TEST(HashParse, AlgorithmsAndValueLengths) {
    struct Case {
        std::string text;
        std::uint32_t code;
        std::int32_t id;
    };
    const Case cases[] = {
        {HashText("sha1", Bytes(20)), 0, 0},
        {HashText("sha256", Bytes(32)), 0, 2},
        {HashText("rmd160", Bytes(20)), 0, 3},
        {HashText("sha1", Bytes(32)), VESK2_ERR_INVALID_HASH, -1},
        {HashText("sha256", Bytes(20)), VESK2_ERR_INVALID_HASH, -1},
        {HashText("rmd160", Bytes(19)), VESK2_ERR_INVALID_HASH, -1},
        {HashText("md5", Bytes(16)), VESK2_ERR_HASH_ID, -1},
        {HashText("SHA1", Bytes(20)), VESK2_ERR_HASH_ID, -1},
        {HashText("sha", Bytes(20)), VESK2_ERR_HASH_ID, -1},
        {HashText("sha2560", Bytes(32)), VESK2_ERR_HASH_ID, -1},
        // Hints on the read atoms are allowed, on the fixed atom not.
        {L({A("hash"), A("sha1", "utf-8"), A(Bytes(20), "bin")}), 0, 0},
        {L({A("hash", "utf-8"), A("sha1"), A(Bytes(20))}), VESK2_ERR_INVALID_DATA, -1},
        {"(4:hash 4:sha1" + A(Bytes(20)) + ")", VESK2_ERR_INVALID_DATA, -1},
        {"(4:hash4:sha1" + A(Bytes(20)), VESK2_ERR_FILE_OPEN, -1},
        {"(4:hash4:sha1" + A(Bytes(20)) + "]", VESK2_ERR_INVALID_DATA, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Ref<Hash> hash;
        EXPECT_EQ(ParseAs(c.text, &hash).Code(), c.code);
        if (c.code != 0) continue;
        EXPECT_EQ(hash->AlgorithmId(), c.id);
        ASSERT_NE(hash->Value(), nullptr);
        EXPECT_EQ(hash->Value()->Length(), hash->DigestLength());
        EXPECT_TRUE(hash->IsHash());
        EXPECT_FALSE(hash->IsThreshold());
        EXPECT_EQ(FileEncoding(*hash), c.text);
    }
}

// The values of "abc" under the three algorithms.
const struct {
    // Unsigned because Begin takes it so; AlgorithmId returns a signed number, which is why the
    // comparison below casts.
    std::uint32_t id;
    const char* name;
    const char* hex;
} kAbc[] = {
    {0, "sha1", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {2, "sha256", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {3, "rmd160", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
};

// Takes two digits for each byte, so "a999" becomes the bytes 0xa9 and 0x99. The bound i + 1 <
// size drops an odd last digit instead of reading a short pair, and an empty string gives an empty
// result.
std::string FromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

TEST(HashCompute, BeginFinishEqualsTheReadValue) {
    for (const auto& known : kAbc) {
        SCOPED_TRACE(known.name);
        Ref<Hash> computed(new Hash(nullptr));
        ASSERT_EQ(computed->Begin(known.id), vesk2::platform::kOk);
        ASSERT_NE(computed->Handle(), nullptr);
        ASSERT_EQ(tessl_HashUpdate(computed->Handle(), "abc", 3, 0), 0u);
        ASSERT_EQ(computed->Finish(), vesk2::platform::kOk);
        EXPECT_EQ(computed->Handle(), nullptr);
        EXPECT_EQ(computed->AlgorithmId(), static_cast<std::int32_t>(known.id));

        Ref<Hash> read;
        ASSERT_EQ(ParseAs(HashText(known.name, FromHex(known.hex)), &read), vesk2::platform::kOk);
        EXPECT_TRUE(computed->Equals(read.Get()));
        EXPECT_EQ(Canonical(*computed), Canonical(*read));
    }
    Ref<Hash> unknown(new Hash(nullptr));
    EXPECT_EQ(unknown->Begin(1), VESK2_ERR_HASH_ID);
    EXPECT_EQ(unknown->Finish(), VESK2_ERR_INVALID_PARAM);
}

TEST(HashPrincipal, CannotVerify) {
    Ref<Hash> hash;
    ASSERT_EQ(ParseAs(HashText("sha1", Bytes(20)), &hash), vesk2::platform::kOk);
    EXPECT_EQ(hash->Verify(nullptr, nullptr, nullptr, nullptr), VESK2_ERR_NOT_IMPLEMENTED);
    const std::uint8_t block[54] = {};
    EXPECT_EQ(hash->VerifyRaw(nullptr, block, nullptr, block, 1), VESK2_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(hash->Reserved(), 0u);
}

TEST(FileDigest, RoomAndContent) {
    vesk2test::TempDir dir;
    // More than two pieces, the last one partial.
    std::string content = Bytes(2 * vesk2::spki::kFileDigestChunk + 1000, 'x');
    vesk2test::WriteFile(dir / "data", content);
    std::u16string path = vesk2::platform::ToUtf16((dir / "data").string());

    Ref<Hash> whole(new Hash(nullptr));
    ASSERT_EQ(whole->Begin(2), vesk2::platform::kOk);
    ASSERT_EQ(tessl_HashUpdate(whole->Handle(), content.data(),
                               static_cast<std::uint32_t>(content.size()), 0),
              0u);
    ASSERT_EQ(whole->Finish(), vesk2::platform::kOk);
    std::string expected(reinterpret_cast<const char*>(whole->Value()->Data()), 32);

    for (std::uint32_t room : {0u, 32u, 64u}) {
        SCOPED_TRACE(room);
        std::uint8_t out[64] = {};
        std::uint32_t length = room;
        const std::uint64_t crypto = 7;
        ASSERT_EQ(
            vesk2::spki::FileDigest(path.c_str(), out, &length, room == 32 ? &crypto : nullptr),
            vesk2::platform::kOk);
        EXPECT_EQ(length, 32u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 32), expected);
    }
    // The same digest of the bytes already in memory.
    std::uint8_t loaded[32] = {};
    ASSERT_EQ(vesk2::spki::LoadedFileDigest(reinterpret_cast<const std::uint8_t*>(content.data()),
                                            content.size(), loaded, nullptr),
              vesk2::platform::kOk);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(loaded), 32), expected);

    std::uint8_t out[32];
    std::uint32_t length = 20;
    EXPECT_EQ(vesk2::spki::FileDigest(path.c_str(), out, &length, nullptr),
              VESK2_ERR_BUFFER_OVERFLOW);
    EXPECT_EQ(length, 20u);
    length = 0;
    std::u16string missing = vesk2::platform::ToUtf16((dir / "missing").string());
    EXPECT_EQ(vesk2::spki::FileDigest(missing.c_str(), out, &length, nullptr), VESK2_ERR_FILE_OPEN);
    EXPECT_EQ(vesk2::spki::FileDigest(nullptr, out, &length, nullptr), VESK2_ERR_INVALID_PARAM);

    vesk2test::WriteFile(dir / "empty", "");
    std::u16string empty = vesk2::platform::ToUtf16((dir / "empty").string());
    length = 0;
    ASSERT_EQ(vesk2::spki::FileDigest(empty.c_str(), out, &length, nullptr), vesk2::platform::kOk);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 32),
              FromHex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

TEST(FileDigest, DeclaredSizeIsReadExactly) {
    vesk2test::TempDir dir;
    // Two whole pieces: the declared end falls on a piece's end.
    const std::string content = Bytes(2 * vesk2::spki::kFileDigestChunk, 'y');
    vesk2test::WriteFile(dir / "data", content);
    const std::u16string path = vesk2::platform::ToUtf16((dir / "data").string());
    std::uint8_t expected[32];
    std::uint32_t length = 0;
    ASSERT_EQ(vesk2::spki::FileDigest(path.c_str(), expected, &length, nullptr),
              vesk2::platform::kOk);
    struct Case {
        std::string path;
        std::uint64_t size;
        std::uint32_t code;
    } cases[] = {
        {(dir / "data").string(), content.size(), 0},
        {(dir / "data").string(), content.size() - 1, VESK2_ERR_HASH_MISMATCH},
        {(dir / "data").string(), content.size() + 1, VESK2_ERR_HASH_MISMATCH},
        {(dir / "data").string(), 0, VESK2_ERR_HASH_MISMATCH},
        {(dir / "missing").string(), 0, VESK2_ERR_FILE_OPEN},
        // A folder has no size a file entry could declare.
        {dir.path().string(), 0, VESK2_ERR_HASH_MISMATCH},
#if !defined(_WIN32)
        // A system file that stats as empty yet reads as text: its declared
        // size 0 is confirmed by reading, not by its status alone.
        {"/proc/self/status", 0, VESK2_ERR_HASH_MISMATCH},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.size));
        const std::u16string wide = vesk2::platform::ToUtf16(c.path);
        std::uint8_t out[32] = {};
        length = 0;
        EXPECT_EQ(vesk2::spki::SizedFileDigest(wide.c_str(), c.size, out, &length, nullptr).Code(),
                  c.code);
        if (c.code == 0) {
            EXPECT_EQ(length, 32u);
            EXPECT_EQ(std::memcmp(out, expected, 32), 0);
        } else if (c.code == VESK2_ERR_HASH_MISMATCH) {
            EXPECT_EQ(length, 0u);
        }
    }
}

}  // namespace
