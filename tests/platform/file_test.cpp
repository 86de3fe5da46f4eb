// SPDX-License-Identifier: Apache-2.0
#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <filesystem>
#include <new>
#include <string>
#include <utility>

#include "platform/memory.h"
#include "platform/text.h"
#include "support/temp_dir.h"

namespace {

// Runs the file functions, the File class and AtomicFileWriter against real files in temporary
// folders. The platform calls take UTF-16 paths, so a path goes through Wide on its way in, while
// results are checked by another route: std::filesystem, stat or the test helpers. Steps within a
// test build on the files that earlier steps left, so their order matters. State of the whole
// process, such as the umask or an armed allocation failure, is put back before the checks that
// could be disturbed by it.
std::u16string Wide(const std::filesystem::path& path) {
    return vesk2::platform::ToUtf16(path.string());
}

// The path with '\\' for '/' where the system takes both (Windows); on Linux,
// where '\\' is a character of a name, the path as it is.
std::u16string Backslashed(std::u16string path) {
#if defined(_WIN32)
    for (auto& c : path) c = c == u'/' ? u'\\' : c;
#endif
    return path;
}

TEST(File, FoldersStatusAndRemoval) {
    vesk2test::TempDir dir;
    std::u16string folder = Backslashed(Wide(dir / "sub"));
    EXPECT_EQ(vesk2::platform::CreateFolder(folder.c_str(), 0755),
              vesk2::platform::FolderResult::Created);
    EXPECT_EQ(vesk2::platform::CreateFolder(folder.c_str(), 0755),
              vesk2::platform::FolderResult::AlreadyExists);
    // The parent is missing too. CreateFolder makes the last component alone, so this fails
    // instead of building the chain.
    EXPECT_EQ(vesk2::platform::CreateFolder(Wide(dir / "no/such/parent").c_str(), 0755),
              vesk2::platform::FolderResult::Failed);
    vesk2test::WriteFile(dir / "file", "12345");
    // A name taken by a file is Failed, not AlreadyExists, so a caller that gets AlreadyExists can
    // count on a folder being there.
    EXPECT_EQ(vesk2::platform::CreateFolder(Wide(dir / "file").c_str(), 0755),
              vesk2::platform::FolderResult::Failed);
    vesk2::platform::FileStatus status;
    ASSERT_TRUE(vesk2::platform::GetFileStatus(Backslashed(Wide(dir / "file")).c_str(), &status));
    EXPECT_FALSE(status.isDirectory);
    EXPECT_EQ(status.size, 5u);
    ASSERT_TRUE(vesk2::platform::GetFileStatus(folder.c_str(), &status));
    EXPECT_TRUE(status.isDirectory);
    EXPECT_FALSE(vesk2::platform::PathExists(Wide(dir / "missing").c_str()));
#if !defined(_WIN32)
    // One folder of that name, not a folder "a" holding "b".
    const std::u16string named = Wide(dir.path()) + u"/a\\b";
    EXPECT_EQ(vesk2::platform::CreateFolder(named.c_str(), 0755),
              vesk2::platform::FolderResult::Created);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a\\b"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a"));
#endif
    // A null path is answered with false, like a missing one.
    EXPECT_FALSE(vesk2::platform::PathExists(nullptr));
    EXPECT_TRUE(vesk2::platform::RemoveFile(Wide(dir / "file").c_str()));
    // The first call took the file away; removing a missing file counts as a failure.
    EXPECT_FALSE(vesk2::platform::RemoveFile(Wide(dir / "file").c_str()));
    // The folder is empty, so it is refused for being a folder and not for its contents.
    EXPECT_FALSE(vesk2::platform::RemoveFile(folder.c_str()));
}

