// SPDX-License-Identifier: Apache-2.0
// The compile-time check of log formats: which formats it takes for which
// arguments. (A call whose format it refuses does not compile, so the cases
// run the check itself as a function.)
#include "logging/log_format.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace {

using vesk2::log::ArgumentKind;
using vesk2::log::KindOf;

template <class... Args>
constexpr bool Fits(const char16_t* format) {
    constexpr ArgumentKind kinds[] = {KindOf<Args>()..., ArgumentKind{}};
    return vesk2::log::detail::Matches(format, kinds, sizeof...(Args));
}

enum Small : unsigned char { kSmall };

TEST(LogFormat, DirectivesAndTheirArguments) {
    const struct {
        const char* what;
        bool fits;
        bool expected;
    } cases[] = {
        {"the library's form", Fits<const char16_t*, char16_t*>(u"%s: cannot open '%ls'"), true},
        {"narrow text", Fits<const char*, char*>(u"%hs %S"), true},
        {"narrow text for %s", Fits<const char*>(u"%s"), false},
        {"wide text for %hs", Fits<const char16_t*>(u"%hs"), false},
        {"an argument too few", Fits<const char16_t*>(u"%s: %d"), false},
        {"an argument too many", Fits<const char16_t*, int>(u"%s"), false},
        {"no directive, no argument", Fits<>(u"100%% done"), true},
        {"int and unsigned", Fits<int, unsigned, Small>(u"%d %u %x"), true},
        {"64 bits for %d", Fits<std::int64_t>(u"%d"), false},
        {"64 bits for %lld, %I64u, %jd",
         Fits<std::int64_t, std::uint64_t, std::int64_t>(u"%lld %I64u %jd"), true},
        {"int for %lld", Fits<int>(u"%lld"), false},
        {"long for %ld", Fits<long, unsigned long>(u"%ld %lu"), true},
        {"size_t for %zu", Fits<std::size_t>(u"%zu"), true},
        {"star width and precision", Fits<int, int, const char16_t*>(u"%-*.*s"), true},
        {"star without its int", Fits<const char16_t*>(u"%*s"), false},
        {"flags, width, precision", Fits<int, double>(u"%+08d %.3f"), true},
        {"a character", Fits<char16_t, char>(u"%c %C"), true},
        {"a pointer, also to text", Fits<void*, const char16_t*>(u"%p %p"), true},
        {"an integer for %p", Fits<std::uintptr_t>(u"%p"), false},
        {"a number for text", Fits<int>(u"%s"), false},
        {"an unknown conversion", Fits<int>(u"%q"), false},
        {"a directive cut off", Fits<int>(u"%"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.fits, c.expected) << c.what;
}

// What differs between the builds: long is 32-bit on Windows, so a 64-bit
// value for %ld compiles only where long has 64 bits.
TEST(LogFormat, LongFollowsTheBuild) {
    EXPECT_EQ(Fits<std::int64_t>(u"%ld"), sizeof(long) == 8);
    EXPECT_EQ(Fits<int>(u"%ld"), sizeof(long) == 4);
}

}  // namespace
