// SPDX-License-Identifier: Apache-2.0
// Verifying a folder against a hand-built body: every outcome, folder and
// files-only manifests, ignored entries, letter case, links.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <functional>
#include <map>
#include <vector>

#include "body_helpers.h"
#include "manifest/manifest.h"
#include "platform/text.h"
#include "support/native_path.h"

using namespace bodytest;

namespace {

class FolderVerify : public FolderTest {
  protected:
    // top.txt, a/one.txt, a/two.txt, b/c/deep.txt
    void MakeSample() {
        std::error_code ec;
        fs::remove_all(Root(), ec);
        Write("top.txt", "top");
        Write("a/one.txt", "1");
        Write("a/two.txt", "2");
        Write("b/c/deep.txt", "deep");
        folders_ = DirEntry("a", Entry("a/one.txt") + Entry("a/two.txt")) +
                   DirEntry("b", DirEntry("c", Entry("b/c/deep.txt")));
    }
    std::string FolderBody() { return Body(folders_); }

    std::string folders_;
};

const std::set<std::string> kAllValid = {"a/", "a/one.txt", "a/two.txt",
                                         "b/", "b/c/",      "b/c/deep.txt"};

TEST_F(FolderVerify, FolderModeOutcomesTable) {
    struct Case {
        const char* what;
        std::function<void(FolderVerify&)> change;
        std::uint32_t code;
        Outcomes outcomes;
    } cases[] = {
        {"intact; the top folder may hold more",
         [](FolderVerify& t) {
             t.Write("more.txt", "x");
             fs::create_directories(t.Root() / "moredir");
         },
         0,
         {kAllValid, {}, {}, {}}},
        {"changed file",
         [](FolderVerify& t) { t.Write("a/two.txt", "3"); },
         22,
         {{"a/one.txt", "b/", "b/c/", "b/c/deep.txt"}, {"a/", "a/two.txt"}, {}, {}}},
        {"missing file",
         [](FolderVerify& t) { fs::remove(t.Root() / "a/two.txt"); },
         22,
         {{"a/one.txt", "b/", "b/c/", "b/c/deep.txt"}, {"a/"}, {"a/two.txt"}, {}}},
        {"missing subfolder",
         [](FolderVerify& t) { fs::remove_all(t.Root() / "b/c"); },
         22,
         {{"a/", "a/one.txt", "a/two.txt"}, {"b/", "b/c/"}, {"b/c/deep.txt"}, {}}},
        {"extra file in a subfolder",
         [](FolderVerify& t) { t.Write("a/new.txt", "n"); },
         74,
         {{"a/one.txt", "a/two.txt", "b/", "b/c/", "b/c/deep.txt"}, {}, {}, {"a/", "a/new.txt"}}},
        {"extra folder two levels down",
         [](FolderVerify& t) { fs::create_directories(t.Root() / "b/c/newdir"); },
         74,
         {{"a/", "a/one.txt", "a/two.txt", "b/c/deep.txt"}, {}, {}, {"b/", "b/c/", "b/c/newdir/"}}},
#if !defined(_WIN32)
        // Symbolic links (not made under Wine) and FIFOs.
        {"file that cannot be opened (dangling link)",
         [](FolderVerify& t) {
             fs::remove(t.Root() / "a/two.txt");
             fs::create_symlink(t.Root() / "nowhere", t.Root() / "a/two.txt");
         },
         22,
         {{"a/one.txt", "b/", "b/c/", "b/c/deep.txt"}, {"a/"}, {"a/two.txt"}, {}}},
        {"a FIFO where a file is listed is not waited on",
         [](FolderVerify& t) {
             fs::remove(t.Root() / "a/two.txt");
             ASSERT_EQ(mkfifo((t.Root() / "a/two.txt").c_str(), 0600), 0);
         },
         22,
         {{"a/one.txt", "b/", "b/c/", "b/c/deep.txt"}, {"a/"}, {"a/two.txt"}, {}}},
#endif
        {"a folder where a file is listed",
         [](FolderVerify& t) {
             fs::remove(t.Root() / "a/two.txt");
             fs::create_directories(t.Root() / "a/two.txt");
         },
         22,
         {{"a/one.txt", "b/", "b/c/", "b/c/deep.txt"}, {"a/"}, {"a/two.txt"}, {"a/two.txt/"}}},
#if !defined(_WIN32)
        // Symbolic links, not made under Wine.
        {"links are checked as what they name",
         [](FolderVerify& t) {
             t.Write("../elsewhere/one", "1");
             fs::remove(t.Root() / "a/one.txt");
             fs::create_symlink(t.Root() / "../elsewhere/one", t.Root() / "a/one.txt");
             fs::rename(t.Root() / "b/c", t.Root() / "../elsewhere/c");
             fs::create_directory_symlink(t.Root() / "../elsewhere/c", t.Root() / "b/c");
         },
         0,
         {kAllValid, {}, {}, {}}},
#endif
        {"names differ in case only",
         [](FolderVerify& t) {
             fs::rename(t.Root() / "a/one.txt", t.Root() / "a/ONE.TXT");
             fs::rename(t.Root() / "b", t.Root() / "B");
         },
         0,
#if defined(_WIN32)
         {kAllValid, {}, {}, {}}},
#else
         // Named as on disk, where these names are not the listed ones.
         {{"a/", "a/ONE.TXT", "a/two.txt", "B/", "B/c/", "B/c/deep.txt"}, {}, {}, {}}},
#endif
#if !defined(_WIN32)
        // Names that differ only in case side by side, which a Windows
        // folder cannot hold.
        {"exact name wins, the other case is extra",
         [](FolderVerify& t) { t.Write("a/ONE.txt", "1"); },
         74,
         {{"a/one.txt", "a/two.txt", "b/", "b/c/", "b/c/deep.txt"}, {}, {}, {"a/", "a/ONE.txt"}}},
        {"two case variants and no exact name: neither is taken",
         [](FolderVerify& t) {
             fs::rename(t.Root() / "a/one.txt", t.Root() / "a/One.txt");
             t.Write("a/ONE.txt", "1");
         },
         22,
         {{"a/two.txt", "b/", "b/c/", "b/c/deep.txt"},
          {"a/"},
          {"a/one.txt"},
          {"a/ONE.txt", "a/One.txt"}}},
#endif
    };
    for (const Case& c : cases) {
        MakeSample();
        c.change(*this);
        EXPECT_EQ(Verify(FolderBody()).Code(), c.code) << c.what;
        EXPECT_EQ(Lists(), c.outcomes) << c.what;
    }
}

