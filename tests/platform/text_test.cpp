// SPDX-License-Identifier: Apache-2.0
#include "platform/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>

#include "platform/memory.h"

namespace {

using vesk2::platform::ToUtf16;
using vesk2::platform::ToUtf8;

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
        {"\x80", u"\uFFFD"},                      // lone continuation byte
        {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong slash
        {"\xE2\x82", u"\uFFFD"},                  // truncated sequence
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {"\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"\xF0\x9F\x98\x80!", u"\U0001F600!"},  // four bytes, two units
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToUtf16(c.in), c.out) << c.in;
        // The one-pass copy gives the same units and its terminator.
        char16_t* copy = vesk2::platform::NewUtf16Copy(c.in.data(), c.in.size());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(std::u16string(copy, c.out.size() + 1), c.out + u'\0') << c.in;
        vesk2::platform::MemFree(copy);
    }
    EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xDC00)) + u"x"), "\xEF\xBF\xBDx");
}

TEST(TextConversion, LongAsciiRunsAroundOtherCharacters) {
    // Runs of ASCII are converted 8 bytes at a time: put a multi-byte
    // character at every offset of a word and past the end of a run.
    const std::string run = "0123456789abcdefghij";
    for (std::size_t at = 0; at <= run.size(); ++at) {
        std::string text = run.substr(0, at) + "\xE2\x82\xAC" + run.substr(at) + "\x80" + run;
        std::u16string wide = ToUtf16(text);
        const std::u16string run16 = u"0123456789abcdefghij";
        std::u16string expected =
            run16.substr(0, at) + u"\u20ac" + run16.substr(at) + u"\uFFFD" + run16;
        EXPECT_EQ(wide, expected) << at;
        EXPECT_EQ(ToUtf8(expected),
                  run.substr(0, at) + "\xE2\x82\xAC" + run.substr(at) + "\xEF\xBF\xBD" + run)
            << at;
    }
}

TEST(TextConversion, WritesNoMoreThanTheRoom) {
    const std::string text = "abcdefghijklmnop\xC3\xA9";
    char16_t out[20];
    for (std::size_t room : {0u, 5u, 16u, 17u}) {
        std::fill(std::begin(out), std::end(out), u'#');
        EXPECT_EQ(vesk2::platform::Utf8ToUtf16(text.data(), text.size(), out, room), 17u);
        EXPECT_EQ(std::u16string(out, room), std::u16string(u"abcdefghijklmnop\u00e9", room));
        EXPECT_EQ(out[room], u'#') << room;
    }
    const std::u16string wide = u"abcdefghijklmnop\u00e9";
    char bytes[24];
    for (std::size_t room : {0u, 9u, 16u, 18u}) {
        std::fill(std::begin(bytes), std::end(bytes), '#');
        EXPECT_EQ(vesk2::platform::Utf16ToUtf8(wide.data(), wide.size(), bytes, room), 18u);
        EXPECT_EQ(std::string(bytes, room), std::string("abcdefghijklmnop\xC3\xA9", room));
        EXPECT_EQ(bytes[room], '#') << room;
    }
}

// Names of the system: every byte string converts to UTF-16 and back to
// itself, undecodable bytes as U+DC00 + byte; different names never meet.
TEST(NativeNames, EveryByteStringRoundTripsToItself) {
    struct Case {
        std::string bytes;
        std::u16string name;
    } cases[] = {
        {"plain.txt", u"plain.txt"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", u"caf\u00e9 \u20ac \U0001F600"},
        {"\xEF\xBF\xBD", u"\uFFFD"},  // a real U+FFFD stays one
        {"\xFF", u"\xDCFF"},
        {"\x80", u"\xDC80"},
        {"\xE9t\xE9", u"\xDCE9t\xDCE9"},                    // Latin-1
        {"\xE2\x82", u"\xDCE2\xDC82"},                      // cut short: byte by byte
        {"\xE2\x82x", u"\xDCE2\xDC82x"},                    //
        {"\xC0\xAF", u"\xDCC0\xDCAF"},                      // overlong
        {"\xED\xB3\xBF", u"\xDCED\xDCB3\xDCBF"},            // an encoded U+DCFF
        {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},  // above U+10FFFF
        {"\xC3\xA9\xA9", u"\u00e9\xDCA9"},                  // one byte too many
        {"abcdefgh\xFF"
         "abcdefgh",
         u"abcdefgh\xDCFF"
         u"abcdefgh"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vesk2::platform::NativeToUtf16(c.bytes), c.name) << c.bytes;
        std::string back = "unchanged";
        EXPECT_TRUE(vesk2::platform::Utf16ToNative(c.name, &back)) << c.bytes;
        EXPECT_EQ(back, c.bytes);
    }
    // All two-byte strings: distinct bytes give distinct names.
    std::set<std::u16string> names;
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const std::string bytes{char(a), char(b)};
            std::u16string name = vesk2::platform::NativeToUtf16(bytes);
            std::string back;
            ASSERT_TRUE(vesk2::platform::Utf16ToNative(name, &back));
            ASSERT_EQ(back, bytes);
            names.insert(name);
        }
    }
    EXPECT_EQ(names.size(), 65536u);
    // The general conversion keeps its U+FFFD.
    EXPECT_EQ(ToUtf16("\xFF"), u"\uFFFD");
    EXPECT_EQ(ToUtf8(u"\xDCFF"), "\xEF\xBF\xBD");
}

// UTF-16 texts that no name of the system converts to have no native form,
// so that two spellings never reach the same file.
TEST(NativeNames, TextsNoNameGivesHaveNoNativeForm) {
    const std::u16string cases[] = {
        u"\xDCC3\xDCA9",  // the bytes of \u00e9, which decode as it
        u"a\xDCE2\xDC82\xDC82",
        std::u16string(1, char16_t(0xD800)),  // other unpaired surrogates
        std::u16string(u"x") + char16_t(0xDC41),
        std::u16string(1, char16_t(0xDBFF)) + u"x",
    };
    for (const auto& name : cases) {
        std::string out = "unchanged";
        EXPECT_FALSE(vesk2::platform::Utf16ToNative(name, &out)) << ToUtf8(name);
        EXPECT_EQ(out, "unchanged");
        EXPECT_EQ(vesk2::platform::Utf16ToNative(name.data(), name.size(), nullptr, 0),
                  vesk2::platform::kNoNativeForm);
    }
}

TEST(TextConversion, MeasuresWithoutWriting) {
    EXPECT_EQ(vesk2::platform::Utf8ToUtf16("\xF0\x9F\x98\x80", 4, nullptr, 0), 2u);
    EXPECT_EQ(vesk2::platform::Utf16ToUtf8(u"\u20ac", 1, nullptr, 0), 3u);
}

}  // namespace
