// Several processes writing one log at once: every line whole, none lost,
// and one rotation for each time the file overflows.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "log_test_support.h"
#include "logging/log_settings.h"
#include "logging/logger_win.h"
#include "platform/text.h"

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
        KvOrnLogging::LoggerWin logger;
        logger.Init(u"vesk2", u"vesk2-64", 4, 0);
        for (int i = 0; i < kLines; ++i) {
            logger.Write(4, u"%s: child %d line %05d %hs", u"KvVesk2::Test", child, i,
                         kPadding.c_str());
        }
    }
    _exit(0);
}

TEST(MultiProcess, WritersNeverInterleaveLoseLinesOrRotateTwice) {
    LogRoot root(
        {{"", "LogMaxSizeKB", std::uint32_t(kMaxBytes / 1024)}, {"", "LogRotateCount", 99}});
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

}  // namespace
