// SPDX-License-Identifier: Apache-2.0
// The directory iterator over the platform's search.
#include "base/dir_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "platform/directory_search.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "support/native_path.h"
#include "support/temp_dir.h"
#include "vesk2.h"

namespace {

using namespace vesk2;
using namespace vesk2::base;
using vesk2test::NativePath;
using vesk2test::TempDir;
using vesk2test::WriteFile;

// Tests the directory iterator, the platform search beneath it and the wildcard matching, on real
// files in temporary folders. A test opens a handle on a folder and a pattern, calls DirListNext
// until it returns null, and closes the handle; ListAll wraps that sequence and returns the names
// as a set. The later tests cover refused opens, folders beyond the length limit, entries added
// after opening, and listings during which an allocation fails. That last test uses the platform's
// fault injection, which has to be switched off again in each round.
std::u16string U16(const std::filesystem::path& path) {
    return vesk2::platform::ToUtf16(path.string());
}

// Collecting into a set makes the result independent of the order in which the system returns
// entries. After a failed open the handle is still null, DirListNext returns null for it, and the
// result is an empty set.
std::set<std::u16string> ListAll(const std::u16string& folder, const char16_t* part,
                                 bool fullPath) {
    DirList list = nullptr;
    std::set<std::u16string> names;
    EXPECT_EQ(DirListOpen(&list, folder.c_str(), part), 0);
    while (const char16_t* name = DirListNext(list, fullPath)) names.insert(name);
    DirListClose(&list);
    EXPECT_EQ(list, nullptr);
    return names;
}

// The rows "x.acl.acl" and "abcbc" need a star that can take more than the shortest text: stopping
// at the first ".acl" or "bc" would leave characters over and miss the match.
TEST(PatternMatch, WildcardsWithoutRegardToAsciiCase) {
    const struct {
        const char16_t *name, *pattern;
        bool match;
    } cases[] = {
        {u"root.acl", u"*.acl", true},
        {u"ROOT.ACL", u"*.acl", true},
        {u"root.acl.bak", u"*.acl", false},
        {u"x.acl.acl", u"*.acl", true},
        {u"a", u"?", true},
        {u"ab", u"?", false},
        {u"", u"*", true},
        {u".", u"*", true},
        {u"..", u"*.acl", false},
        {u"abc", u"a*c", true},
        {u"abcbc", u"a*bc", true},
        {u"abd", u"a*c", false},
        {u"\u00c9t\u00e9", u"\u00e9t\u00e9", false},  // only ASCII letters fold
        {u"Name", u"nAME", true},
        {u"a.b", u"*.*", true},
        {u"(revoke updates).crl", u"*.crl", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vesk2::platform::MatchesPattern(c.name, c.pattern), c.match)
            << vesk2::platform::ToUtf8(c.name) << " ~ " << vesk2::platform::ToUtf8(c.pattern);
    }
}

TEST(DirList, ListsMatchingFilesAndFoldersByNameOrFullPath) {
    TempDir dir;
    WriteFile(dir / "a.acl", "x");
    std::filesystem::create_directory(dir / "b.acl");  // folders are listed too
    WriteFile(dir / "C.ACL", "x");
    WriteFile(dir / "other.crl", "x");
    const std::u16string folder = U16(dir.path());
    // C.ACL matches the lower-case pattern but is returned in the case it has on disk.
    EXPECT_EQ(ListAll(folder, u"*.acl", false),
              (std::set<std::u16string>{u"a.acl", u"b.acl", u"C.ACL"}));
    EXPECT_EQ(ListAll(folder, u"*.crl", true),
              (std::set<std::u16string>{folder + NativePath(u"/other.crl")}));
#if defined(_WIN32)
    // Backslashes separate as well as slashes.
    WriteFile(dir / "sub" / "k.crl", "x");
    std::u16string back = folder;
    std::replace(back.begin(), back.end(), u'/', u'\\');
    // The folder is passed with backslashes and is expected back spelled that way, not rewritten
    // with slashes.
    EXPECT_EQ(ListAll(back, u"sub\\*.crl", true),
              (std::set<std::u16string>{back + NativePath(u"/sub/k.crl")}));
#else
    // A backslash is a character of the name, as the system reads it.
    WriteFile(dir / "sub" / "k.crl", "x");
    // With both files present the listing shows how the pattern was read: only the file with the
    // backslash in its name may appear, not k.crl inside sub.
    WriteFile(dir / "sub\\k.crl", "x");
    EXPECT_EQ(ListAll(folder, u"sub\\*.crl", true),
              (std::set<std::u16string>{folder + u"/sub\\k.crl"}));
#endif
}

TEST(DirList, PartsBeforeThePatternJoinTheFolderOfFullPaths) {
    TempDir dir;
    WriteFile(dir / "cert" / "k.crl", "x");
    const std::u16string folder = U16(dir.path());
    DirList list = nullptr;
    // The parts after the folder are joined in order and the last one is the pattern, so this
    // searches for *.crl inside cert.
    ASSERT_EQ(DirListOpen(&list, folder.c_str(), u"cert", u"*.crl"), 0);
    const char16_t* path = DirListNext(list, true);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::u16string(path), folder + NativePath(u"/cert/k.crl"));
    // The answer concerns the entry that DirListNext returned last, so it is asked before the next
    // step.
    EXPECT_TRUE(!DirListIsDirectory(list));
    EXPECT_EQ(DirListNext(list, true), nullptr);
    EXPECT_EQ(DirListNext(list, true), nullptr);  // stays at the end
    DirListClose(&list);
    // A pattern naming one entry: its full path is the entry's own.
    ASSERT_EQ(DirListOpen(&list, folder.c_str(), u"cert", u"K.CRL"), 0);
    // The pattern is K.CRL but the path must end in k.crl: the name comes from the entry found,
    // not from the pattern.
    path = DirListNext(list, true);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::u16string(path), folder + NativePath(u"/cert/k.crl"));
    DirListClose(&list);
}

