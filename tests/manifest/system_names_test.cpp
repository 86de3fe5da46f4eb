// Verifying folders as the system names them: paths far beyond 260 units.
#include <gtest/gtest.h>

#include <string>

#include "body_helpers.h"
#include "manifest/manifest.h"
#include "platform/text.h"
#include "stores/text_routines.h"

using namespace bodytest;

namespace {

class SystemNames : public FolderTest {
  protected:
    // Verifies `body` over the folder spelled `folder` (UTF-16).
    std::uint32_t VerifyAt(const std::u16string& folder, const std::string& body) {
        context_.reset();
        Context().folderPath.reset(KvVesk2::DuplicateText(folder.c_str()));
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
        EXPECT_EQ(VerifyAt(vesk2::ToUtf16(root.string()), body), 0u) << c.what;
        EXPECT_EQ(Read(Context(), root.string()), (Outcomes{kTreeValid, {}, {}, {}})) << c.what;
        // Changes are still seen there.
        vesk2test::WriteFile(root / "a/b/c/deep.txt", "changed");
        vesk2test::WriteFile(root / "a/b/c/new.txt", "new");
        EXPECT_EQ(VerifyAt(vesk2::ToUtf16(root.string()), body), 22u) << c.what;
        EXPECT_EQ(Read(Context(), root.string()),
                  (Outcomes{{"top.txt", "a/one.txt"},
                            {"a/", "a/b/", "a/b/c/", "a/b/c/deep.txt"},
                            {},
                            {"a/b/c/new.txt"}}))
            << c.what;
        fs::remove_all(dir_ / "t");
    }
}

}  // namespace