TEST_F(FolderVerify, CheckTopFolderListsWhatLiesBesideTheSignedFolders) {
    MakeSample();  // top.txt is not in the folder body
    Write("install.sh", "x");
    fs::create_directories(Root() / "hooks");
    Write("left.txt", "x");
    AddIgnoredEntryA(&Context(), "left.txt");
    ASSERT_EQ(Verify(FolderBody()), vesk2::platform::kOk);
    EXPECT_EQ(Lists(), (Outcomes{kAllValid, {}, {}, {}}));
    CheckTopFolder(&Context());
    EXPECT_EQ(Verify(FolderBody()).Code(), VESK2_ERR_EXTRA_FILES);
    EXPECT_EQ(Lists(), (Outcomes{kAllValid, {}, {}, {"hooks/", "install.sh", "top.txt"}}));
    // Nothing beside the signed folders: nothing extra.
    fs::remove_all(Root() / "hooks");
    fs::remove(Root() / "install.sh");
    fs::remove(Root() / "top.txt");
    EXPECT_EQ(Verify(FolderBody()), vesk2::platform::kOk);
    EXPECT_EQ(Lists(), (Outcomes{kAllValid, {}, {}, {}}));
}

TEST_F(FolderVerify, CaseOnlyMatchesNameTheFileThatWasRead) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows names do not differ in case: entries keep the manifest's spelling";
#endif
    // The manifest's spelling for every entry whose path on disk differs.
    auto listedAs = [&](const FileItem* list) {
        std::map<std::string, std::string> listed;
        for (; list; list = list->next) {
            if (!list->reservedWide) continue;
            const std::vector<std::string> one = ListNames(list, RootText());
            const std::string spelled = vesk2::platform::ToUtf8(list->reservedWide);
            listed[one.front()] = spelled.substr(RootText().size() + 1);
        }
        return listed;
    };
    for (std::uint32_t threads : {1u, 4u}) {
        MakeSample();
        Context().verifyThreads = threads;
        fs::rename(Root() / "a/one.txt", Root() / "a/ONE.TXT");
        fs::rename(Root() / "b", Root() / "B");
        Write("B/c/deep.txt", "changed");
        Write("B/c/new.txt", "x");
        EXPECT_EQ(Verify(FolderBody()).Code(), VESK2_ERR_HASH_MISMATCH);
        EXPECT_EQ(Lists(), (Outcomes{{"a/ONE.TXT", "a/two.txt", "a/"},
                                     {"B/", "B/c/", "B/c/deep.txt"},
                                     {},
                                     {"B/c/new.txt"}}))
            << threads;
        EXPECT_EQ(listedAs(Context().valid),
                  (std::map<std::string, std::string>{{"a/ONE.TXT", "a/one.txt"}}));
        EXPECT_EQ(listedAs(Context().invalid),
                  (std::map<std::string, std::string>{
                      {"B/", "b"}, {"B/c/", "b/c"}, {"B/c/deep.txt", "b/c/deep.txt"}}));
        EXPECT_EQ(listedAs(Context().extra), (std::map<std::string, std::string>{}));
    }
}

