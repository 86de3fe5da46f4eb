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
#include "logging/log_settings.h"
#include "logging/logger_win.h"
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

std::string Message(int child, int line) {
    char text[128];
    std::snprintf(text, sizeof text, "KvVesk2::Test: child %d line %05d %s", child, line,
                  kPadding.c_str());
    return text;
}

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

// Bytes of the file's last line, with its line break.
std::size_t LastLineBytes(const std::string& bytes) {
    std::size_t end = bytes.size() - 4;  // before the final CR LF
    for (std::size_t i = end; i >= 2; i -= 2) {
        if (bytes[i - 2] == '\r' && bytes[i - 1] == 0 && bytes[i] == '\n' && bytes[i + 1] == 0) {
            return bytes.size() - (i + 2);
        }
        if (i == 2) break;
    }
    return bytes.size() - 2;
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

    // Oldest generation first.
    std::vector<fs::path> files;
    const std::u16string live = vesk2::ToUtf16(root.LogPath().string());
    for (std::uint32_t k = 99; k >= 1; --k) {
        fs::path p = vesk2::ToUtf8(KvOrnLogging::GenerationName(live, k));
        if (fs::exists(p)) files.push_back(p);
    }
    ASSERT_GE(files.size(), 10u) << "the test should overflow the file many times";
    ASSERT_LT(files.size(), 99u) << "no generation may have been dropped";
    for (const fs::path& p : files) {
        std::string bytes = vesk2test::ReadFile(p);
        EXPECT_GT(bytes.size(), kMaxBytes) << p << " was rotated before it was full";
        EXPECT_LE(bytes.size() - LastLineBytes(bytes), kMaxBytes) << p << " grew past its maximum";
    }
    files.push_back(root.LogPath());

    std::vector<int> next(kProcesses, 0);
    int started = 0, closed = 0;
    for (const fs::path& p : files) {
        for (const std::string& line : logtest::ReadLogLines(p)) {
            if (line.empty()) continue;  // the bare line break before a start banner
            LogLine parsed;
            ASSERT_TRUE(logtest::ParseLogLine(line, &parsed)) << line;
            if (parsed.text.rfind("***  LOGGING STARTED  ***", 0) == 0) {
                ++started;
                continue;
            }
            if (parsed.text == "***  LOG AUTO-CLOSED ***") {
                ++closed;
                continue;
            }
            int child = -1, number = -1;
            ASSERT_EQ(std::sscanf(parsed.text.c_str(), "KvVesk2::Test: child %d line %d", &child,
                                  &number),
                      2)
                << line;
            ASSERT_TRUE(child >= 0 && child < kProcesses) << line;
            ASSERT_EQ(parsed.text, Message(child, number)) << "a broken line";
            ASSERT_EQ(number, next[child]) << "child " << child << " lost or repeated a line";
            ++next[child];
        }
    }
    for (int c = 0; c < kProcesses; ++c) EXPECT_EQ(next[c], kLines) << "child " << c;
    EXPECT_EQ(started, kProcesses);
    EXPECT_EQ(closed, kProcesses);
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
    std::string object = vesk2::NamedMutex::ObjectName(
        KvOrnLogging::LogMutexName(vesk2::ToUtf16(root.LogPath().string()), false));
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
