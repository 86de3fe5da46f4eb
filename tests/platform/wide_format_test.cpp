// SPDX-License-Identifier: Apache-2.0
#include "platform/wide_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/text.h"

namespace {

using vesk2::platform::ToUtf16;
using vesk2::platform::WideFormatted;

// Numeric conversions agree with C's printf.
TEST(WideFormat, NumbersMatchTheCLibrary) {
    const char* formats[] = {"%d",     "%5d",  "%-5d|", "%05d",   "%+d",   "% d",    "%.3d",
                             "%8.3d",  "%.0d", "%u",    "%x",     "%#x",   "%#X",    "%08x",
                             "%#010x", "%o",   "%#o",   "%-+6d|", "%+05d", "%0-5d|", "%i"};
    const int values[] = {0, 7, -7, 42, -12345, INT_MAX, INT_MIN};
    for (const char* f : formats) {
        for (int v : values) {
            char expected[64];
            std::snprintf(expected, sizeof expected, f, v);
            EXPECT_EQ(WideFormatted(ToUtf16(f).c_str(), v), ToUtf16(expected)) << f << " " << v;
        }
    }
#if defined(_WIN32)
    // long has 32 bits on Windows.
    EXPECT_EQ(WideFormatted(u"%lu %ld %lx", 4294967295ul, -5l, 0xabcdef01ul),
              u"4294967295 -5 abcdef01");
#else
    EXPECT_EQ(WideFormatted(u"%lu %ld %lx", 4294967296ul, -5l, 0xabcdef012ul),
              u"4294967296 -5 abcdef012");
#endif
    EXPECT_EQ(WideFormatted(u"%llu %lld %I64x %zu", ULLONG_MAX, LLONG_MIN, 0x1ull << 40, size_t(9)),
              u"18446744073709551615 -9223372036854775808 10000000000 9");
    EXPECT_EQ(WideFormatted(u"%hd %hu %hhx", 70000, 70000, 0x1ff), u"4464 4464 ff");
    // Each length narrows to its own type, signed or not, from the one
    // reading of the argument.
    EXPECT_EQ(WideFormatted(u"%hhd %hhu %hd %hx %I32d %I32u", 0x1ff, -1, 0x18000, -1, -7, -1),
              u"-1 255 -32768 ffff -7 4294967295");
    EXPECT_EQ(WideFormatted(u"%jd %ju %td %tx %zd %Ix", INTMAX_MIN, UINTMAX_MAX, std::ptrdiff_t(-3),
                            std::ptrdiff_t(-1), std::size_t(-2), std::size_t(255)),
              u"-9223372036854775808 18446744073709551615 -3 ffffffffffffffff -2 ff");
    EXPECT_EQ(WideFormatted(u"%*d|%-*d|%.*d", 4, 1, 3, 2, 3, 5), u"   1|2  |005");
    EXPECT_EQ(WideFormatted(u"%.2f %e %g", 3.14159, 1.5, 0.25), u"3.14 1.500000e+00 0.25");
}

TEST(WideFormat, TextFollowsTheWideConventions) {
    // Plain %s and %c take UTF-16 arguments, while the h forms and a bare %S or %C take narrow
    // ones, which are read as UTF-8. Width counts UTF-16 units of the result, not input bytes: the
    // two-byte \xC3\xA9 in "%5hs" gets four spaces. An unknown conversion such as %y and a lone %
    // at the end are copied as they stand.
    struct Case {
        std::u16string got, want;
    } cases[] = {
        {WideFormatted(u"%s: %s", u"KvVesk2::Op", u"msg"), u"KvVesk2::Op: msg"},
        {WideFormatted(u"%ls|%ws", u"a", u"b"), u"a|b"},
        {WideFormatted(u"%hs|%S", "n\xC3\xA9", "x"), u"n\u00e9|x"},
        {WideFormatted(u"%lS|%hS", u"w", "n"), u"w|n"},
        {WideFormatted(u"[%5s][%-5s][%.2s]", u"ab", u"ab", u"abcdef"), u"[   ab][ab   ][ab]"},
        {WideFormatted(u"[%5hs][%-4hs][%.3hs]", "\xC3\xA9", "a", "abcdef"),
         u"[    \u00e9][a   ][abc]"},
        {WideFormatted(u"%s %hs", static_cast<const char16_t*>(nullptr),
                       static_cast<const char*>(nullptr)),
         u"(null) (null)"},
        {WideFormatted(u"%c%lc%hc%C", u'\u20ac', u'x', 'y', 'z'), u"\u20acxyz"},
        {WideFormatted(u"100%% %y %"), u"100% %y %"},
        {WideFormatted(u"%p", reinterpret_cast<void*>(0xabc)), u"0000000000000ABC"},
        {WideFormatted(u"\U0001F600 %s", u"\U0001F600"), u"\U0001F600 \U0001F600"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
    int ignored = 0;
    // %n stores nothing and prints nothing, so the variable keeps its 0.
    EXPECT_EQ(WideFormatted(u"a%nb", &ignored), u"ab");
    EXPECT_EQ(ignored, 0);
}

TEST(WideFormat, BoundedFormTruncatesAndReportsTheWholeLength) {
    char16_t buffer[8];
    // The full text "abcdef-123" has 10 units. The buffer of 8 takes seven of them and the
    // terminator, and the return value still reports 10.
    EXPECT_EQ(vesk2::platform::WideFormatBounded(buffer, 8, u"%s-%d", u"abcdef", 123), 10u);
    EXPECT_EQ(std::u16string(buffer), u"abcdef-");
    EXPECT_EQ(vesk2::platform::WideFormatBounded(buffer, 8, u"%d", 5), 1u);
    EXPECT_EQ(std::u16string(buffer), u"5");
    // With no buffer the call just measures: six UTF-8 bytes become two UTF-16 units.
    EXPECT_EQ(vesk2::platform::WideFormatBounded(nullptr, 0, u"%hs", "\xE2\x82\xAC\xE2\x82\xAC"),
              2u);
    // Long narrow text is converted in pieces without splitting a sequence.
    std::string narrow;
    // 400 two-byte sequences make 800 bytes of input but 400 units of output, enough to cross the
    // edges between pieces.
    for (int i = 0; i < 400; ++i) narrow += "\xC3\xA9";
    std::u16string wide(400, u'\u00e9');
    EXPECT_EQ(WideFormatted(u"%hs", narrow.c_str()), wide);
}

}  // namespace