TEST_F(FolderVerify, MissingSubfolderIsInvalidTwice) {
    MakeSample();
    fs::remove_all(Root() / "b");
    EXPECT_EQ(Verify(FolderBody()), VESK2_ERR_HASH_MISMATCH);
    std::vector<std::string> invalid = ListNames(Context().invalid, RootText());
    EXPECT_EQ(std::count(invalid.begin(), invalid.end(), "b/c/"), 2);
    EXPECT_EQ(std::count(invalid.begin(), invalid.end(), "b/"), 2);
    EXPECT_EQ(Lists().missing, (std::set<std::string>{"b/c/deep.txt"}));
}

TEST_F(FolderVerify, ListsHoldTheReverseOrderOfChecking) {
    MakeSample();
    ASSERT_EQ(Verify(FolderBody()), vesk2::platform::kOk);
    EXPECT_EQ(
        ListNames(Context().valid, RootText()),
        (std::vector<std::string>{"b/", "b/c/", "b/c/deep.txt", "a/", "a/two.txt", "a/one.txt"}));
    // Reported paths are the folder path joined with the manifest's names.
    EXPECT_EQ(std::string(Context().valid->nameUtf8), RootText() + vesk2test::NativePath("/b"));
    EXPECT_EQ(Context().valid->name,
              vesk2::platform::ToUtf16(RootText() + vesk2test::NativePath("/b")));
}

TEST_F(FolderVerify, TrailingSeparatorOfTheFolderIsNotDoubled) {
    MakeSample();
    Context().folderPath.reset(
        vesk2::base::DuplicateText(vesk2::platform::ToUtf16(RootText() + "//").c_str()));
    EXPECT_EQ(Verify(FolderBody()), vesk2::platform::kOk);
    EXPECT_EQ(Lists(), (Outcomes{kAllValid, {}, {}, {}}));
}

TEST_F(FolderVerify, FilesOnlyManifestScansTheTopFolder) {
    MakeSample();
    std::string body = Body(Entry("top.txt"));
    EXPECT_EQ(Verify(body), VESK2_ERR_EXTRA_FILES);
    EXPECT_EQ(Lists(), (Outcomes{{"top.txt"}, {}, {}, {"a/", "b/"}}));

    fs::remove_all(Root() / "a");
    fs::remove_all(Root() / "b");
    EXPECT_EQ(Verify(body), vesk2::platform::kOk);
    EXPECT_EQ(Lists(), (Outcomes{{"top.txt"}, {}, {}, {}}));

    // Refused when only signed folders are allowed, however intact.
    Context().allowOnlySignedFolders = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Verify(body), VESK2_ERR_NOT_SUPPORTED);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Signing files is not secure enough and not supported on the moment.\n"
              "Please use folder signing instead.\n");
    EXPECT_EQ(Lists(), Outcomes{});
    // Also when the body does not parse, and not for a folder manifest.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Verify(Body("", "abc")), VESK2_ERR_NOT_SUPPORTED);
    testing::internal::GetCapturedStdout();
    MakeSample();
    EXPECT_EQ(Verify(FolderBody()), vesk2::platform::kOk);
}

