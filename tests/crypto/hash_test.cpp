// SPDX-License-Identifier: Apache-2.0
// Known digests of the three hashes and the hash information record, through
// the library's binding of the module.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "crypto/tessl.h"

namespace {

std::string Hex(const std::uint8_t* bytes, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::uint32_t DigestLength(std::uint32_t algorithm) {
    std::uint32_t info[8] = {32};
    EXPECT_EQ(tessl_HashInfo(algorithm, info), 0u);
    return info[6];
}

// Hashes the message fed in pieces of the given size.
std::string Digest(std::uint32_t algorithm, const std::string& message, std::size_t piece) {
    void* hash = nullptr;
    EXPECT_EQ(tessl_HashAlloc(&hash, algorithm, 0), 0u);
    for (std::size_t at = 0; at < message.size(); at += piece) {
        std::size_t n = std::min(piece, message.size() - at);
        EXPECT_EQ(tessl_HashUpdate(hash, message.data() + at, static_cast<std::uint32_t>(n), 0),
                  0u);
    }
    std::uint8_t out[TESSL_MAX_DIGEST] = {};
    EXPECT_EQ(tessl_HashFinal(hash, out, 0), 0u);
    EXPECT_EQ(tessl_HashFree(hash, 0), 0u);
    return Hex(out, DigestLength(algorithm));
}

struct DigestCase {
    std::uint32_t algorithm;
    std::string message;
    const char* hex;
};

TEST(CryptoHash, KnownDigests) {
    const std::string million(1000000, 'a');
    const std::string abc56 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const DigestCase cases[] = {
        {TESSL_HASH_SHA1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {TESSL_HASH_SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {TESSL_HASH_SHA1, abc56, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {TESSL_HASH_SHA1, million, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {TESSL_HASH_SHA256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {TESSL_HASH_SHA256, "abc",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {TESSL_HASH_SHA256, abc56,
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {TESSL_HASH_SHA256, million,
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {TESSL_HASH_RIPEMD160, "", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
        {TESSL_HASH_RIPEMD160, "abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
        {TESSL_HASH_RIPEMD160, "message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
        {TESSL_HASH_RIPEMD160, million, "52783243c1697bdbe16d37f97f68f08325dc1528"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.algorithm) + " " + c.message.substr(0, 20));
        EXPECT_EQ(Digest(c.algorithm, c.message, 1 << 20), c.hex);
        EXPECT_EQ(Digest(c.algorithm, c.message, 7), c.hex);  // pieces cross block bounds
    }
}

TEST(CryptoHash, InfoGivesDigestLengths) {
    EXPECT_EQ(DigestLength(TESSL_HASH_SHA1), 20u);
    EXPECT_EQ(DigestLength(TESSL_HASH_SHA256), 32u);
    EXPECT_EQ(DigestLength(TESSL_HASH_RIPEMD160), 20u);
}

TEST(CryptoHash, FinalRestartsTheHash) {
    void* hash = nullptr;
    ASSERT_EQ(tessl_HashAlloc(&hash, TESSL_HASH_SHA256, 0), 0u);
    std::uint8_t first[32], second[32];
    ASSERT_EQ(tessl_HashUpdate(hash, "abc", 3, 0), 0u);
    ASSERT_EQ(tessl_HashFinal(hash, first, 0), 0u);
    ASSERT_EQ(tessl_HashUpdate(hash, "abc", 3, 0), 0u);
    ASSERT_EQ(tessl_HashFinal(hash, second, 0), 0u);
    EXPECT_EQ(std::memcmp(first, second, 32), 0);
    // A final right after a final is the digest of nothing.
    std::uint8_t empty[32];
    ASSERT_EQ(tessl_HashFinal(hash, empty, 0), 0u);
    EXPECT_EQ(empty[0], 0xe3);
    EXPECT_EQ(empty[31], 0x55);
    EXPECT_EQ(tessl_HashFree(hash, 0), 0u);
}

// Hashes are made and freed one after another, in any order of algorithms,
// and one freed in the middle of its input leaves nothing of it behind.
TEST(CryptoHash, HashAfterAFreedOneStartsFresh) {
    const std::string abc256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    const std::string abc1 = "a9993e364706816aba3e25717850c26c9cd0d89d";
    for (int round = 0; round < 3; ++round) {
        void* left = nullptr;
        ASSERT_EQ(tessl_HashAlloc(&left, TESSL_HASH_SHA256, 0), 0u);
        ASSERT_EQ(tessl_HashUpdate(left, "left over", 9, 0), 0u);
        ASSERT_EQ(tessl_HashFree(left, 0), 0u);
        EXPECT_EQ(Digest(TESSL_HASH_SHA256, "abc", 1), abc256);
        EXPECT_EQ(Digest(TESSL_HASH_SHA1, "abc", 2), abc1);
    }
}

// Threads that make, feed and free hashes side by side, more of them than
// hashes are kept, each get a hash of their own: a kept hash is never handed
// to two threads, and none carries another's input.
TEST(CryptoHash, ThreadsHashSideBySide) {
    const std::string abc256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    const std::string abc1 = "a9993e364706816aba3e25717850c26c9cd0d89d";
    constexpr int kThreads = 24;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 300; ++round) {
                void* left = nullptr;
                if (tessl_HashAlloc(&left, TESSL_HASH_SHA256, 0) != 0) ++wrong[t];
                tessl_HashUpdate(left, "left over", 9, 0);
                if (Digest(TESSL_HASH_SHA256, "abc", 1 + round % 3) != abc256) ++wrong[t];
                tessl_HashFree(left, 0);
                if (Digest(TESSL_HASH_SHA1, "abc", 2) != abc1) ++wrong[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
}

}  // namespace