TEST(File, ReadFileLimitedResults) {
    vesk2test::TempDir dir;
    vesk2test::WriteFile(dir / "f", "abcdef");
    unsigned char* data = nullptr;
    std::size_t size = 0;
    // The limit is inclusive: six bytes pass with a limit of 6, and fail below with a limit of 5.
    EXPECT_EQ(vesk2::platform::ReadFileLimited(Wide(dir / "f").c_str(), 6, &data, &size),
              vesk2::platform::ReadFileResult::Ok);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "abcdef");
    // The caller owns the buffer and returns it with MemFree. The variable keeps the stale
    // address, which the last check of this test relies on.
    vesk2::platform::MemFree(data);
    EXPECT_EQ(vesk2::platform::ReadFileLimited(Wide(dir / "f").c_str(), 5, &data, &size),
              vesk2::platform::ReadFileResult::TooLarge);
    EXPECT_EQ(vesk2::platform::ReadFileLimited(Wide(dir / "g").c_str(), 5, &data, &size),
              vesk2::platform::ReadFileResult::StatFailed);
    // A folder has a status, so the call gets past StatFailed and fails at reading. The limit of 1
    // << 20 (1048576) is high enough that the size a folder reports does not give TooLarge first.
    EXPECT_EQ(vesk2::platform::ReadFileLimited(Wide(dir.path()).c_str(), 1 << 20, &data, &size),
              vesk2::platform::ReadFileResult::ReadFailed);
    // The variable still held the freed address after the first read, so null here means a failing
    // call stored it. A caller may then not free the old block twice.
    EXPECT_EQ(data, nullptr);
}

// Reading stops early only at the size the file had when opened: bytes
// appended after opening are still read, and a file read in pieces ends
// with its short last piece.
TEST(File, ReadsToTheEndEvenPastTheOpenedSize) {
    vesk2test::TempDir dir;
    vesk2test::WriteFile(dir / "f", "abc");
    vesk2::platform::File file;
    ASSERT_TRUE(file.OpenRead(Wide(dir / "f").c_str()));
    vesk2test::WriteFile(dir / "f", "abcdefgh");  // same file, now longer
    char buffer[16];
    // The file had three bytes when opened, so this read of four crosses the old end and already
    // includes the appended 'd'.
    EXPECT_EQ(file.Read(buffer, 4), 4);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "efgh");
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0);

    // 70000 is two full pieces of 32768 and a last one of 4464, so the loop below meets both full
    // and short reads.
    std::string content(70000, 'x');
    vesk2test::WriteFile(dir / "g", content);
    // The object still holds the first file, so OpenRead has to accept being called again without
    // a Close.
    ASSERT_TRUE(file.OpenRead(Wide(dir / "g").c_str()));
    std::string piece(32768, '\0');
    // Signed, so that the loop ends at 0, the end of the file, and on a negative result as well;
    // the total then shows what is missing.
    std::int64_t total = 0, got = 0;
    while ((got = file.Read(piece.data(), piece.size())) > 0) total += got;
    EXPECT_EQ(total, 70000);
}

TEST(File, WritesAreBufferedAndFailuresReported) {
    vesk2test::TempDir dir;
    vesk2::platform::File file;
    ASSERT_TRUE(file.OpenWrite(Wide(dir / "out").c_str()));
    // The large block is written between two small ones: if it overtook a "head" still waiting in
    // the buffer, the comparison of the contents would show it.
    std::string big(200000, 'q');
    EXPECT_TRUE(file.Write("head", 4));
    EXPECT_TRUE(file.Write(big.data(), big.size()));
    EXPECT_TRUE(file.Write("tail", 4));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(vesk2test::ReadFile(dir / "out"), "head" + big + "tail");
    EXPECT_FALSE(file.Write("x", 1));  // closed

    // On Linux a write to this device fails as if the disk were full; where there is no such
    // device the check is left out.
    if (std::filesystem::exists("/dev/full")) {
        vesk2::platform::File full;
        ASSERT_TRUE(full.OpenWrite(u"/dev/full"));
        // The result is not checked, because one byte may get no further than the buffer. The
        // failure has to come out of Close at the latest.
        full.Write("x", 1);
        EXPECT_FALSE(full.Close());
    }
}

