// SPDX-License-Identifier: Apache-2.0
// Several processes writing one log at once: every line whole, none lost,
// and one rotation for each time the file overflows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "log_test_support.h"
#include "logging/file_logger.h"
#include "logging/log_settings.h"
#include "platform/named_mutex.h"
#include "platform/text.h"
#include "support/other_user.h"

namespace {

namespace fs = std::filesystem;
using logtest::LogLine;
using logtest::LogRoot;

constexpr int kProcesses = 4;
constexpr int kLines = 3000;
constexpr std::uint64_t kMaxBytes = 64 * 1024;
const std::string kPadding = "-----------------------------------------------:";

[[noreturn]] void RunChild(int child, int startFd) {
    char go;
    if (read(startFd, &go, 1) < 0) _exit(3);  // returns 0 when the parent closes the pipe
    {
        vesk2::log::FileLogger logger;
        logger.Init(u"vesk2", u"vesk2-64", 4, 0);
        for (int i = 0; i < kLines; ++i) {
            logger.Write(4, u"%s: child %d line %05d %hs", u"KvVesk2::Test", child, i,
                         kPadding.c_str());
        }
    }
    _exit(0);
}

std::vector<logtest::Setting> Rotating() {
    return {{"", "LogMaxSizeKB", std::uint32_t(kMaxBytes / 1024)}, {"", "LogRotateCount", 99}};
}

// Runs the writers on the log of `root` and checks every line and file.
void WriteAtOnceAndCheck(const LogRoot& root) {
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> children;
    for (int c = 0; c < kProcesses; ++c) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(start[1]);
            RunChild(c, start[0]);
        }
        children.push_back(pid);
    }
    close(start[0]);
    close(start[1]);  // all start together
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    logtest::ExpectWholeLinesOfEachWriter(root, kProcesses, kLines, kMaxBytes, kPadding);
}

TEST(MultiProcess, WritersNeverInterleaveLoseLinesOrRotateTwice) {
    LogRoot root(Rotating());
    WriteAtOnceAndCheck(root);
}

// The same when another user made the log's mutex object first: the
// writers still take turns.
TEST(MultiProcess, WritersTakeTurnsWhenAnotherUserHoldsTheMutexName) {
    vesk2test::OtherUser other;
    std::string why;
    if (!vesk2test::FindOtherUser(&other, &why)) GTEST_SKIP() << why;
    LogRoot root(Rotating());
    std::string object = vesk2::platform::NamedMutex::ObjectName(
        vesk2::log::LogMutexName(vesk2::platform::ToUtf16(root.LogPath().string()), false));
    ASSERT_EQ(vesk2test::RunAsOtherUser(other,
                                        [&] {
                                            int fd = shm_open(object.c_str(),
                                                              O_RDWR | O_CREAT | O_EXCL, 0600);
                                            if (fd < 0) return 1;
                                            close(fd);
                                            return 0;
                                        }),
              0);
    WriteAtOnceAndCheck(root);
}

}  // namespace
