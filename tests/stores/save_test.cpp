// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/io_faults.h"
#include "platform/text.h"
#include "sexp/sexp_test_util.h"
#include "stores/store_directories.h"
#include "stores/store_file.h"

namespace {

using namespace sexptest;
namespace fs = std::filesystem;

// A stored kind with its own folder and extension, as the store classes have.
class AclLike : public SExpression {
  public:
    AclLike() : SExpression(nullptr) {}
    // The folder name is relative: the save puts it below the global or home directory, as in
    // "acl/trusted.acl".
    const char16_t* StoreFolder() const override { return u"acl"; }
    const char16_t* StoreExtension() const override { return u".acl"; }
};

// Any of the three stores' kinds.
class StoredKind : public SExpression {
  public:
    // Both pointers are kept as given, not copied, so the strings must outlive the object. The
    // callers here pass string literals.
    StoredKind(const char16_t* folder, const char16_t* extension)
        : SExpression(nullptr), folder_(folder), extension_(extension) {}
    const char16_t* StoreFolder() const override { return folder_; }
    const char16_t* StoreExtension() const override { return extension_; }

  private:
    const char16_t* folder_;
    const char16_t* extension_;
};

// Holds a nested list, a binary atom and two display hints, so a byte-for-byte comparison also
// covers lengths, hints and unprintable bytes. It is 35 bytes long.
const std::string kBytes = "(3:acl(5:entry[bin]2:\x01\x02[utf-8]1:x))";

// Moves the parsed elements into the given list, because ReadStream yields a list of its own
// rather than the kind under test. The given list is held by the returned Ref.
Ref<SExpression> Filled(SExpression* list) {
    Ref<SExpression> out(list);
    Ref<SExpression> parsed;
    EXPECT_EQ(ReadStream(kBytes, &parsed), vesk2::platform::kOk);
    while (!parsed->IsEmpty()) {
        vesk2::sexp::DExpression* element = parsed->First();
        // Detached before it is appended, so the element is never in two lists at once. Removing
        // it also shortens the parsed list, which is what ends the loop.
        parsed->Remove(element);
        out->Append(element);
    }
    return out;
}

fs::path Dir(const char16_t* text) {
    return fs::path(vesk2::platform::ToUtf8(text));
}

// Counts files and folders at any depth, without the starting folder itself. A leftover temporary
// file therefore shows up as one entry too many, whatever its name.
std::size_t Entries(const fs::path& dir) {
    std::size_t n = 0;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
         ++it) {
        ++n;
    }
    return n;
}

TEST(Save, WritesTheFileEncodingUnderTheStoreFolder) {
    // The names cover the rules for building a path. A missing extension is added; ".ACL" counts
    // as present and keeps its case; a foreign ".txt" stays and gets ".acl" after it. Of
    // "other\dir/root.ACL" just the last part is used, with both slashes taken as separators. The
    // direct home location leaves out the "acl" folder.
    struct Case {
        std::uint32_t location;
        const char16_t* name;
        const char* relative;  // below the global (1) or home (others) directory
    } cases[] = {
        {vesk2::sexp::kLocationGlobal, u"trusted", "acl/trusted.acl"},
        {vesk2::sexp::kLocationGlobal, u"other\\dir/root.ACL", "acl/root.ACL"},
        {vesk2::sexp::kLocationHome, u"mine.txt", "acl/mine.txt.acl"},
        {vesk2::sexp::kLocationHomeDirect, u"direct", "direct.acl"},
    };
    for (const Case& c : cases) {
        Ref<SExpression> list = Filled(new AclLike());
        list->SetStoreLocation(c.location);
        ASSERT_EQ(vesk2::stores::SaveToStore(*list, c.name), vesk2::platform::kOk) << c.relative;
        fs::path base =
            Dir(c.location == vesk2::sexp::kLocationGlobal ? vesk2::stores::GetGlobalDirectory()
                                                           : vesk2::stores::GetHomeDirectory());
        EXPECT_EQ(vesk2test::ReadFile(base / c.relative), kBytes) << c.relative;
        // Both sides are normalized as text, so a doubled separator or a dot in the remembered
        // path does not count as a difference.
        EXPECT_EQ(fs::path(vesk2::platform::ToUtf8(list->StoreFile())).lexically_normal(),
                  (base / c.relative).lexically_normal());
        fs::remove(base / c.relative);
    }
}

