// SPDX-License-Identifier: Apache-2.0
// Conversions, copies and hexadecimal digits of the stores' text routines.
#include "base/text_routines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace vesk2;
using namespace vesk2::base;

TEST(TextRoutines, ConversionsAndCopies) {
    // The characters take one, two and four bytes in UTF-8. The last is a surrogate pair in
    // UTF-16, which has to be joined on the way out and split again on the way back.
    NarrowText narrow(WideToUtf8(u"k\u00e9y\U0001F600"));
    ASSERT_TRUE(narrow);
    EXPECT_STREQ(narrow.get(), "k\xC3\xA9y\xF0\x9F\x98\x80");
    WideText wide(Utf8ToWide(narrow.get()));
    ASSERT_TRUE(wide);
    EXPECT_EQ(std::u16string(wide.get()), u"k\u00e9y\U0001F600");
    EXPECT_EQ(WideToUtf8(nullptr), nullptr);
    EXPECT_EQ(Utf8ToWide(nullptr), nullptr);

    NarrowText copy(DuplicateText("abc"));
    EXPECT_STREQ(copy.get(), "abc");
    // An empty text gives an allocated terminator, which callers can tell from the null returned
    // for a null source or for failed memory.
    WideText wideCopy(DuplicateText(u""));
    ASSERT_TRUE(wideCopy);
    EXPECT_EQ(wideCopy[0], u'\0');
    // The cast picks the narrow overload; a bare nullptr would fit both.
    EXPECT_EQ(DuplicateText(static_cast<const char*>(nullptr)), nullptr);

    vesk2::platform::MemFailAfter(0);
    EXPECT_EQ(DuplicateText("abc"), nullptr);
    EXPECT_EQ(Utf8ToWide("abc"), nullptr);
    vesk2::platform::MemFailNever();

    // A converted text is freed; the caller's own text is not.
    const char16_t* own = u"own";
    // Passing the same pointer twice marks the text as the caller's own, so this literal must not
    // be freed.
    ReleaseConverted(const_cast<char16_t*>(own), own);
    ReleaseConverted(DuplicateText(u"made"), own);
}

TEST(TextRoutines, Hexadecimal) {
    const struct {
        std::basic_string<std::uint8_t> bytes;
        const char* hex;
    } cases[] = {
        {{0x0A, 0xFF}, "0aff"},
        {{}, ""},
        {{0x00, 0x10, 0x9B}, "00109b"},
    };
    for (const auto& c : cases) {
        NarrowText hex(HexText(c.bytes.data(), c.bytes.size()));
        // No bytes give an empty text, not null.
        ASSERT_TRUE(hex);
        EXPECT_STREQ(hex.get(), c.hex);
    }
}

TEST(TextRoutines, EqualsWithoutAsciiCase) {
    EXPECT_TRUE(EqualsNoCase(u".CeRt", u".cert"));
    EXPECT_FALSE(EqualsNoCase(u".cert", u".certs"));
    // Case is folded for ASCII letters only, so the two accented letters stay different.
    EXPECT_FALSE(EqualsNoCase(u"\u00c9", u"\u00e9"));
    EXPECT_TRUE(EqualsNoCase(nullptr, nullptr));
    EXPECT_FALSE(EqualsNoCase(u"", nullptr));
}

TEST(TextRoutines, StandardErrorPrint) {
    testing::internal::CaptureStderr();
    PrintStdErr(u"%s: %hs %d\n", u"w\u00e9de", "narrow", 7);
    PrintStdErr(u"Crl was not found in global store.\n");
    // The literal is split because a hexadecimal escape takes in every hex digit that follows, and
    // "de" would become part of \xA9.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "w\xC3\xA9"
              "de: narrow 7\nCrl was not found in global store.\n");
}

}  // namespace
