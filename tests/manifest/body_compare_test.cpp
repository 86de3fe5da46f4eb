// SPDX-License-Identifier: Apache-2.0
// Comparing two bodies: outcomes with relative paths, ignored names, and
// outcomes that accumulate over comparisons.
#include <gtest/gtest.h>

#include "body_helpers.h"
#include "interface/outcome_lists.h"

using namespace bodytest;

namespace {

// The parser takes file digests of 32 bytes. A body with the five-byte digest "short" is refused
// with 13 in BadBodiesAndNullArguments.
const std::string kOne(32, '1'), kTwo(32, '2');

vesk2::platform::Result Compare(Vesk2ManifestContext& context, const std::string& first,
                                const std::string& second) {
    Buffer a(first), b(second);
    return vesk2::api::CompareFolders(&context, a.get(), b.get(), false);
}

// Seven entries in all: top, sub/, sub/x, sub/y, gone/, gone/inner/ and gone/inner/z.
// ComparisonsAddToTheLists relies on that count.
const std::string kBase =
    Body(FileEntry("top", kOne) + DirEntry("sub", FileEntry("x", kOne) + FileEntry("y", kTwo)) +
         DirEntry("gone", DirEntry("inner", FileEntry("z", kOne))));

TEST(BodyCompare, OutcomesTable) {
    struct Case {
        const char* what;
        std::string second;
        std::uint32_t code;
        Outcomes outcomes;
    } cases[] = {
        {"itself",
         kBase,
         0,
         {{"top", "sub/", "sub/x", "sub/y", "gone/", "gone/inner/", "gone/inner/z"}, {}, {}, {}}},
        {"names differ in case only",
         Body(FileEntry("TOP", kOne) +
              DirEntry("Sub", FileEntry("X", kOne) + FileEntry("y", kTwo)) +
              DirEntry("gone", DirEntry("INNER", FileEntry("z", kOne)))),
         0,
         {{"top", "sub/", "sub/x", "sub/y", "gone/", "gone/inner/", "gone/inner/z"}, {}, {}, {}}},
        {"one digest differs, a file only in the second, a folder only in the first",
         Body(FileEntry("top", kTwo) + FileEntry("new", kOne) +
              DirEntry("sub", FileEntry("x", kOne) + FileEntry("y", kTwo))),
         22,
         {{"sub/", "sub/x", "sub/y"}, {"top"}, {"gone/", "gone/inner/", "gone/inner/z"}, {"new"}}},
        {"a folder only in the second",
         Body(FileEntry("top", kOne) +
              DirEntry("sub", FileEntry("x", kOne) + FileEntry("y", kTwo)) +
              DirEntry("gone", DirEntry("inner", FileEntry("z", kOne))) +
              DirEntry("added", FileEntry("w", kOne))),
         74,
         {{"top", "sub/", "sub/x", "sub/y", "gone/", "gone/inner/", "gone/inner/z"},
          {},
          {},
          {"added/", "added/w"}}},
        {"a file missing two levels down makes its folders invalid",
         Body(FileEntry("top", kOne) +
              DirEntry("sub", FileEntry("x", kOne) + FileEntry("y", kTwo)) +
              DirEntry("gone", DirEntry("inner", ""))),
         22,
         {{"top", "sub/", "sub/x", "sub/y"}, {"gone/", "gone/inner/"}, {"gone/inner/z"}, {}}},
    };
    for (const Case& c : cases) {
        Vesk2ManifestContext context;
        EXPECT_EQ(Compare(context, kBase, c.second).Code(), c.code) << c.what;
        EXPECT_EQ(Read(context, ""), c.outcomes) << c.what;
    }
}

TEST(BodyCompare, IgnoredNamesApplyWhereTheyPoint) {
    Vesk2ManifestContext context;
    AddIgnoredEntry(&context, u"TOP");
    AddIgnoredEntry(&context, u"sub\\y");
    AddIgnoredEntryA(&context, "gone");
    std::string second = Body(FileEntry("top", kTwo) + FileEntry("y", kOne) +
                              DirEntry("sub", FileEntry("x", kOne) + FileEntry("y", kOne)));
    // "y" at the top is not the ignored sub/y: it is extra.
    EXPECT_EQ(Compare(context, kBase, second), VESK2_ERR_EXTRA_FILES);
    EXPECT_EQ(Read(context, ""), (Outcomes{{"sub/", "sub/x"}, {}, {}, {"y"}}));
}

TEST(BodyCompare, ComparisonsAddToTheLists) {
    Vesk2ManifestContext context;
    EXPECT_EQ(Compare(context, kBase, kBase), vesk2::platform::kOk);
    EXPECT_EQ(Compare(context, Body(FileEntry("a", kOne)), Body(FileEntry("a", kTwo))),
              VESK2_ERR_HASH_MISMATCH);
    std::vector<std::string> valid = ListNames(context.valid, "");
    EXPECT_EQ(valid.size(), 7u);
    EXPECT_EQ(ListNames(context.invalid, ""), (std::vector<std::string>{"a"}));
}

TEST(BodyCompare, BadBodiesAndNullArguments) {
    Vesk2ManifestContext context;
    EXPECT_EQ(Compare(context, kBase, Body("", "abc")), VESK2_ERR_RANDOM_TOKEN);
    EXPECT_EQ(Compare(context, Body(FileEntry("a", "short")), kBase), VESK2_ERR_UNKNOWN_HASH_ID);
    EXPECT_EQ(Read(context, ""), Outcomes{});
    Buffer a(kBase);
    EXPECT_EQ(vesk2::api::CompareFolders(&context, a.get(), nullptr, false), VESK2_ERR_PARAM_NULL);
    EXPECT_EQ(vesk2::api::VerifyFolder(&context, nullptr, u"x"), VESK2_ERR_PARAM_NULL);
    EXPECT_EQ(vesk2::api::VerifyFolder(&context, a.get(), nullptr), VESK2_ERR_PARAM_NULL);
}

// Many names that differ in letter case only, in both bodies: each pairs
// with its exact spelling; what is left over is missing or extra.
TEST(BodyCompare, CaseVariantsPairByExactName) {
    constexpr std::size_t kVariants = 5000;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < kVariants; ++i) {
        std::string name;
        for (std::size_t bit = 0; bit < 13; ++bit) name += (i >> bit & 1) ? 'A' : 'a';
        names.push_back(name);
    }
    std::string first, second;
    for (std::size_t i = 0; i < kVariants; ++i) {
        first += FileEntry(names[i], kOne);
        if (i == 0)
            second += FileEntry(names[i], kTwo);
        else if (i + 1 < kVariants)
            second += FileEntry(names[i], kOne);
    }
    second += FileEntry("b", kOne);
    Vesk2ManifestContext context;
    EXPECT_EQ(Compare(context, Body(first), Body(second)), VESK2_ERR_HASH_MISMATCH);
    EXPECT_EQ(ListNames(context.valid, "").size(), kVariants - 2);
    EXPECT_EQ(ListNames(context.invalid, ""), (std::vector<std::string>{names[0]}));
    EXPECT_EQ(ListNames(context.missing, ""), (std::vector<std::string>{names.back()}));
    EXPECT_EQ(ListNames(context.extra, ""), (std::vector<std::string>{"b"}));
}

TEST(BodyCompare, ANameListedTwiceIsRefused) {
    Vesk2ManifestContext context;
    const std::string twice = Body(FileEntry("a", kOne) + FileEntry("a", kOne));
    const std::string once = Body(FileEntry("a", kOne));
    EXPECT_EQ(Compare(context, twice, once), VESK2_ERR_PARSE_FILE);
    EXPECT_EQ(Compare(context, once, Body(DirEntry("a", "") + FileEntry("a", kOne))),
              VESK2_ERR_PARSE_FILE);
}

}  // namespace
