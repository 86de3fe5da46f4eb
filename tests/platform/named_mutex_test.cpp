// SPDX-License-Identifier: Apache-2.0
#include "platform/named_mutex.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/text.h"

namespace {

using vesk2::platform::MutexWait;
using vesk2::platform::NamedMutex;

// Checks NamedMutex between handles and processes, when its owner dies, when others could write
// its object, and in how names are mapped. The mutex lives in a shared memory object that outlasts
// the processes using it, so names carry the process id to keep parallel runs apart, and Removed
// clears them away afterwards.
std::u16string UniqueName(const char* what) {
    return u"Global\\vesk2-test-" + vesk2::platform::ToUtf16(what) + u"-" +
           vesk2::platform::ToUtf16(std::to_string(getpid()));
}

// Declared first in a test, so it is destroyed last, after the handles, and also when an ASSERT
// returns early. A child that leaves by _exit skips it and does not remove the name from under the
// parent.
struct Removed {
    std::u16string name;
    ~Removed() { NamedMutex::Remove(name); }
};

TEST(NamedMutex, SerializesHandlesAndTimesOut) {
    Removed r{UniqueName("wait")};
    NamedMutex a, b;
    int error = 0;
    ASSERT_TRUE(a.Open(r.name, &error));
    ASSERT_TRUE(b.Open(r.name, &error));
    ASSERT_EQ(a.Wait(500), MutexWait::Acquired);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(b.Wait(50) == MutexWait::Timeout ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    a.Release();
    EXPECT_EQ(b.Wait(500), MutexWait::Acquired);
    b.Release();
}

TEST(NamedMutex, OwnerThatDiesLeavesItAbandoned) {
    Removed r{UniqueName("abandon")};
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        NamedMutex m;
        int error = 0;
        // The child ends while it owns the mutex, without a Release.
        _exit(m.Open(r.name, &error) && m.Wait(500) == MutexWait::Acquired ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    NamedMutex m;
    int error = 0;
    ASSERT_TRUE(m.Open(r.name, &error));
    EXPECT_EQ(m.Wait(500), MutexWait::Abandoned);
    // Abandoned grants ownership as Acquired does, so it has to be released too.
    m.Release();
    EXPECT_EQ(m.Wait(500), MutexWait::Acquired);  // consistent again
    m.Release();
}

TEST(NamedMutex, ObjectOthersCanWriteIsNotUsed) {
    Removed r{UniqueName("squat")};
    std::string object = NamedMutex::ObjectName(r.name);
    int fd = shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    // The mode given to shm_open passes through the umask; fchmod makes sure that others really
    // can write.
    ASSERT_EQ(fchmod(fd, 0666), 0);
    ASSERT_EQ(ftruncate(fd, 4096), 0);
    close(fd);
    NamedMutex m;
    int error = 0;
    EXPECT_FALSE(m.Open(r.name, &error));
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(m.Wait(10), MutexWait::Failed);
}

TEST(NamedMutex, ObjectNames) {
    EXPECT_EQ(NamedMutex::ObjectName(u"Global\\KvOrnLogging__var_log_a.log"),
              "/Global_KvOrnLogging__var_log_a.log");
    EXPECT_EQ(NamedMutex::ObjectName(u"a/b\\c"), "/a_b_c");
    // The two names differ in their last character alone, so simply cutting them to 240 would make
    // them equal. The limit stays below the 255 bytes Linux allows for a file name.
    std::u16string longA(300, u'a'), longB = longA;
    longB.back() = u'b';
    std::string a = NamedMutex::ObjectName(longA), b = NamedMutex::ObjectName(longB);
    EXPECT_LE(a.size(), 240u);
    EXPECT_NE(a, b);
}

}  // namespace