TEST_F(FolderVerify, IgnoredEntriesAreNeitherCheckedNorReported) {
    MakeSample();
    Write("deep.txt", "top level deep");
    std::string body = Body(Entry("top.txt") + Entry("deep.txt") + folders_);
    Write("top.txt", "changed");                  // ignored at the top
    Write("a/two.txt", "changed");                // inside an ignored folder
    Write("a/new.txt", "n");                      // likewise
    Write("b/c/deep.txt", "changed");             // ignored two levels down
    Write("b/c/new.txt", "n");                    // an ignored extra
    Write("deep.txt", "changed at the top too");  // not ignored: the name is b/c's
    AddIgnoredEntry(&Context(), u"TOP.TXT");
    AddIgnoredEntry(&Context(), u"a");
    AddIgnoredEntry(&Context(), u"b\\c\\deep.txt");
    AddIgnoredEntryA(&Context(), "b/c/new.txt");
    EXPECT_EQ(Verify(body), VESK2_ERR_HASH_MISMATCH);
    EXPECT_EQ(Lists(), (Outcomes{{"b/", "b/c/"}, {"deep.txt"}, {}, {}}));

    Write("deep.txt", "top level deep");
    EXPECT_EQ(Verify(body), vesk2::platform::kOk);
    // An ignored folder that is missing is not reported either.
    fs::remove_all(Root() / "a");
    EXPECT_EQ(Verify(body), vesk2::platform::kOk);
    EXPECT_EQ(Lists(), (Outcomes{{"b/", "b/c/", "deep.txt"}, {}, {}, {}}));
}

// Names that differ in letter case only are distinct entries: the exact
// name takes the file on disk, and the case variants it left without a file
// are missing.
TEST_F(FolderVerify, CaseVariantsTakeOneFileEach) {
    MakeSample();
    std::string body = Body(Entry("top.txt") + Entry("top.txt", "TOP.txt") +
                            Entry("top.txt", "Top.txt") + folders_);
    EXPECT_EQ(Verify(body), VESK2_ERR_FILE_NOT_FOUND);
    std::set<std::string> valid = kAllValid;
    valid.insert("top.txt");
    EXPECT_EQ(Lists(), (Outcomes{valid, {}, {"TOP.txt", "Top.txt"}, {}}));
}

// A folder of the body that lists one name twice is malformed: the walk
// could pair only one copy with the entry on disk and would report one path
// in two lists.
TEST_F(FolderVerify, ANameListedTwiceIsRefused) {
    MakeSample();
    struct Case {
        const char* what;
        std::string body;
    } cases[] = {
        {"a file twice", Body(Entry("top.txt") + Entry("top.txt") + folders_)},
        {"a folder twice", Body(folders_ + DirEntry("b", ""))},
        {"a file and a folder", Body(Entry("top.txt", "b") + folders_)},
        {"twice deeper down",
         Body(DirEntry("a", Entry("a/one.txt") + Entry("a/one.txt") + Entry("a/two.txt")) +
              DirEntry("b", ""))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Verify(c.body), VESK2_ERR_PARSE_FILE) << c.what;
        EXPECT_EQ(Lists(), Outcomes{}) << c.what;
    }
}

TEST_F(FolderVerify, FolderThatCannotBeListedMakesItsFilesMissing) {
    MakeSample();
    std::string body = Body(Entry("top.txt"));
    fs::remove_all(Root());
    EXPECT_EQ(Verify(body), VESK2_ERR_HASH_MISMATCH);
    EXPECT_EQ(Lists(), (Outcomes{{}, {"./"}, {"top.txt"}, {}}));
}

}  // namespace