TEST(DirList, EmptyFolderOpensForStarAndListsNothing) {
    TempDir dir;
    std::filesystem::create_directory(dir / "empty");
    DirList list = nullptr;
    // The open succeeds although nothing is listed, because the search itself finds "." as the
    // second half shows; the iterator passes over such entries.
    ASSERT_EQ(DirListOpen(&list, U16(dir / "empty").c_str(), u"*"), 0);
    EXPECT_EQ(DirListNext(list, false), nullptr);
    DirListClose(&list);
    // The folder entries of the search are folders.
    vesk2::platform::FindData data;
    vesk2::platform::DirectorySearch* search =
        vesk2::platform::FindFirst(U16(dir / "empty" / "*").c_str(), &data);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(std::u16string(data.name), u".");
    EXPECT_TRUE(data.isDirectory);
    vesk2::platform::FindClose(search);
}

TEST(DirList, OpenFailures) {
    TempDir dir;
    WriteFile(dir / "a.acl", "x");
    const std::u16string folder = U16(dir.path());
    DirList list = nullptr;
    // A refused open leaves the handle null, so the same variable serves the following checks
    // without a close between them.
    EXPECT_EQ(DirListOpen(&list, U16(dir / "missing").c_str(), u"*"), VESK2_ERR_FILE_OPEN);
    EXPECT_EQ(DirListOpen(&list, folder.c_str(), u"*.crl"),
              VESK2_ERR_FILE_OPEN);  // nothing matches
    EXPECT_EQ(DirListOpen(&list, U16(dir / "a.acl").c_str(), u"*"),
              VESK2_ERR_FILE_OPEN);  // not a folder
    EXPECT_EQ(DirListOpen(&list, nullptr, u"*"), VESK2_ERR_INVALID_PARAM);
    EXPECT_EQ(list, nullptr);

    // 260 units fit, 261 do not.
    std::u16string part(260 - folder.size() - 1, u'x');
    // For a folder of 100 units the part has 159, and with the separator the path is exactly 260.
    // It passes the length limit and fails only because no such entry exists.
    EXPECT_EQ(DirListOpen(&list, folder.c_str(), part.c_str()), VESK2_ERR_FILE_OPEN);
    part += u'x';
    // At 261 units the result is -1, which tells a path that is too long from a search that found
    // nothing.
    EXPECT_EQ(DirListOpen(&list, folder.c_str(), part.c_str()), -1);

    ASSERT_EQ(DirListOpen(&list, folder.c_str(), u"*.acl"), 0);
    DirList open = list;
    // A handle that is still open is refused rather than replaced, since replacing it would lose
    // the first listing. The DirListNext below shows that this listing still works.
    EXPECT_EQ(DirListOpen(&list, folder.c_str(), u"*.acl"), VESK2_ERR_INVALID_DATA);
    EXPECT_EQ(list, open);  // left open
    EXPECT_NE(DirListNext(list, false), nullptr);
    DirListClose(&list);
    DirListClose(&list);  // a null handle is ignored
    EXPECT_EQ(DirListNext(nullptr, false), nullptr);
}

