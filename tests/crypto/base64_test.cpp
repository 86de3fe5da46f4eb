// SPDX-License-Identifier: Apache-2.0
// RFC 4648 Base64 through the library's binding of the module.
#include <gtest/gtest.h>

#include <string>

#include "crypto/tessl.h"

namespace {

// Asks the length query for the text size and sizes the encoder's buffer from that answer, so the
// two entries must agree for input lengths that leave 0, 1 and 2 bytes after whole groups of
// three.
TEST(CryptoBase64, Rfc4648Examples) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\x00\xff\xfe\x3f", 4), "AP/+Pw=="},  // the two last letters of the alphabet
    };
    for (const auto& [input, text] : cases) {
        SCOPED_TRACE(text);
        auto n = static_cast<std::uint32_t>(input.size());
        std::uint32_t length = 99;
        ASSERT_EQ(tessl_GetBase64Length(n, &length, 0, nullptr), 0u);
        EXPECT_EQ(length, text.size());
        // One spare byte follows the text: for "f" the buffer holds 5 characters and must end as
        // "Zg==#".
        std::string out(length + 1, '#');
        std::uint32_t written = static_cast<std::uint32_t>(out.size());
        ASSERT_EQ(tessl_EncodeBase64(input.data(), n, out.data(), &written, 0, nullptr), 0u);
        EXPECT_EQ(written, text.size());
        EXPECT_EQ(out, text + "#");  // no terminator written
    }
}

TEST(CryptoBase64, ShortOutputGivesNeededLength) {
    char out[4];
    // Four input bytes take two groups of four characters, so 8 are needed and 4 offered.
    std::uint32_t length = sizeof out;
    EXPECT_EQ(tessl_EncodeBase64("foob", 4, out, &length, 0, nullptr), TESSL_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 8u);
    // With capacity 0 and no buffer, the same call serves as a size query.
    length = 0;
    EXPECT_EQ(tessl_EncodeBase64("f", 1, nullptr, &length, 0, nullptr), TESSL_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 4u);
    // 2^32 - 1 bytes would need more than 32 bits of text.
    EXPECT_EQ(tessl_GetBase64Length(0xFFFFFFFFu, &length, 0, nullptr), TESSL_ERR_BAD_LENGTH);
}

}  // namespace
