// SPDX-License-Identifier: Apache-2.0
// Verifying folders as the system names them: paths far beyond 260 units,
// and names whose bytes are not UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "base/text_routines.h"
#include "body_helpers.h"
#include "manifest/manifest.h"
#include "platform/file.h"
#include "platform/text.h"

using namespace bodytest;

namespace {

class SystemNames : public FolderTest {
  protected:
    // Verifies `body` over the folder spelled `folder` (UTF-16).
    vesk2::platform::Result VerifyAt(const std::u16string& folder, const std::string& body) {
        context_.reset();
        Context().folderPath.reset(vesk2::base::DuplicateText(folder.c_str()));
        return Verify(body);
    }
    // top.txt, a/one.txt, a/b/c/deep.txt below `root`, and a body naming them.
    static std::string MakeTree(const fs::path& root) {
        vesk2test::WriteFile(root / "top.txt", "top");
        vesk2test::WriteFile(root / "a/one.txt", "1");
        vesk2test::WriteFile(root / "a/b/c/deep.txt", "deep");
        return Body(
            FileEntry("top.txt", Sha256("top")) +
            DirEntry("a", FileEntry("one.txt", Sha256("1")) +
                              DirEntry("b", DirEntry("c", FileEntry("deep.txt", Sha256("deep"))))));
    }
};

const std::set<std::string> kTreeValid = {"top.txt", "a/",     "a/one.txt",
                                          "a/b/",    "a/b/c/", "a/b/c/deep.txt"};

// `base` continued by folders to exactly `units` units (when it is shorter).
fs::path LongBase(const fs::path& base, std::size_t units) {
    fs::path path = base;
    while (path.string().size() + 61 < units) path /= std::string(60, 'n');
    if (path.string().size() + 1 < units)
        path /= std::string(units - path.string().size() - 1, 'm');
    return path;
}

// The same untouched tree verifies the same way however long the path that
// leads to it, up to what the system can open.
TEST_F(SystemNames, TreesUnderLongPathsVerifyAsUnderShortOnes) {
    const struct {
        const char* what;
        std::size_t units;
    } cases[] = {
        {"a short path", 0},
        {"the folder itself beyond 260 units", 300},
        {"260 units reached inside the tree", 254},
        {"near the system's limit", 3950},
    };
    for (const auto& c : cases) {
        fs::path root = LongBase(dir_ / "t", c.units);
        std::string body = MakeTree(root);
        EXPECT_EQ(VerifyAt(vesk2::platform::ToUtf16(root.string()), body), vesk2::platform::kOk)
            << c.what;
        EXPECT_EQ(Read(Context(), root.string()), (Outcomes{kTreeValid, {}, {}, {}})) << c.what;
        // Changes are still seen there.
        vesk2test::WriteFile(root / "a/b/c/deep.txt", "changed");
        vesk2test::WriteFile(root / "a/b/c/new.txt", "new");
        EXPECT_EQ(VerifyAt(vesk2::platform::ToUtf16(root.string()), body), VESK2_ERR_HASH_MISMATCH)
            << c.what;
        EXPECT_EQ(Read(Context(), root.string()),
                  (Outcomes{{"top.txt", "a/one.txt"},
                            {"a/", "a/b/", "a/b/c/", "a/b/c/deep.txt"},
                            {},
                            {"a/b/c/new.txt"}}))
            << c.what;
        fs::remove_all(dir_ / "t");
    }
}

// Names that are not UTF-8 come out under names of their own (an
// undecodable byte b stands as the unit 0xDC00 + b), which lead back to the
// same bytes: the files are distinct in the lists and open by those names.
TEST_F(SystemNames, NamesThatAreNotUtf8StayDistinctAndOpen) {
    const fs::path root = Root();
    const std::u16string root16 = vesk2::platform::ToUtf16(root.string());
    Write("top.txt", "top");
    const struct {
        std::string bytes;  // the name on disk
        std::u16string name;
        bool folder;
    } names[] = {
        {"x\xFF", u"x\xDCFF", false},
        {"x\xFE", u"x\xDCFE", false},
        {"x\xEF\xBF\xBD", u"x\uFFFD", false},              // a real U+FFFD
        {"x\xED\xB3\xBF", u"x\xDCED\xDCB3\xDCBF", false},  // an encoded surrogate
        {"x\xE2\x82", u"x\xDCE2\xDC82", false},            // a cut sequence
        {"caf\xC3\xA9\xE9", u"caf\u00E9\xDCE9", false},    // UTF-8, then Latin-1
        {"d\xE9", u"d\xDCE9", true},
    };
    std::set<std::u16string> expected;
    for (const auto& n : names) {
        if (n.folder)
            fs::create_directories(root / n.bytes);
        else
            Write(n.bytes, "content of " + n.bytes);
        expected.insert(root16 + u"/" + n.name);
    }
    EXPECT_EQ(VerifyAt(root16, Body(Entry("top.txt"))), VESK2_ERR_EXTRA_FILES);
    std::set<std::u16string> extra;
    for (const FileItem* item = Context().extra; item; item = item->next) extra.insert(item->name);
    EXPECT_EQ(extra, expected);

    // Each name leads back to its own bytes and opens its own file.
    for (const auto& n : names) {
        std::u16string path = root16 + u"/" + n.name;
        EXPECT_EQ(vesk2::platform::NativePath(path.c_str()), (root / n.bytes).string()) << n.bytes;
        if (n.folder) continue;
        vesk2::platform::File file;
        ASSERT_TRUE(file.OpenRead(path.c_str())) << n.bytes;
        std::string content(64, '\0');
        content.resize(std::size_t(file.Read(content.data(), content.size())));
        EXPECT_EQ(content, "content of " + n.bytes);
    }
}

// A folder below a parent whose name is not UTF-8, spelled with the units
// the system's names convert to, verifies as any other.
TEST_F(SystemNames, FolderUnderAParentThatIsNotUtf8) {
    const fs::path root = dir_ / "fold\xE9r" / "in\xFF";
    std::string body = MakeTree(root);
    const std::u16string root16 =
        vesk2::platform::ToUtf16(dir_.path().string()) + u"/fold\xDCE9r/in\xDCFF";
    EXPECT_EQ(VerifyAt(root16, body), vesk2::platform::kOk);
    // The UTF-8 forms of the lists keep their U+FFFD for such units.
    EXPECT_EQ(Read(Context(), vesk2::platform::ToUtf8(root16)), (Outcomes{kTreeValid, {}, {}, {}}));
    // The folder spelled with U+FFFD is another folder, which does not exist.
    const std::u16string replaced = vesk2::platform::ToUtf16(vesk2::platform::ToUtf8(root16));
    EXPECT_EQ(VerifyAt(replaced, body), VESK2_ERR_HASH_MISMATCH);
    EXPECT_EQ(Read(Context(), vesk2::platform::ToUtf8(root16)).missing,
              (std::set<std::string>{"top.txt", "a/one.txt", "a/b/c/deep.txt"}));
}

}  // namespace
