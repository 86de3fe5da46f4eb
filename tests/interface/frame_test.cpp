// SPDX-License-Identifier: Apache-2.0
// The library frame: message texts, version, conversions, FileItem lists and
// the path test.
#include <gtest/gtest.h>

#include <string>

#include "interface/file_item.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "vesk2.h"

namespace {

// Building a string from a null pointer is undefined, so null gets a visible text and a failed
// comparison stays readable.
std::u16string Wide(const char16_t* text) {
    return text ? std::u16string(text) : u"<null>";
}
// Gives failure messages a printable UTF-8 form; going through Wide lets it take the null path of
// the CheckCustomPath table.
std::string Show(const char16_t* text) {
    return vesk2::platform::ToUtf8(Wide(text));
}

// A failed ASSERT leaves the test at once, so the reset sits in a destructor. Otherwise the
// simulated allocation failure would carry over into later tests.
struct MemFailGuard {
    ~MemFailGuard() { vesk2::platform::MemFailNever(); }
};

// The rows sit on the edges of the table: 76 is the last code with a text and 77 the first
// without. Code 67 has a sentence instead of a symbol. The values -129 and 16386 are engine codes
// as they look after an export, and they have no text of their own.
TEST(ErrorMessage, TableAndUnknownCodes) {
    const struct {
        int32_t code;
        const char16_t* text;
    } cases[] = {
        {0, u"Success"},
        {1, u"Failure"},
        {2, u"VESK2_ERR_INVALID_PARAM"},
        {22, u"VESK2_ERR_HASH_MISMATCH"},
        {41, u"VESK2_ERROR_SUBJECT_FOUND"},
        {66, u"VESK2_ERR_CERT_REVOKED"},
        {67, u"The specified package is not granted the specified authorization"},
        {68, u"VESK2_ERR_KEY_REVOKED"},
        {76, u"VESK2_ERR_WRITE_FILE"},
        {-1, u"VESK_UNKNOWN_ERROR"},
        {77, u"VESK_UNKNOWN_ERROR"},
        {126, u"VESK_UNKNOWN_ERROR"},
        {16386, u"VESK_UNKNOWN_ERROR"},
        {-129, u"VESK_UNKNOWN_ERROR"},
        {INT32_MIN, u"VESK_UNKNOWN_ERROR"},
    };
    for (const auto& c : cases) EXPECT_EQ(Wide(Vesk2ErrorMessage(c.code)), c.text) << c.code;
    // Every code but 0, 1 and 67 is named by its symbol.
    for (int32_t code = 2; code < VESK2_MAX_ERROR; ++code) {
        if (code == 67) continue;
        std::u16string text = Wide(Vesk2ErrorMessage(code));
        // The short prefix fits both VESK2_ERR_ and the VESK2_ERROR_ of code 41. The fallback text
        // starts with VESK_, without the 2, so a gap in the table fails here.
        EXPECT_TRUE(text.starts_with(u"VESK2_ER")) << code;
    }
}

TEST(Version, NumberAndExtraTexts) {
    EXPECT_EQ(Vesk2VersionNumber(), 10100u);
    EXPECT_EQ(Wide(Vesk2VersionExtra()), u"735");
    EXPECT_STREQ(Vesk2VersionExtraA(), "735");
    Vesk2DoNothing();
}

// A length of 0xFFFFFFFF means up to the terminator, whereas 0 means no text at all. The length
// written back counts UTF-8 bytes without the terminator: the row with the accented letter, the
// euro sign and the emoji has 5 UTF-16 units and gives 1 + 2 + 3 + 4 = 10. A lone surrogate
// becomes U+FFFD.
TEST(Conversion, WideToAsciiCases) {
    const struct {
        std::u16string in;
        uint32_t length;
        std::string out;
    } cases[] = {
        {u"", 0xFFFFFFFF, ""},
        {u"", 0, ""},
        {u"abcdef", 3, "abc"},
        {u"abcdef", 0, ""},
        {u"a\u00e9\u20ac\U0001F600", 0xFFFFFFFF, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {std::u16string(u"ab\0cd", 5), 5, "ab"},  // the length stops at the first NUL
        {std::u16string(1, char16_t(0xD800)), 1, "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        // Preset to a value that no row expects, so a length left unwritten is noticed.
        uint32_t length = 0xDEAD;
        char* out = Vesk2WideToAscii(c.in.c_str(), c.length, &length);
        ASSERT_NE(out, nullptr);
        // Reads up to the first NUL; together with the length check this shows that the terminator
        // stands right after the reported text.
        EXPECT_EQ(std::string(out), c.out);
        EXPECT_EQ(length, c.out.size());
        Vesk2Free(out);
    }
    // The length pointer is optional.
    char* noLength = Vesk2WideToAscii(u"xyz", 0xFFFFFFFF, nullptr);
    EXPECT_STREQ(noLength, "xyz");
    Vesk2Free(noLength);
}

// The input is UTF-8 despite the name, and its length counts bytes. The result counts UTF-16
// units: the emoji and z are 5 bytes and give 3 units, a surrogate pair and one letter. Two bytes
// of a three-byte sequence give a single U+FFFD, not one for each byte.
TEST(Conversion, AsciiToWideCases) {
    const struct {
        std::string in;
        uint32_t length;
        std::u16string out;
    } cases[] = {
        {"", 0xFFFFFFFF, u""},
        {"abcdef", 3, u"abc"},
        {"\xF0\x9F\x98\x80z", 0xFFFFFFFF, u"\U0001F600z"},
        {"\xE2\x82\xAC", 2, u"\uFFFD"},  // a sequence cut by the length
        {std::string("ab\0cd", 5), 5, u"ab"},
    };
    for (const auto& c : cases) {
        uint32_t length = 0xDEAD;
        char16_t* out = Vesk2AsciiToWide(c.in.c_str(), c.length, &length);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::u16string(out), c.out);
        EXPECT_EQ(length, c.out.size());
        Vesk2Free(out);
    }
}

TEST(Conversion, NullInputAndAllocationFailureGiveNoTextAndWriteNothing) {
    MemFailGuard guard;
    // Stays 77 throughout, since a failed conversion must leave the caller's length alone.
    uint32_t length = 77;
    EXPECT_EQ(Vesk2WideToAscii(nullptr, 0xFFFFFFFF, &length), nullptr);
    EXPECT_EQ(Vesk2AsciiToWide(nullptr, 4, &length), nullptr);
    EXPECT_EQ(length, 77u);
    // Set once for both calls below, so the simulated failure has to last beyond the first refused
    // allocation.
    vesk2::platform::MemFailAfter(0);
    EXPECT_EQ(Vesk2WideToAscii(u"abc", 0xFFFFFFFF, &length), nullptr);
    EXPECT_EQ(Vesk2AsciiToWide("abc", 0xFFFFFFFF, &length), nullptr);
    EXPECT_EQ(length, 77u);
    Vesk2Free(nullptr);
}

TEST(FileItems, CreateFromEitherFormOrBoth) {
    FileItem* wide = vesk2::api::CreateFileItem(u"d\u00e9j\u00e0/x", nullptr, 1);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(Wide(wide->name), u"d\u00e9j\u00e0/x");
    EXPECT_STREQ(wide->nameUtf8, "d\xC3\xA9j\xC3\xA0/x");
    EXPECT_EQ(wide->size, 48u);
    EXPECT_EQ(wide->isDirectory, 1u);
    EXPECT_EQ(wide->reservedWide, nullptr);
    EXPECT_EQ(wide->reservedNarrow, nullptr);
    EXPECT_EQ(wide->next, nullptr);

    FileItem* narrow = vesk2::api::CreateFileItem(nullptr, "\xE2\x82\xAC", 0);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(Wide(narrow->name), u"\u20ac");
    EXPECT_EQ(narrow->isDirectory, 0u);

    // Both given: stored as given, not converted from each other.
    FileItem* both = vesk2::api::CreateFileItem(u"wide", "narrow", 0);
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(Wide(both->name), u"wide");
    EXPECT_STREQ(both->nameUtf8, "narrow");

    EXPECT_EQ(vesk2::api::CreateFileItem(nullptr, nullptr, 0), nullptr);
    wide->next = narrow;
    narrow->next = both;
    EXPECT_EQ(FreeFileItemList(wide), 3u);
    EXPECT_EQ(FreeFileItemList(nullptr), 0u);
}

TEST(FileItems, AllocationFailureAtEachStepLeaksNothing) {
    MemFailGuard guard;
    for (int64_t n = 0; n < 3; ++n) {
        vesk2::platform::MemFailAfter(n);
        EXPECT_EQ(vesk2::api::CreateFileItem(u"name", nullptr, 0), nullptr) << n;
    }
    vesk2::platform::MemFailAfter(3);
    FileItem* item = vesk2::api::CreateFileItem(u"name", nullptr, 0);
    vesk2::platform::MemFailNever();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(FreeFileItemList(item), 1u);

    auto* name = static_cast<char16_t*>(vesk2::platform::MemAlloc(4 * sizeof(char16_t)));
    std::char_traits<char16_t>::copy(name, u"abc", 4);
    vesk2::platform::MemFailAfter(1);  // the UTF-8 form succeeds, the item fails
    EXPECT_EQ(vesk2::api::CreateFileItemTakingName(name, 0), nullptr);
    vesk2::platform::MemFailNever();
    FileItem* taken = vesk2::api::CreateFileItemTakingName(name, 1);  // still the caller's
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->name, name);
    EXPECT_STREQ(taken->nameUtf8, "abc");
    EXPECT_EQ(FreeFileItemList(taken), 1u);
}

TEST(FileItems, FreeReleasesReservedTextsAndSharedPointersOnce) {
    FileItem* first = vesk2::api::CreateFileItem(u"a", nullptr, 0);
    FileItem* second = vesk2::api::CreateFileItem(u"b", nullptr, 0);
    ASSERT_TRUE(first && second);
    first->reservedWide = static_cast<char16_t*>(vesk2::platform::MemAlloc(8));
    first->reservedNarrow = static_cast<char*>(vesk2::platform::MemAlloc(8));
    // A caller's item whose narrow texts alias the wide ones.
    vesk2::platform::MemFree(second->nameUtf8);
    second->nameUtf8 = reinterpret_cast<char*>(second->name);
    second->reservedWide = static_cast<char16_t*>(vesk2::platform::MemAlloc(8));
    second->reservedNarrow = reinterpret_cast<char*>(second->reservedWide);
    first->next = second;
    EXPECT_EQ(FreeFileItemList(first), 2u);  // the sanitizer build checks the frees
}

TEST(FileItems, ListHolderAppendsPrependsAndFreesWhatItKeeps) {
    vesk2::api::FileItemList list;
    ASSERT_TRUE(list.Append(u"b", nullptr, 0));
    ASSERT_TRUE(list.Append(u"c", nullptr, 0));
    ASSERT_TRUE(list.Prepend(u"a", nullptr, 1));
    std::u16string names;
    for (FileItem* item = list.head(); item; item = item->next) names += item->name;
    EXPECT_EQ(names, u"abc");
    vesk2::api::FileItemList kept;  // freed by its destructor
    ASSERT_TRUE(kept.Append(nullptr, "x", 0));
    FileItem* handed = list.Release();
    EXPECT_EQ(list.head(), nullptr);
    EXPECT_EQ(FreeFileItemList(handed), 3u);
}

#if defined(_WIN32)
constexpr bool kWindows = true;  // '\\' separates as '/' does
#else
constexpr bool kWindows = false;  // '\\' belongs to a name
#endif

TEST(CheckCustomPath, FolderPartOrBareName) {
    const struct {
        const char16_t* path;
        uint32_t result;
    } cases[] = {
        {u"name.cert", 0}, {u"dir/name.cert", 1}, {u"dir\\name.cert", kWindows}, {u"/abs", 1},
        {u"", 0},      // no folder part
        {u"dir/", 1},  // a folder part and no file name: not a store name
        {u"\\", kWindows}, {nullptr, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckCustomPath(c.path), c.result) << Show(c.path);
}

}  // namespace