// The folder walk's listing has no such limit: a folder beyond 260 units
// lists by name and by full path, as any other; the failures stay.
TEST(DirList, AnyLengthListingReachesLongFolders) {
    TempDir dir;
    std::filesystem::path deep = dir.path();
    while (deep.string().size() < 600) deep /= std::string(50, 'd');
    WriteFile(deep / "f.txt", "x");
    // create_directory makes one level only, so this relies on the WriteFile above having made the
    // long chain of parents.
    std::filesystem::create_directory(deep / "sub");
    const std::u16string folder = U16(deep);
    DirList list = nullptr;
    // The bounded open must fail and leave the handle null, or the next call would be refused for
    // an open handle.
    EXPECT_EQ(DirListOpen(&list, folder.c_str(), u"*"), -1);
    ASSERT_EQ(DirListOpenAnyLength(&list, folder.c_str(), u"*"), 0);
    std::set<std::u16string> names, paths;
    while (const char16_t* name = DirListNext(list, false)) {
        names.insert(name);
        // Exactly one of the two entries is a folder, so the flag has to change with the entry and
        // cannot be a fixed answer.
        EXPECT_EQ(DirListIsDirectory(list), std::u16string(name) == u"sub");
    }
    DirListClose(&list);
    EXPECT_EQ(names, (std::set<std::u16string>{u"f.txt", u"sub"}));
    ASSERT_EQ(DirListOpenAnyLength(&list, folder.c_str(), u"*.txt"), 0);
    while (const char16_t* path = DirListNext(list, true)) paths.insert(path);
    DirListClose(&list);
    EXPECT_EQ(paths, (std::set<std::u16string>{folder + NativePath(u"/f.txt")}));

    EXPECT_EQ(DirListOpenAnyLength(&list, U16(deep / "missing").c_str(), u"*"), 7);
    EXPECT_EQ(DirListOpenAnyLength(&list, nullptr, u"*"), 2);
    ASSERT_EQ(DirListOpenAnyLength(&list, folder.c_str(), u"*"), 0);
    // The copy shows that the refused open left the handle itself unchanged.
    DirList open = list;
    EXPECT_EQ(DirListOpenAnyLength(&list, folder.c_str(), u"*"), 6);
    EXPECT_EQ(list, open);
    DirListClose(&list);
}

TEST(DirList, SeesEntriesAddedAfterOpening) {
    TempDir dir;
    WriteFile(dir / "a.acl", "x");
    DirList list = nullptr;
    ASSERT_EQ(DirListOpen(&list, U16(dir.path()).c_str(), u"*.acl"), 0);
    // The file is made after the open but before the first step, so a listing that reused the
    // open's own search result could miss it.
    WriteFile(dir / "b.acl", "x");  // the first DirListNext searches afresh
    std::set<std::u16string> names;
    while (const char16_t* name = DirListNext(list, false)) names.insert(name);
    DirListClose(&list);
    EXPECT_EQ(names, (std::set<std::u16string>{u"a.acl", u"b.acl"}));
}

}  // namespace

// With one allocation failing at a time, a listing either gives every entry
// or says that memory ran out (at the opening, or by the flag when it ended
// early): never a shorter list that looks whole.
TEST(DirList, ListingCutByMemorySaysSo) {
    TempDir dir;
    for (const char* name : {"a.acl", "b.acl", "c.acl"}) WriteFile(dir / name, "x");
    const std::u16string folder = U16(dir.path());
    const std::set<std::u16string> names = ListAll(folder, u"*.acl", true);
    // The transparent comparator std::less<> lets count take a string_view. Without it each lookup
    // would build a u16string and could allocate while the fault is armed.
    const std::set<std::u16string, std::less<>> all(names.begin(), names.end());
    ASSERT_EQ(all.size(), 3u);
    // Counts the rounds in which the open succeeded but the listing ended early. The final check
    // needs at least one, otherwise the out-of-memory flag was never put to the test.
    int cut = 0;
    // Each round moves the failure to a later allocation. The loop ends at the first round in
    // which none was injected, which means n has passed the last allocation a listing makes.
    for (std::int64_t n = 0;; ++n) {
        // Only counted while the budget runs: the test allocates nothing.
        std::size_t listed = 0;
        DirList list = nullptr;
        vesk2::platform::MemFailAt(n, vesk2::platform::MemFault::Once);
        const std::int32_t opened = DirListOpen(&list, folder.c_str(), u"*.acl");
        while (const char16_t* name = opened == 0 ? DirListNext(list, true) : nullptr)
            listed += all.count(std::u16string_view(name));
        // Read before DirListClose, which nulls the handle and with it the place the flag is read
        // from.
        const bool ranOut = DirListRanOutOfMemory(list);
        const bool injected = vesk2::platform::MemFailureInjected();
        vesk2::platform::MemFailNever();
        DirListClose(&list);
        // A round without a fault must give the full listing, and it is the normal way out of the
        // loop.
        if (!injected) {
            EXPECT_EQ(listed, 3u);
            break;
        }
        if (opened != 0) {
            // A round that injected a fault and still listed all 3 entries passes both branches
            // unchecked: the failure did no harm to the result.
            EXPECT_EQ(opened, std::int32_t(VESK2_ERR_MEM_ALLOC)) << n;
        } else if (listed != 3) {
            EXPECT_TRUE(ranOut) << "allocation " << n << ": " << listed << " of 3 listed";
            ++cut;
        }
        // Stops the test if a fault is reported in round after round, which would otherwise loop
        // forever.
        ASSERT_LT(n, 1000) << "no end";
    }
    EXPECT_GT(cut, 0);
}
