// SPDX-License-Identifier: Apache-2.0
// A folder to verify given in any form the system accepts: with "." and
// ".." in it, relative to the current folder (on Windows also to the
// current drive or to a drive's current folder), beyond 260 units once
// joined with the names below it, and names that end in a dot or a space.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../stores/log_watch.h"
#include "base/text_routines.h"
#include "body_helpers.h"
#include "manifest/manifest.h"
#include "platform/text.h"
#include "support/native_path.h"

using namespace bodytest;

namespace {

// The form in which the test itself writes a name the classic Windows form
// would change (a trailing dot or space): the literal "\\?\" one.
fs::path Literal(const fs::path& path) {
#if defined(_WIN32)
    return fs::path(L"\\\\?\\" + fs::absolute(path).wstring());
#else
    return path;
#endif
}

class PathForms : public FolderTest {
  protected:
    // The current folder is the test's own (Windows cannot remove a
    // folder that is a process's current folder).
    void SetUp() override { saved_ = fs::current_path(); }
    void TearDown() override { fs::current_path(saved_); }
    vesk2::platform::Result VerifyAt(const std::string& folder, const std::string& body) {
        context_.reset();
        Context().folderPath.reset(
            vesk2::base::DuplicateText(vesk2::platform::ToUtf16(folder).c_str()));
        return Verify(body);
    }
    // top.txt and a/b/c/deep.txt below `root`, and a body naming them.
    static std::string MakeTree(const fs::path& root) {
        vesk2test::WriteFile(root / "top.txt", "top");
        vesk2test::WriteFile(root / "a/b/c/deep.txt", "deep");
        return Body(
            FileEntry("top.txt", Sha256("top")) +
            DirEntry("a", DirEntry("b", DirEntry("c", FileEntry("deep.txt", Sha256("deep"))))));
    }
    fs::path saved_;
};

const std::set<std::string> kTreeValid = {"top.txt", "a/", "a/b/", "a/b/c/", "a/b/c/deep.txt"};

// A folder whose files lie at 281 units, named through "..", ".", or
// relative to the current folder, verifies as under its plain path.
TEST_F(PathForms, LongFolderNamedThroughDotsOrRelatively) {
    // dir_/t/nnnn/top, where the deep file's path reaches 281 units when
    // the folder is spelled ".../top/../top".
    fs::path parent = dir_ / "t";
    const std::size_t dirUnits = dir_.path().string().size();
    ASSERT_LT(dirUnits + 40, std::size_t(281));
    parent /=
        std::string(281 - dirUnits - std::string("/t//top/../top/a/b/c/deep.txt").size(), 'n');
    const fs::path real = parent / "top";
    const std::string body = MakeTree(real);
    const std::string sep(1, vesk2test::kSeparator);
    const std::string parentText = parent.string();
    ASSERT_EQ((parentText + sep + "top" + sep + ".." + sep + "top" + sep + "a/b/c/deep.txt").size(),
              std::size_t(281));
    const std::string relative = parentText.substr(dirUnits + 1) + sep + "top";
    struct Case {
        const char* what;
        std::string folder;
    };
    std::vector<Case> cases = {
        {"the plain path", real.string()},
        {"through ..", parentText + sep + "top" + sep + ".." + sep + "top"},
        {"through . and a doubled separator", parentText + sep + "." + sep + sep + "top"},
        {"through .. with '/'", parentText + "/top/../top"},
        {"relative to the current folder", relative},
        {"relative, through ..", "t" + sep + ".." + sep + relative},
    };
#if defined(_WIN32)
    // "\x" is below the current drive's root, "Z:x" below drive Z's
    // current folder.
    cases.push_back({"relative to the current drive", real.string().substr(2)});
    cases.push_back(
        {"relative to a drive's current folder", real.string().substr(0, 2) + relative});
#endif
    fs::current_path(dir_.path());
    for (const Case& c : cases) {
        EXPECT_EQ(VerifyAt(c.folder, body), vesk2::platform::kOk) << c.what;
        // The outcomes' paths are written with the system's one separator.
        EXPECT_EQ(Read(Context(), vesk2test::NativePath(c.folder)),
                  (Outcomes{kTreeValid, {}, {}, {}}))
            << c.what;
    }
    // A changed file is still seen through "..".
    vesk2test::WriteFile(real / "a/b/c/deep.txt", "changed");
    EXPECT_EQ(VerifyAt(cases[1].folder, body), VESK2_ERR_HASH_MISMATCH);
    EXPECT_EQ(Read(Context(), cases[1].folder).invalid,
              (std::set<std::string>{"a/", "a/b/", "a/b/c/", "a/b/c/deep.txt"}));
}

// Names that end in a dot or a space are files and folders like any other,
// in a short and in a long folder.
TEST_F(PathForms, NamesEndingInADotOrASpace) {
    for (std::size_t units : {std::size_t(0), std::size_t(270)}) {
        fs::path root = Root();
        if (units) root /= std::string(units - RootText().size(), 'l');
        fs::create_directories(Literal(root / "d "));
        std::ofstream(Literal(root / "b.txt.")) << "dot";
        std::ofstream(Literal(root / "d " / "c ")) << "space";
        std::ofstream(Literal(root / "b.txt")) << "plain";
        const std::string body =
            Body(FileEntry("b.txt", Sha256("plain")) + FileEntry("b.txt.", Sha256("dot")) +
                 DirEntry("d ", FileEntry("c ", Sha256("space"))));
        EXPECT_EQ(VerifyAt(root.string(), body), vesk2::platform::kOk) << units;
        EXPECT_EQ(Read(Context(), root.string()),
                  (Outcomes{{"b.txt", "b.txt.", "d /", "d /c "}, {}, {}, {}}))
            << units;
        fs::remove(Literal(root / "d " / "c "));
        fs::remove(Literal(root / "d "));
        fs::remove(Literal(root / "b.txt."));
        vesk2test::RemoveTree(Root());
    }
}

// A ':' in a name is an ordinary character on Linux. On Windows such a
// name would reach a data stream of another file ("a:b" one of "a"): the
// entry is never opened and comes out missing (a folder's files too), and
// the log says why.
TEST_F(PathForms, NamesHoldingAColon) {
    Write("a", "plain");
    const std::string body =
        Body(FileEntry("a", Sha256("plain")) + FileEntry("a:b", Sha256("colon")) +
             DirEntry("d:e", FileEntry("x", Sha256("x"))));
    storetest::LogWatch watch;
#if defined(_WIN32)
    EXPECT_EQ(Verify(body), VESK2_ERR_HASH_MISMATCH);
    EXPECT_EQ(Lists(), (Outcomes{{"a"}, {"d:e/"}, {"a:b", "d:e/x"}, {}}));
    const std::string sep(1, vesk2test::kSeparator);
    const std::string why = " is not opened: a ':' in a name would name a data stream";
    EXPECT_TRUE(watch.Saw("VerifyObjects: " + RootText() + sep + "a:b" + why));
    EXPECT_TRUE(watch.Saw("VerifyObjects: " + RootText() + sep + "d:e" + why));
#else
    Write("a:b", "colon");
    Write("d:e/x", "x");
    EXPECT_EQ(Verify(body), vesk2::platform::kOk);
    EXPECT_EQ(Lists(), (Outcomes{{"a", "a:b", "d:e/", "d:e/x"}, {}, {}, {}}));
#endif
}

}  // namespace
