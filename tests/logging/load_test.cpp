// SPDX-License-Identifier: Apache-2.0
// What a program that uses the library leaves in the log: loading
// libvesk2.so registers it with the logger, and exiting writes the closing
// banner.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "log_test_support.h"
#include "logging/log.h"

namespace {

namespace fs = std::filesystem;
using logtest::LogLine;

// Runs the probe program; with a folder it also makes a manifest context.
int RunProbe(const std::string& folder = "") {
    // The paths are built before fork, so the child has nothing to do but call execl or _exit.
    const std::string probe = std::string(VESK2_BIN_DIR) + "/vesk2_load_probe";
    const std::string library = std::string(VESK2_BIN_DIR) + "/libvesk2.so";
    pid_t pid = fork();
    if (pid == 0) {
        if (folder.empty()) {
            execl(probe.c_str(), probe.c_str(), library.c_str(), static_cast<char*>(nullptr));
        } else {
            // Four arguments with "context" third are what makes the probe create, set and delete
            // a manifest context; its exit codes 1 to 4 all end up as -1 here.
            execl(probe.c_str(), probe.c_str(), library.c_str(), "context", folder.c_str(),
                  static_cast<char*>(nullptr));
        }
        // Reached only when execl fails. _exit skips the exit handlers and stdio buffers copied
        // from the test process, which would otherwise run or be flushed twice.
        _exit(127);
    }
    int status = 0;
    // A failed fork stops the test before waitpid, which would take a pid of -1 as "any child".
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    // The result is the probe's pid, which exec leaves unchanged, so callers can compare it with
    // the pid in the log lines.
    return WEXITSTATUS(status) == 0 ? pid : -1;
}

// The default location: machine-wide for root, per-user otherwise.
fs::path DefaultLogPath() {
    const char* root = std::getenv(geteuid() == 0 ? "VESK2_COMMON_APPDATA" : "XDG_DATA_HOME");
    return logtest::LogPathUnder(root);
}

// Expects three lines: the bare line break, the start banner and the closing banner. Its ASSERTs
// leave only this function, so a caller goes on with its cleanup after a failure.
void ExpectOnlyBanners(const fs::path& path, int pid) {
    auto lines = logtest::ReadLogLines(path);
    ASSERT_EQ(lines.size(), 3u) << path;
    EXPECT_EQ(lines[0], "");
    LogLine start, end;
    ASSERT_TRUE(logtest::ParseLogLine(lines[1], &start)) << lines[1];
    ASSERT_TRUE(logtest::ParseLogLine(lines[2], &end)) << lines[2];
    EXPECT_EQ(start.pid, std::uint32_t(pid));
    EXPECT_EQ(start.mark, " I");
    // rfind with position 0 is a starts-with test; the offset and session that follow differ from
    // run to run.
    EXPECT_EQ(start.text.rfind("***  LOGGING STARTED  *** (UTC", 0), 0u) << start.text;
    EXPECT_EQ(end.mark + ": " + end.text, " I: ***  LOG AUTO-CLOSED ***");
}

// Without hives the log goes to the default folder, which outlives the test. The log and its mutex
// are therefore removed by hand, where other tests leave that to LogRoot.
TEST(LibraryLoad, ProgramThatOnlyLoadsTheLibraryLeavesTheBanners) {
    logtest::RemoveHives();
    int pid = RunProbe();
    ASSERT_GT(pid, 0);
    fs::path path = DefaultLogPath();
    ExpectOnlyBanners(path, pid);
    fs::remove(path);
    logtest::RemoveLogMutex(path);
}

// The last check needs the default location to be empty beforehand, so a log left there by another
// test would fail it.
TEST(LibraryLoad, RootPathMovesTheLog) {
    logtest::LogRoot root;
    int pid = RunProbe();
    ASSERT_GT(pid, 0);
    ExpectOnlyBanners(root.LogPath(), pid);
    EXPECT_FALSE(fs::exists(DefaultLogPath()));
}

// The temporary folder serves twice: the hives name it as RootPath, and the probe gets it as the
// folder of its manifest context.
TEST(LibraryLoad, LogLevelFiveInTheMachineHiveShowsTheLibrarysDebugMessages) {
    logtest::LogRoot root({{"", "LogLevel", 5}});
    int pid = RunProbe(root.Root().string());
    ASSERT_GT(pid, 0);
    auto lines = root.Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "");
    std::vector<std::string> texts;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        LogLine parsed;
        ASSERT_TRUE(logtest::ParseLogLine(lines[i], &parsed)) << lines[i];
        EXPECT_EQ(parsed.pid, std::uint32_t(pid));
        texts.push_back(parsed.mark + ": " + parsed.text);
    }
    EXPECT_EQ(texts[0].rfind(" I: ***  LOGGING STARTED  ***", 0), 0u) << texts[0];
    EXPECT_EQ(texts[1], " D: FailOnExtraEntries: Fail on extra entries is set.");
    EXPECT_EQ(texts[2], " I: ***  LOG AUTO-CLOSED ***");
}

// The facade over the process-wide logger, registered as the library
// registers itself, with "LogLevel" 5 in the machine hive. Run in a child
// process, whose logger is its own.
TEST(LibraryLoad, FacadeRegisteredLikeTheLibraryShowsDebugMessages) {
    // The hives are written before fork, so the child finds them. They are removed by the parent
    // alone, since the child leaves through _exit and runs no destructors.
    logtest::LogRoot root({{"", "LogLevel", 5}});
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        kv_orn_log_init(u"vesk2", u"vesk2-64", 4, 4);
        kv_orn_log_write(LogLevel::Debug, u"%s: Importing acl entries from global location",
                         u"KvVesk2::SExpression::CalcDir");
        kv_orn_log_write(LogLevel::Debug, u"%s: result %u for '%s'",
                         u"KvVesk2::Manifest::ReadManifest", 9u, u"m.sig");
        kv_orn_log_write(LogLevel::Verbose, u"%s: verbose", u"KvVesk2::Test");
        // Asked after the first writes, because a lazily opened logger has a provisional threshold
        // until then. With "LogLevel" 5, level 5 must pass and level 6 must not.
        bool enabled = kv_orn_log_is_enabled(5) && !kv_orn_log_is_enabled(6);
        kv_orn_log_shutdown();
        kv_orn_log_write(LogLevel::Fatal, u"after shutdown");
        // A failed expectation in the child would not reach the parent's test result, so the
        // outcome travels as the exit code.
        _exit(enabled ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto lines = root.Lines();
    // The blank line, two banners and two debug messages make five; the verbose message and the
    // one after shutdown must leave nothing.
    ASSERT_EQ(lines.size(), 5u);
    std::vector<std::string> texts;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        LogLine parsed;
        ASSERT_TRUE(logtest::ParseLogLine(lines[i], &parsed)) << lines[i];
        EXPECT_EQ(parsed.pid, std::uint32_t(pid));
        texts.push_back(parsed.mark + ": " + parsed.text);
    }
    EXPECT_EQ(texts[0].rfind(" I: ***  LOGGING STARTED  ***", 0), 0u);
    EXPECT_EQ(texts[1],
              " D: KvVesk2::SExpression::CalcDir: Importing acl entries from global location");
    EXPECT_EQ(texts[2], " D: KvVesk2::Manifest::ReadManifest: result 9 for 'm.sig'");
    EXPECT_EQ(texts[3], " I: ***  LOG AUTO-CLOSED ***");
}

}  // namespace
