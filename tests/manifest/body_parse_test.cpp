// SPDX-License-Identifier: Apache-2.0
// Reading bodies into trees: the accepted form, every refusal, and the
// ignored names each folder takes.
#include <gtest/gtest.h>

#include <deque>

#include "body_helpers.h"
#include "manifest/body_object.h"
#include "platform/text.h"
#include "support/native_path.h"

using namespace bodytest;
using vesk2::manifest::BodyDirectory;

namespace {

// Digests of 32 bytes are the length every accepted body here uses; the refusals table shows 20
// and 33 bytes turned down.
const std::string kDigest(32, 'd');

// A tree points into its body, so the bodies read stay for the whole test.
vesk2::platform::Result Parse(const std::string& body, BodyDirectory& root,
                              const vesk2::manifest::IgnoreArray* ignore = nullptr,
                              bool declaresSizes = false) {
    // A deque leaves its elements in place when it grows at the end, so the pointers earlier trees
    // hold into their buffers stay good. A vector could move the buffers while a tree still points
    // at them. Being static, the buffers are kept until the program ends, longer than any tree of
    // a test.
    static std::deque<Buffer> buffers;
    return root.ParseBody(buffers.emplace_back(body).get(), ignore, declaresSizes);
}

// For cases that need the result code alone: the tree is dropped on return, so nothing can be
// looked up in it afterwards.
vesk2::platform::Result Parse(const std::string& body) {
    BodyDirectory root(nullptr, nullptr);
    return Parse(body, root);
}

// The caller chooses the atom between name and digest, the place where a size stands when the body
// declares sizes. With "007" as that atom the entry reads name, 007, digest.
std::string SizedFile(std::string_view name, std::string_view second) {
    return "(4:file" + Atom(name) + Atom(second) + Atom(kDigest) + ")";
}

// Wraps a single file in the given number of folders, from the inside out: Nested(2) is the file f
// in d in d. The body itself is added once, around the outermost folder.
std::string Nested(int depth) {
    std::string entries = FileEntry("f", kDigest);
    for (int i = 0; i < depth; ++i) entries = DirEntry("d", entries);
    return Body(entries);
}

// Code 0 means the body is accepted. Input that ends where an entry or a close is due gives
// VESK2_ERR_FILE_OPEN, while an atom that promises more bytes than are left, as 9:a does, gives
// VESK2_ERR_PARSE_FILE. The two depth rows enclose the nesting bound: 1000 folders are read and
// 1024 are refused.
TEST(BodyParse, RefusalsTable) {
    struct Case {
        const char* what;
        std::string body;
        std::uint32_t code;
    } cases[] = {
        {"empty body", Body(""), 0},
        {"token of four zero bytes", Body("", std::string(4, '\0')), 0},
        {"files and folders",
         Body(FileEntry("a", kDigest) + DirEntry("s", FileEntry("b", kDigest))), 0},
        {"display hints on names", Body("(4:file[utf-8]1:a1:0" + Atom(kDigest) + ")"), 0},
        {"other opening", "(4:body(5:token4:tokn))", VESK2_ERR_INVALID_DATA},
        {"cut in the opening", "(4:body(12:rand", VESK2_ERR_FILE_OPEN},
        {"token of 3 bytes", Body("", "abc"), VESK2_ERR_RANDOM_TOKEN},
        {"token of 5 bytes", Body("", "abcde"), VESK2_ERR_RANDOM_TOKEN},
        {"unknown entry", Body("(4:link1:a1:0)"), VESK2_ERR_PARSE_FILE},
        {"digest of 20 bytes", Body(FileEntry("a", std::string(20, 'd'))),
         VESK2_ERR_UNKNOWN_HASH_ID},
        {"digest of 33 bytes", Body(FileEntry("a", std::string(33, 'd'))),
         VESK2_ERR_UNKNOWN_HASH_ID},
        {"file without its close", Body("(4:file1:a1:0" + Atom(kDigest) + "x"),
         VESK2_ERR_INVALID_DATA},
        {"folder left open", "(4:body(12:random-token4:tokn)(3:dir1:s1:0", VESK2_ERR_FILE_OPEN},
        {"body left open", "(4:body(12:random-token4:tokn)" + FileEntry("a", kDigest),
         VESK2_ERR_FILE_OPEN},
        {"short atom", "(4:body(12:random-token4:tokn)(4:file9:a", VESK2_ERR_PARSE_FILE},
        {"empty name", Body(FileEntry("", kDigest)), VESK2_ERR_PARSE_FILE},
        {"dot", Body(FileEntry(".", kDigest)), VESK2_ERR_PARSE_FILE},
        {"dot dot folder", Body(DirEntry("..", "")), VESK2_ERR_PARSE_FILE},
        {"slash", Body(FileEntry("a/b", kDigest)), VESK2_ERR_PARSE_FILE},
        {"backslash", Body(DirEntry("a\\b", "")), VESK2_ERR_PARSE_FILE},
        {"NUL byte", Body(FileEntry(std::string("a\0b", 3), kDigest)), VESK2_ERR_PARSE_FILE},
        {"names with dots are names", Body(FileEntry("...", kDigest) + FileEntry(".a", kDigest)),
         0},
        {"deep but bounded", Nested(1000), 0},
        {"deeper than the bound", Nested(1024), VESK2_ERR_INVALID_S_EXPRESSION},
    };
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it; the row's
    // text tells which one failed.
    for (const Case& c : cases) EXPECT_EQ(Parse(c.body).Code(), c.code) << c.what;
}

TEST(BodyParse, DeclaredSizesAreDecimalNumerals) {
    // This is 9223372036854775808, one more than a signed 64-bit size can hold. The cast comes
    // before the addition because INT64_MAX + 1 would overflow as a signed sum. Larger numerals,
    // even one of 30 digits, are expected to give this same value instead of wrapping round or
    // being refused.
    constexpr std::uint64_t kNoFileHasIt = std::uint64_t(INT64_MAX) + 1;
    struct Case {
        const char* second;
        std::uint32_t code;
        std::uint64_t size;
    } cases[] = {
        {"0", 0, 0},
        {"1099511627776", 0, 1ull << 40},
        {"007", 0, 7},
        {"9223372036854775807", 0, std::uint64_t(INT64_MAX)},
        {"9223372036854775808", 0, kNoFileHasIt},
        {"18446744073709551615", 0, kNoFileHasIt},
        {"123456789012345678901234567890", 0, kNoFileHasIt},
        {"", VESK2_ERR_PARSE_FILE, 0},
        {"-1", VESK2_ERR_PARSE_FILE, 0},
        {"+1", VESK2_ERR_PARSE_FILE, 0},
        {"1 ", VESK2_ERR_PARSE_FILE, 0},
        {"0x10", VESK2_ERR_PARSE_FILE, 0},
        {"12a", VESK2_ERR_PARSE_FILE, 0},
    };
    for (const Case& c : cases) {
        BodyDirectory root(nullptr, nullptr);
        // Deeper files are read the same way; folders' atoms are never sizes.
        const std::string body = Body("(3:dir1:d4:none" + SizedFile("f", c.second) + ")");
        // ASSERT, because the lines below index into the tree and must not run after an unexpected
        // result.
        ASSERT_EQ(Parse(body, root, nullptr, true).Code(), c.code) << c.second;
        // The same body read without declared sizes: the atom is then not looked at, so even "12a"
        // is accepted and the file keeps the undeclared size.
        BodyDirectory undeclared(nullptr, nullptr);
        ASSERT_EQ(Parse(body, undeclared, nullptr, false).Code(), 0u) << c.second;
        EXPECT_EQ(undeclared.subfolders.items[0]->files.items[0].size,
                  vesk2::spki::kUndeclaredSize);
        // After a refusal the tree may lack the folder or the file, so the size is read for
        // accepted rows only.
        if (c.code == 0) {
            EXPECT_EQ(root.subfolders.items[0]->files.items[0].size, c.size);
        }
    }
}

// The folders Z and m are the telling pair: by byte value Z (0x5A) would come before m (0x6D), but
// m is expected first.
TEST(BodyParse, TreeIsSortedWithoutRegardToCaseAndKnowsItsFolders) {
    BodyDirectory root(nullptr, vesk2::base::DuplicateText(u"top"));
    ASSERT_EQ(Parse(Body(FileEntry("b", kDigest) + FileEntry("A", kDigest) +
                         DirEntry("Z", FileEntry("y", kDigest)) + DirEntry("m", "")),
                    root),
              vesk2::platform::kOk);
    ASSERT_EQ(root.files.items.size(), 2u);
    EXPECT_EQ(std::u16string(root.files.items[0].name), u"A");
    EXPECT_EQ(std::u16string(root.files.items[1].name), u"b");
    ASSERT_EQ(root.subfolders.items.size(), 2u);
    // A folder's name is its whole path, built from the root's "top", whereas a file's name is the
    // bare one.
    EXPECT_EQ(vesk2::platform::ToUtf8(root.subfolders.items[0]->name.get()),
              vesk2test::NativePath("top/m"));
    EXPECT_EQ(vesk2::platform::ToUtf8(root.subfolders.items[1]->name.get()),
              vesk2test::NativePath("top/Z"));
    EXPECT_TRUE(root.hasSubfolders);
    EXPECT_FALSE(root.subfolders.items[1]->hasSubfolders);
    // The length is given because the digest is raw bytes, with no terminator to rely on.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(root.files.items[0].digest), 32), kDigest);

    BodyDirectory filesOnly(nullptr, nullptr);
    ASSERT_EQ(Parse(Body(FileEntry("a", kDigest)), filesOnly), vesk2::platform::kOk);
    EXPECT_FALSE(filesOnly.hasSubfolders);
    EXPECT_EQ(std::u16string(filesOnly.files.items[0].name), u"a");
}

TEST(BodyParse, EachFolderTakesItsOwnIgnoredNames) {
    vesk2::manifest::IgnoreArray ignore;
    // Each entry belongs to the folder named before its last separator, with either slash and any
    // case: TOP\Sub\y goes to top/sub. The entry under subx shows that sub does not claim it by a
    // shared prefix, and other/q and top go to no folder.
    for (const char16_t* entry :
         {u"top/x", u"TOP\\Sub\\y", u"top/sub/deeper/z", u"top/subx/w", u"other/q", u"top"}) {
        ignore.emplace_back(vesk2::base::DuplicateText(entry));
    }
    // The list is sorted before it is handed to the parser, here and for the relative list below.
    vesk2::manifest::SortNames(ignore);
    BodyDirectory root(nullptr, vesk2::base::DuplicateText(u"top"));
    ASSERT_EQ(
        Parse(Body(DirEntry("sub", DirEntry("deeper", "")) + DirEntry("subx", "")), root, &ignore),
        vesk2::platform::kOk);
    auto names = [](const BodyDirectory& d) {
        std::vector<std::u16string> out;
        for (const auto& n : d.ignored.items) out.emplace_back(n.get());
        return out;
    };
    // Sorting puts sub before subx, so index 0 is sub and index 1 is subx.
    const BodyDirectory& sub = *root.subfolders.items[0];
    EXPECT_EQ(names(root), (std::vector<std::u16string>{u"x"}));
    EXPECT_EQ(names(sub), (std::vector<std::u16string>{u"y"}));
    EXPECT_EQ(names(*sub.subfolders.items[0]), (std::vector<std::u16string>{u"z"}));
    EXPECT_EQ(names(*root.subfolders.items[1]), (std::vector<std::u16string>{u"w"}));
    EXPECT_TRUE(sub.IsIgnored(u"Y", false));
    // With true as second argument the name is given with its folder in front; with false it is
    // the bare name. Both match without regard to case.
    EXPECT_TRUE(root.IsIgnored(u"top/X", true));
    // The name y was given to sub, and a folder does not answer for its subfolders' names.
    EXPECT_FALSE(root.IsIgnored(u"y", false));

    // Without a folder (a comparison) the names are relative.
    BodyDirectory relative(nullptr, nullptr);
    vesk2::manifest::IgnoreArray bare;
    for (const char16_t* entry : {u"a", u"s/b"})
        bare.emplace_back(vesk2::base::DuplicateText(entry));
    vesk2::manifest::SortNames(bare);
    // The body spells the folder S and the list s, yet b still reaches it.
    ASSERT_EQ(Parse(Body(DirEntry("S", "")), relative, &bare), vesk2::platform::kOk);
    EXPECT_EQ(names(relative), (std::vector<std::u16string>{u"a"}));
    EXPECT_EQ(names(*relative.subfolders.items[0]), (std::vector<std::u16string>{u"b"}));
}

}  // namespace
