#include "platform/text.h"

#include <gtest/gtest.h>

namespace {

using vesk2::ToUtf16;
using vesk2::ToUtf8;

TEST(TextConversion, RoundTripsEveryPlane) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
    std::u16string wide = ToUtf16(text);
    EXPECT_EQ(wide, u"a\u00e9\u20ac\U0001F600z");
    EXPECT_EQ(ToUtf8(wide), text);
}

TEST(TextConversion, MalformedInputBecomesReplacement) {
    struct Case {
        std::string in;
        std::u16string out;
    } cases[] = {
        {"\x80", u"\uFFFD"},                 // lone continuation byte
        {"\xC0\xAF", u"\uFFFD\uFFFD"},       // overlong slash
        {"\xE2\x82", u"\uFFFD"},             // truncated sequence
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {"\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(ToUtf16(c.in), c.out) << c.in;
    EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xDC00)) + u"x"), "\xEF\xBF\xBDx");
}

TEST(TextConversion, MeasuresWithoutWriting) {
    EXPECT_EQ(vesk2::Utf8ToUtf16("\xF0\x9F\x98\x80", 4, nullptr, 0), 2u);
    EXPECT_EQ(vesk2::Utf16ToUtf8(u"\u20ac", 1, nullptr, 0), 3u);
}

}  // namespace