TEST(Save, FollowsTheGlobalDirectorySetThroughTheExport) {
    vesk2test::TempDir dir;
    ASSERT_EQ(Vesk2GlobalDirectoryA(dir.path().string().c_str()), 0u);
    Ref<SExpression> list = Filled(new AclLike());
    list->SetStoreLocation(vesk2::sexp::kLocationGlobal);
    // The result is kept and checked after the reset below. An ASSERT here would return from the
    // test with the global directory still pointing into a temporary folder that is about to
    // vanish.
    vesk2::platform::Result code = vesk2::stores::SaveToStore(*list, u"entry");
    Vesk2GlobalDirectoryA("");  // the next use resolves the isolated folder again
    ASSERT_EQ(code, vesk2::platform::kOk);
    EXPECT_EQ(vesk2test::ReadFile(dir / "acl" / "entry.acl"), kBytes);
}

TEST(Save, ExplicitPathsAndSavingAgainWithoutAName) {
    vesk2test::TempDir dir;
    std::u16string path = vesk2::platform::ToUtf16((dir / "chain.acl").string());
    Ref<SExpression> list = Filled(new AclLike());
    list->SetStoreLocation(vesk2::sexp::kLocationExplicit);
    // These 43 bytes are longer than the 35 of kBytes, so a save that overwrote the file without
    // replacing it whole would leave a visible tail.
    vesk2test::WriteFile(dir / "chain.acl", "older and longer contents than the new ones");
    ASSERT_EQ(vesk2::stores::SaveToStore(*list, path.c_str()), vesk2::platform::kOk);
    EXPECT_EQ(vesk2test::ReadFile(dir / "chain.acl"), kBytes);
    list->AppendText("more");
    // A null name means the path remembered from the previous save, so the changed list goes back
    // to the same file.
    ASSERT_EQ(vesk2::stores::SaveToStore(*list, nullptr), vesk2::platform::kOk);
    // The new atom lands inside the outer list: the last parenthesis is cut off and "4:more)" put
    // in its place.
    EXPECT_EQ(vesk2test::ReadFile(dir / "chain.acl"),
              kBytes.substr(0, kBytes.size() - 1) + "4:more)");
    EXPECT_EQ(Entries(dir.path()), 1u);  // no temporary file left

    // A plain SExpression brings no extension, so the file is named exactly "plain". An empty list
    // is still written, as "()".
    Ref<SExpression> plain(new SExpression(nullptr));
    plain->SetStoreLocation(vesk2::sexp::kLocationExplicit);
    std::u16string bare = vesk2::platform::ToUtf16((dir / "plain").string());
    ASSERT_EQ(vesk2::stores::SaveToStore(*plain, bare.c_str()), vesk2::platform::kOk);
    EXPECT_EQ(vesk2test::ReadFile(dir / "plain"), "()");
}

TEST(Save, RefusalsTouchNothing) {
    fs::path home = Dir(vesk2::stores::GetHomeDirectory());
    fs::path global = Dir(vesk2::stores::GetGlobalDirectory());
    // Taken before the first refused save, so a store folder made on the way to a refusal would be
    // noticed as well as a file.
    std::size_t before = Entries(home) + Entries(global);
    vesk2test::TempDir dir;

    Ref<SExpression> list = Filled(new AclLike());
    // 7 is not a known location. The save fails before a path is chosen, which is why StoreFile is
    // still null afterwards.
    list->SetStoreLocation(7);
    EXPECT_EQ(vesk2::stores::SaveToStore(*list, u"x"), VESK2_ERR_FIND_DIR);
    EXPECT_EQ(list->StoreFile(), nullptr);
    list->SetStoreLocation(vesk2::sexp::StoreLocation::Global);
    // The location is valid now, so the empty name alone causes the refusal. SetStoreFile likewise
    // rejects null, whereas SaveToStore takes null to mean the remembered path.
    EXPECT_EQ(vesk2::stores::SaveToStore(*list, u""), VESK2_ERR_INVALID_PARAM);
    EXPECT_EQ(vesk2::stores::SetStoreFile(*list, nullptr), VESK2_ERR_INVALID_PARAM);
    EXPECT_EQ(Entries(home) + Entries(global), before);

    // No path set and no name; a folder in the file's place.
    list->SetStoreLocation(vesk2::sexp::kLocationExplicit);
    // Each failed open prints one line to standard output. Both failures below are captured
    // together, so the expected text has the line twice.
    testing::internal::CaptureStdout();
    EXPECT_EQ(vesk2::stores::SaveToStore(*list, nullptr), VESK2_ERR_FILE_OPEN);
    // The name "taken" gets ".acl" added, so the save is aimed at this folder. The folder must
    // survive, and the count of 1 shows that nothing was left beside it.
    fs::create_directory(dir / "taken.acl");
    std::u16string taken = vesk2::platform::ToUtf16((dir / "taken").string());
    EXPECT_EQ(vesk2::stores::SaveToStore(*list, taken.c_str()), VESK2_ERR_FILE_OPEN);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to open file\nFailed to open file\n");
    EXPECT_TRUE(fs::is_directory(dir / "taken.acl"));
    EXPECT_EQ(Entries(dir.path()), 1u);
}

