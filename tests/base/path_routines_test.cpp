// SPDX-License-Identifier: Apache-2.0
// Bounded path routines: joins, copies, file-name parts and extensions.
#include "base/path_routines.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/memory.h"
#include "platform/text.h"
#include "support/native_path.h"

namespace {

using namespace vesk2;
using namespace vesk2::base;
using vesk2test::NativePath;

// Tests the bounded path routines: joining, copying, appending, and finding the file name and the
// extension. Tables of inputs and expected results drive the join and lookup tests, while the copy
// and append tests reuse one buffer from step to step, so the order of their lines matters. Show
// turns a result into printable text with a marker for null, which lets null and non-null results
// be compared by content. Expectations that depend on whether a backslash separates are chosen by
// kWindows.
std::string Show(const char16_t* text) {
    return text ? vesk2::platform::ToUtf8(text) : "<null>";
}

TEST(PathJoin, JoinsNonNullPartsWithOneSeparator) {
    const struct {
        const char16_t *a, *b, *c, *d;
        std::u16string joined;  // written with '/', the system's separator
    } cases[] = {
        {u"home", u"cert", nullptr, nullptr, u"home/cert"},
        {u"home", nullptr, u"cert", u"x.cert", u"home/cert/x.cert"},
        {nullptr, u"cert", nullptr, nullptr, u"cert"},
        {u"home", u"", nullptr, nullptr, u"home/"},  // an empty part keeps its separator
        {u"", u"x", nullptr, nullptr, u"/x"},
        {u"a\\b", u"c", nullptr, nullptr, u"a\\b/c"},
        {nullptr, nullptr, nullptr, nullptr, u""},
    };
    for (const auto& c : cases) {
        // A null buffer makes PathJoin allocate the result, which the caller releases with
        // MemFree.
        char16_t* made = PathJoin(nullptr, 0, c.a, c.b, c.c, c.d);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(std::u16string(made), NativePath(c.joined));
        vesk2::platform::MemFree(made);
        // Exactly the joined text and its terminator fit; one unit less does not.
        std::u16string buffer(c.joined.size() + 1, u'#');
        // For "home/cert", 9 units long, this buffer has 10 and just fits; the shorter one below
        // has 9 and must be refused.
        EXPECT_EQ(PathJoin(buffer.data(), buffer.size(), c.a, c.b, c.c, c.d), buffer.data());
        EXPECT_EQ(std::u16string(buffer.c_str()), NativePath(c.joined));
        // An empty join would leave the shorter buffer with no units at all, so that check is left
        // out.
        if (c.joined.empty()) continue;
        std::u16string shorter(c.joined.size(), u'#');
        EXPECT_EQ(PathJoin(shorter.data(), shorter.size(), c.a, c.b, c.c, c.d), nullptr);
        EXPECT_EQ(shorter, std::u16string(c.joined.size(), u'#'));  // nothing written
    }
    // Makes the next allocation fail, so the allocating form has to return null. The fault stays
    // armed until MemFailNever, which must run before other tests allocate.
    vesk2::platform::MemFailAfter(0);
    EXPECT_EQ(PathJoin(nullptr, 0, u"a", u"b"), nullptr);
    vesk2::platform::MemFailNever();
}

TEST(CopyWide, CopiesOrEmptiesWith22) {
    char16_t target[4] = u"xyz";
    // Three units and the terminator fill the four exactly.
    EXPECT_EQ(CopyWide(target, 4, u"abc"), 0u);
    EXPECT_EQ(std::u16string(target), u"abc");
    EXPECT_EQ(CopyWide(target, 4, u"abcd"), 22u);  // the terminator does not fit
    EXPECT_EQ(target[0], u'\0');
    // Refills the target so that the next check sees the null source empty it, not the leftover of
    // the previous failure.
    CopyWide(target, 4, u"ab");
    EXPECT_EQ(CopyWide(target, 4, nullptr), 22u);
    EXPECT_EQ(target[0], u'\0');
    EXPECT_EQ(CopyWide(nullptr, 4, u"a"), 22u);
    // With a capacity of 0 not even the terminator may be written, so this unit must survive.
    target[0] = u'q';
    EXPECT_EQ(CopyWide(target, 0, u"a"), 22u);
    EXPECT_EQ(target[0], u'q');
}

TEST(AppendWide, BoundIs260UnitsWhateverTheCapacity) {
    char16_t target[kMaxPath] = u"ab";
    EXPECT_EQ(AppendWide(target, 3, u"cd"), 0u);  // the capacity is not the bound
    EXPECT_EQ(std::u16string(target), u"abcd");
    // 260 - 1 - 4 gives 255 units, which with the 4 already there make 259 and leave one for the
    // terminator.
    std::u16string fill(kMaxPath - 1 - 4, u'x');
    EXPECT_EQ(AppendWide(target, 0, fill.c_str()), 0u);  // exactly 259 units
    EXPECT_EQ(std::char_traits<char16_t>::length(target), kMaxPath - 1);
    // The target is full, so one more unit fails, and the failure discards the text already there.
    EXPECT_EQ(AppendWide(target, 0, u"y"), 22u);
    EXPECT_EQ(target[0], u'\0');
    EXPECT_EQ(AppendWide(target, 0, nullptr), 22u);
    // With no terminator in its 260 units, the target has no end to append at; the call must fail
    // and empty it instead of reading on.
    char16_t unterminated[kMaxPath];
    std::fill(std::begin(unterminated), std::end(unterminated), u'z');
    EXPECT_EQ(AppendWide(unterminated, kMaxPath, u"a"), 22u);
    EXPECT_EQ(unterminated[0], u'\0');
}

#if defined(_WIN32)
constexpr bool kWindows = true;  // '\\' separates as '/' does
#else
constexpr bool kWindows = false;  // '\\' belongs to a name
#endif

// A path that ends in a separator gives null, not a pointer to empty text.
TEST(FileNamePart, TextAfterTheLastSeparator) {
    const struct {
        const char16_t* path;
        const char16_t* part;
    } cases[] = {
        {u"D:/x/my.cert", u"my.cert"},
        {u"D:\\x\\my.cert", kWindows ? u"my.cert" : u"D:\\x\\my.cert"},
        {u"a/b\\c", kWindows ? u"c" : u"b\\c"},
        {u"plain", u"plain"},
        {u"dir/", nullptr},
        {u"dir\\", kWindows ? nullptr : u"dir\\"},
        {u"", nullptr},
        {nullptr, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Show(FileNamePart(c.path)), Show(c.part)) << Show(c.path);
    }
}

// A dot that starts the last component is part of the name, so ".crl" has no extension. In
// "dir\.crl" the result turns on the system: where the backslash belongs to the name, the dot is
// no longer first and ".crl" is found.
TEST(FindExtension, LastDotOfTheLastComponent) {
    const struct {
        const char16_t* path;
        const char16_t* extension;
    } cases[] = {
        {u"a.cert", u".cert"},
        {u"a.b.crl", u".crl"},
        {u"dir.x/a", nullptr},
        {u"dir\\a", nullptr},
        {u".crl", nullptr},
        {u"dir/.crl", nullptr},
        {u"dir\\.crl", kWindows ? nullptr : u".crl"},
        {u"a.", u"."},
        {u"a", nullptr},
        {u".", nullptr},
        {u"", nullptr},
        {nullptr, nullptr},
        {u"x/a.txt", u".txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Show(FindExtension(c.path)), Show(c.extension)) << Show(c.path);
    }
}

}  // namespace