TEST(File, AtomicReplaceTouchesTheTargetOnlyOnCommit) {
    vesk2test::TempDir dir;
    std::u16string target = Wide(dir / "store.crl");
    vesk2test::WriteFile(dir / "store.crl", "old");
    {
        // The writer has a scope of its own so that its destructor runs without a Commit.
        vesk2::platform::AtomicFileWriter writer;
        ASSERT_TRUE(writer.Begin(target.c_str(), 0644));
        writer.Output().Write("half", 4);
        EXPECT_EQ(vesk2test::ReadFile(dir / "store.crl"), "old");
    }  // abandoned: removed
    EXPECT_EQ(vesk2test::ReadFile(dir / "store.crl"), "old");
    EXPECT_TRUE(vesk2::platform::ReplaceFile(Backslashed(target).c_str(), "new bytes", 9, 0644));
    EXPECT_EQ(vesk2test::ReadFile(dir / "store.crl"), "new bytes");
    // No data and no earlier target: the replacement still creates the file, empty.
    EXPECT_TRUE(vesk2::platform::ReplaceFile(Wide(dir / "fresh").c_str(), "", 0, 0644));
    EXPECT_EQ(vesk2test::ReadFile(dir / "fresh"), "");
    int entries = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++entries;
    }
    // The two are "store.crl" and "fresh"; a temporary file left in this folder would be a third.
    EXPECT_EQ(entries, 2);  // no temporary file left behind
    EXPECT_FALSE(
        vesk2::platform::ReplaceFile(Wide(dir / "no/such/dir/file").c_str(), "x", 1, 0644));
}

// With the n-th allocation failing, for every n: a replacement either
// happens whole or fails with the memory exception, the target keeps its old
// bytes unless it succeeded, and no temporary file is left, also when the
// writer is abandoned (its destructor must not need memory).
TEST(File, AtomicReplaceWithoutMemoryLeavesNothingHalfDone) {
    vesk2test::TempDir dir;
    const std::u16string target = Wide(dir / "store.crl");
    // n is the number of allocations that succeed before the failures begin. If the replacement
    // needs k allocations, rounds 0 to k - 1 run into a failure and round k is the first to run
    // clean, which ends the loop.
    for (std::int64_t n = 0;; ++n) {
        // Restored before the failure is armed, since the helper's own allocations would count and
        // could fail.
        vesk2test::WriteFile(dir / "store.crl", "old");
        bool replaced = false, exhausted = false;
        vesk2::platform::MemFailAfter(n);
        try {
            // Declared inside the try block, so the destructor runs while allocations still fail,
            // also when an exception unwinds it.
            vesk2::platform::AtomicFileWriter writer;
            if (writer.Begin(target.c_str(), 0644) && writer.Output().Write("new", 3)) {
                replaced = writer.Commit();
            }
        } catch (const std::bad_alloc&) {
            exhausted = true;
        }
        // The failure is disarmed before the checks, because reading the folder and reporting
        // through gtest allocate too.
        const bool injected = vesk2::platform::MemFailureInjected();
        vesk2::platform::MemFailNever();
        EXPECT_EQ(vesk2test::ReadFile(dir / "store.crl"), replaced ? "new" : "old")
            << "after " << n << " allocations";
        int entries = 0;
        for (auto& entry : std::filesystem::directory_iterator(dir.path())) {
            (void)entry;
            ++entries;
        }
        EXPECT_EQ(entries, 1) << "a temporary file is left after " << n << " allocations";
        // The failing turn never came, so nothing excuses a failed replacement in this round.
        if (!injected) {
            EXPECT_TRUE(replaced);
            EXPECT_FALSE(exhausted);
            break;
        }
        // Keeps the loop finite if the failures never stop coming.
        ASSERT_LT(n, 1000) << "no end";
    }
}