// A save that fails at any step of the write (a write to the system, the
// sync, the rename) gives VESK2_ERR_WRITE_FILE and leaves the stored file as
// it was, with no temporary file beside it. The list is large enough for
// several writes of the file's buffer.
TEST(Save, AFailedWriteAtEveryStepLeavesTheStoredFile) {
    using vesk2::platform::IoStep;
    struct Kind {
        const char16_t* folder;
        const char16_t* extension;
    } kinds[] = {{u"acl", u".acl"}, {u"cert", u".cert"}, {u"crl", u".crl"}};
    struct Step {
        IoStep step;
        const char* name;
        int minimum;  // the failing runs at least expected
    } steps[] = {
        {IoStep::Write, "write", 3}, {IoStep::Sync, "sync", 1}, {IoStep::Rename, "rename", 1}};
    // Each atom is stored as "1000:" and 1000 bytes, 1005 in all. 200 of them and the two
    // parentheses make 201002 bytes.
    const std::string piece(1000, 'b');
    for (const Kind& kind : kinds) {
        vesk2test::TempDir dir;
        const std::string extension = vesk2::platform::ToUtf8(kind.extension);
        const fs::path stored = dir / ("store" + extension);
        const std::u16string path = vesk2::platform::ToUtf16(stored.string());
        Ref<SExpression> old(new StoredKind(kind.folder, kind.extension));
        old->SetStoreLocation(vesk2::sexp::kLocationExplicit);
        old->AppendText("old");
        Ref<SExpression> newer(new StoredKind(kind.folder, kind.extension));
        newer->SetStoreLocation(vesk2::sexp::kLocationExplicit);
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(newer->AppendText(piece.c_str()), vesk2::platform::kOk);
        for (const Step& step : steps) {
            // Puts the old contents back for each step, because the loop below ends with a
            // successful save of the newer list.
            ASSERT_EQ(vesk2::stores::SaveToStore(*old, path.c_str()), vesk2::platform::kOk);
            const std::string before = vesk2test::ReadFile(stored);
            int failures = 0;
            // Moves the fault one call further each round until the save finishes without meeting
            // it. With a single rename, n = 0 fails, n = 1 succeeds, and failures ends at 1. The
            // limit of 100 keeps the loop finite.
            for (std::int64_t n = 0; n < 100; ++n) {
                vesk2::platform::IoFailAt(step.step, n);
                const vesk2::platform::Result code =
                    vesk2::stores::SaveToStore(*newer, path.c_str());
                // Read while the fault is still set up, then the fault is switched off before the
                // checks, so it cannot strike outside the save being tested.
                const bool injected = vesk2::platform::IoFailureInjected();
                vesk2::platform::IoFailNever();
                if (!injected) {
                    EXPECT_EQ(code, vesk2::platform::kOk) << step.name;
                    EXPECT_EQ(vesk2test::ReadFile(stored).size(), 2 + 200 * (piece.size() + 5))
                        << step.name;
                    break;
                }
                ++failures;
                EXPECT_EQ(code, VESK2_ERR_WRITE_FILE) << step.name << " " << n << " " << extension;
                EXPECT_EQ(vesk2test::ReadFile(stored), before) << step.name << " " << n;
                // The stored file is the one entry allowed, so this catches a temporary file left
                // behind by the failed save.
                EXPECT_EQ(Entries(dir.path()), 1u) << step.name << " " << n;
            }
            // Guards against a test that passes without testing: if the fault were never met, the
            // first round would succeed and break with no failure checked.
            EXPECT_GE(failures, step.minimum) << step.name << " " << extension;
        }
    }
}

}  // namespace
