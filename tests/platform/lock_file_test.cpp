// SPDX-License-Identifier: Apache-2.0
#include "platform/lock_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/text.h"
#include "support/other_user.h"
#include "support/temp_dir.h"

namespace {

using vesk2::platform::LockFile;
using vesk2::platform::MutexWait;

// Checks that LockFile gives one holder at a time its turn, between objects and between processes,
// and that it refuses a lock file others could reach. An object is bound to a path by Open, then
// takes turns with Wait and ends them with Release. Children made by fork report through their
// exit code, 0 for the expected result, and leave by _exit so that neither gtest's shutdown nor
// destructors run in them.
std::u16string Wide(const std::filesystem::path& path) {
    return vesk2::platform::ToUtf16(path.string());
}

TEST(LockFile, ExcludesOtherHoldersUntilReleasedOrTheHolderEnds) {
    vesk2test::TempDir dir;
    const std::u16string path = Wide(dir / "a.lock");
    LockFile a, b;
    int error = 0;
    ASSERT_TRUE(a.Open(path, &error));
    ASSERT_TRUE(b.Open(path, &error));
    struct stat st {};
    ASSERT_EQ(stat((dir / "a.lock").c_str(), &st), 0);
    // The file is created for its owner alone, the same condition under which Open accepts an
    // existing one.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(a.Wait(100), MutexWait::Acquired);
    // Both objects live in one process, so the lock has to belong to the object; a lock held by
    // the process, as with fcntl's classic record locks, would let b in.
    EXPECT_EQ(b.Wait(30), MutexWait::Timeout);
    // A child made by fork does not share the parent's turn through the
    // lock it inherited, nor ends it.
    pid_t forked = fork();
    ASSERT_GE(forked, 0);
    if (forked == 0) {
        // The child inherits a descriptor for the same open file, and an flock unlock through it
        // would end the parent's turn. Release must therefore do nothing to the lock here.
        a.Release();
        // After that the child counts as one more waiter and has to time out, because the parent
        // still holds the lock.
        _exit(a.Wait(10) == MutexWait::Timeout ? 0 : 1);
    }
    int forkedStatus = 0;
    ASSERT_EQ(waitpid(forked, &forkedStatus, 0), forked);
    EXPECT_TRUE(WIFEXITED(forkedStatus) && WEXITSTATUS(forkedStatus) == 0);
    // The child has ended and its copies of the descriptors are closed; a's turn must have
    // survived that too.
    EXPECT_EQ(b.Wait(10), MutexWait::Timeout);
    a.Release();
    EXPECT_EQ(b.Wait(100), MutexWait::Acquired);

    // A holder that ends without releasing leaves the lock free.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LockFile c;
        int e = 0;
        // Times out because b holds the lock in the parent.
        _exit(c.Open(path, &e) && c.Wait(10) == MutexWait::Timeout ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Freed before the next fork, so that the child can get the lock.
    b.Release();
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LockFile c;
        int e = 0;
        _exit(c.Open(path, &e) && c.Wait(100) == MutexWait::Acquired ? 0 : 1);  // never released
    }
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // After a holder that died the result is plain Acquired; NamedMutex reports Abandoned in that
    // case.
    EXPECT_EQ(a.Wait(100), MutexWait::Acquired);
    a.Release();
}

// The waiters queue in the file before they take its lock; a process that
// takes the file lock alone (an older version does) is still excluded, and
// excludes them.
TEST(LockFile, ExcludesHoldersOfTheFileLockAlone) {
    vesk2test::TempDir dir;
    const std::filesystem::path path = dir / "a.lock";
    LockFile queued;
    int error = 0;
    ASSERT_TRUE(queued.Open(Wide(path), &error));
    // Opened without O_CREAT, since queued.Open has already made the file. A separate open gives a
    // separate flock holder, even within one process.
    const int plain = open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(plain, 0);
    ASSERT_EQ(flock(plain, LOCK_EX), 0);
    EXPECT_EQ(queued.Wait(30), MutexWait::Timeout);
    ASSERT_EQ(flock(plain, LOCK_UN), 0);
    ASSERT_EQ(queued.Wait(100), MutexWait::Acquired);
    // LOCK_NB makes the call fail at once instead of blocking. The failure shows that queued holds
    // the file lock itself and not just a place in the queue.
    EXPECT_NE(flock(plain, LOCK_EX | LOCK_NB), 0);
    queued.Release();
    EXPECT_EQ(flock(plain, LOCK_EX | LOCK_NB), 0);
    close(plain);
}

TEST(LockFile, OnlyAPrivateFileInAProtectedFolderIsUsed) {
    struct Case {
        const char* what;
        unsigned folderMode;
        unsigned fileMode;  // 0: no file yet
    } cases[] = {
        {"a new file", 0755, 0},
        {"a folder anyone may write", 0777, 0},
        {"a sticky folder anyone may write", 01777, 0},
        {"a file others may read", 0755, 0644},
        {"a file its group may write", 0755, 0620},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vesk2test::TempDir dir;
        const std::filesystem::path folder = dir / "f";
        std::filesystem::create_directories(folder);
        // Set after creation, because the umask would have taken bits from the wider modes.
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        if (c.fileMode) {
            vesk2test::WriteFile(folder / "x.lock", "");
            ASSERT_EQ(chmod((folder / "x.lock").c_str(), c.fileMode), 0);
        }
        LockFile lock;
        int error = 0;
        // True for the first case alone: the folder must be closed to other writers, and a file
        // already there must not be open to others.
        const bool usable = c.folderMode == 0755 && c.fileMode == 0;
        EXPECT_EQ(lock.Open(Wide(folder / "x.lock"), &error), usable);
        if (!usable) {
            EXPECT_EQ(error, EACCES);
            // An object whose Open failed answers Wait with Failed, so a caller that missed the
            // error does not believe it has the lock.
            EXPECT_EQ(lock.Wait(10), MutexWait::Failed);
        }
    }
}

TEST(LockFile, AnotherUserCanNeitherOpenNorReplaceIt) {
    vesk2test::OtherUser other;
    std::string why;
    if (!vesk2test::FindOtherUser(&other, &why)) GTEST_SKIP() << why;
    vesk2test::TempDir dir;
    chmod(dir.path().c_str(), 0755);
    // With the folder at 0755 the other user can enter it, and 0711 lets them pass through the
    // root without listing it. A refusal below then comes from the lock file and its folder, not
    // from an unreachable path.
    chmod(vesk2test::IsolatedRoot().c_str(), 0711);
    const std::filesystem::path path = dir / "x.lock";
    LockFile mine;
    int error = 0;
    ASSERT_TRUE(mine.Open(Wide(path), &error));
    // The exit code tells which attempt got through: 1 the lock, 2 a plain read, 3 the removal.
    EXPECT_EQ(vesk2test::RunAsOtherUser(other,
                                        [&] {
                                            LockFile theirs;
                                            int e = 0;
                                            if (theirs.Open(Wide(path), &e)) return 1;
                                            if (open(path.c_str(), O_RDONLY) >= 0) return 2;
                                            // Removing a file depends on write permission for its
                                            // folder, which 0755 keeps from the other user, and
                                            // not on the file's mode.
                                            if (unlink(path.c_str()) == 0) return 3;
                                            return 0;
                                        }),
              0);
    // Their own file in the folder is not used by root either.
    ASSERT_EQ(chown(path.c_str(), other.uid, other.gid), 0);
    LockFile again;
    EXPECT_FALSE(again.Open(Wide(path), &error));
}

}  // namespace