#if !defined(_WIN32)
// File modes, the umask, chmod and chown are Linux's; on Windows the access
// rules of a new file are its folder's.
TEST(File, CreatedFoldersAndFilesHaveExactlyTheirModeWhateverTheUmask) {
    // With mask 0 a mode that is too wide is not hidden by the umask; with 077 a mode merely
    // passed at creation would lose bits, 0755 becoming 0700 and 0644 becoming 0600.
    for (mode_t mask : {mode_t(0), mode_t(077)}) {
        SCOPED_TRACE(mask);
        vesk2test::TempDir dir;
        // The umask belongs to the whole process. The checks up to its restoration are EXPECT and
        // not ASSERT, so a failed one cannot leave the test with the mask still changed.
        const mode_t saved = umask(mask);
        EXPECT_EQ(vesk2::platform::CreateFolder(Wide(dir / "wide").c_str(), 0755),
                  vesk2::platform::FolderResult::Created);
        EXPECT_EQ(vesk2::platform::CreateFolder(Wide(dir / "own").c_str(), 0700),
                  vesk2::platform::FolderResult::Created);
        EXPECT_TRUE(vesk2::platform::ReplaceFile(Wide(dir / "shared").c_str(), "x", 1, 0644));
        EXPECT_TRUE(vesk2::platform::ReplaceFile(Wide(dir / "private").c_str(), "x", 1, 0600));
        umask(saved);
        for (auto [name, mode] : {std::pair{"wide", 0755u}, std::pair{"own", 0700u},
                                  std::pair{"shared", 0644u}, std::pair{"private", 0600u}}) {
            struct stat st {};
            ASSERT_EQ(stat((dir / name).c_str(), &st), 0);
            // 07777 keeps the permission bits with setuid, setgid and sticky, and drops the file
            // type.
            EXPECT_EQ(st.st_mode & 07777, mode) << name;
        }
        // An existing folder keeps its mode.
        chmod((dir / "own").c_str(), 0750);
        EXPECT_EQ(vesk2::platform::CreateFolder(Wide(dir / "own").c_str(), 0700),
                  vesk2::platform::FolderResult::AlreadyExists);
        struct stat st {};
        ASSERT_EQ(stat((dir / "own").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0750u);
    }
}

TEST(File, WriteProtection) {
    using vesk2::platform::WriteProtection;
    vesk2test::TempDir dir;
    // What decides is a write bit for the group or for others. The sticky bit does not help: it
    // restricts deleting and renaming, but others can still add files.
    struct Case {
        const char* name;
        bool folder;
        unsigned mode;
        WriteProtection expected;
    } cases[] = {
        {"file", false, 0644, WriteProtection::Protected},
        {"private", false, 0600, WriteProtection::Protected},
        {"group", false, 0664, WriteProtection::WritableByOthers},
        {"others", false, 0646, WriteProtection::WritableByOthers},
        {"folder", true, 0755, WriteProtection::Protected},
        {"open", true, 0777, WriteProtection::WritableByOthers},
        {"sticky", true, 01777, WriteProtection::WritableByOthers},
    };
    for (const Case& c : cases) {
        const std::filesystem::path path = dir / c.name;
        if (c.folder) {
            std::filesystem::create_directory(path);
        } else {
            vesk2test::WriteFile(path, "");
        }
        // Set explicitly, because the modes given at creation pass through the umask.
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        EXPECT_EQ(vesk2::platform::GetWriteProtection(Wide(path).c_str()), c.expected) << c.name;
    }
    EXPECT_EQ(vesk2::platform::GetWriteProtection(Wide(dir / "missing").c_str()),
              WriteProtection::NoStatus);
    // A link is judged by what it names.
    std::filesystem::create_symlink(dir / "open", dir / "link");
    EXPECT_EQ(vesk2::platform::GetWriteProtection(Wide(dir / "link").c_str()),
              WriteProtection::WritableByOthers);
    // Giving a file away takes root. The mode is still 0644, which was Protected above, so the
    // changed owner alone accounts for the new result.
    if (geteuid() == 0) {
        ASSERT_EQ(chown((dir / "file").c_str(), 64999, 64999), 0);
        EXPECT_EQ(vesk2::platform::GetWriteProtection(Wide(dir / "file").c_str()),
                  WriteProtection::OwnedByOther);
    }
}

#endif

}  // namespace
