// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "log_test_support.h"
#include "logging/file_logger.h"
#include "logging/log.h"
#include "logging/log_settings.h"
#include "platform/ansi_text.h"
#include "platform/debug_output.h"
#include "platform/memory.h"
#include "platform/text.h"

namespace {

using logtest::LogLine;
using logtest::LogRoot;
using logtest::ParseLogLine;
using vesk2::log::FileLogger;

// Option bit that puts off opening the log until the first write, or until the logger is
// destroyed.
constexpr std::uint32_t kLazy = 4;

// The system's identities of the caller, and its last-error value (errno on
// Linux, the thread's last-error code on Windows).
#if defined(_WIN32)
std::uint32_t OsProcessId() {
    return GetCurrentProcessId();
}
std::uint32_t OsThreadId() {
    return GetCurrentThreadId();
}
void SetCallerError(int value) {
    SetLastError(DWORD(value));
}
int CallerError() {
    return int(GetLastError());
}
#else
std::uint32_t OsProcessId() {
    return std::uint32_t(getpid());
}
std::uint32_t OsThreadId() {
    return std::uint32_t(gettid());
}
void SetCallerError(int value) {
    errno = value;
}
int CallerError() {
    return errno;
}
#endif

// The default options and level 4 are the usual case. Nothing is written yet with kLazy, so a test
// can still look at the state before opening.
std::unique_ptr<FileLogger> Registered(std::uint32_t options = kLazy, std::uint32_t level = 4) {
    auto logger = std::make_unique<FileLogger>();
    logger->Init(u"vesk2", u"vesk2-64", level, options);
    return logger;
}

// The marks and texts of the lines, timestamps checked and removed; a bare
// line break stays "".
std::vector<std::string> Texts(const std::vector<std::string>& lines) {
    // Every line must carry the ids of the calling process and thread, so this suits only logs
    // written by the test's own thread.
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        if (line.empty()) {
            out.push_back("");
            continue;
        }
        LogLine parsed;
        EXPECT_TRUE(ParseLogLine(line, &parsed)) << line;
        EXPECT_EQ(parsed.pid, OsProcessId());
        EXPECT_EQ(parsed.tid, OsThreadId());
        out.push_back(parsed.mark + ": " + parsed.text);
    }
    return out;
}

// The offset between the two checked parts depends on the zone and the session differs between
// runs, so neither value is compared.
bool IsStartBanner(const std::string& text, const std::string& mark = " I") {
    return text.rfind(mark + ": ***  LOGGING STARTED  *** (UTC", 0) == 0 &&
           text.find(", session: 0x") != std::string::npos;
}

// While the open is pending the threshold is 6, so a level 5 message gets far enough to open the
// log. Opening settles the threshold at 4, and the very message that caused it is then dropped.
TEST(Logger, LazyOpenWritesTheBannerAndDropsTheFirstDebugMessage) {
    LogRoot root;
    auto logger = Registered();
    EXPECT_EQ(logger->Threshold(), 6);
    EXPECT_FALSE(std::filesystem::exists(root.LogPath()));
    logger->Write(5, u"%s: not shown", u"KvVesk2::Test");
    EXPECT_EQ(logger->Threshold(), 4);
    logger->Write(4, u"%s: shown %d", u"KvVesk2::Test", 7);
    // Destroying the logger writes the closing banner, so this has to come before the file is
    // read.
    logger.reset();
    auto texts = Texts(root.Lines());
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "");
    EXPECT_TRUE(IsStartBanner(texts[1])) << texts[1];
    EXPECT_EQ(texts[2], " I: KvVesk2::Test: shown 7");
    EXPECT_EQ(texts[3], " I: ***  LOG AUTO-CLOSED ***");
}

TEST(Logger, UnloadWithoutMessagesOpensTheLogForTheClosingBanner) {
    LogRoot root;
    // No message was written, so the destructor itself has to open the log, which brings the start
    // banner with it.
    Registered().reset();
    auto texts = Texts(root.Lines());
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "");
    EXPECT_TRUE(IsStartBanner(texts[1]));
    EXPECT_EQ(texts[2], " I: ***  LOG AUTO-CLOSED ***");
}

TEST(Logger, LogLevelFiveShowsDebugMessagesWithTheirMarks) {
    LogRoot root({{"", "LogLevel", 5}});
    auto logger = Registered();
    // Nine writes give seven lines, because 6 and 7 lie above the threshold of 5. Levels below 1
    // pass and get a blank mark.
    for (int level : {-1, 0, 1, 2, 3, 4, 5, 6, 7}) {
        logger->Write(level, u"%s: level %d", u"KvVesk2::Manifest::ReadManifest", level);
    }
    logger.reset();
    auto texts = Texts(root.Lines());
    std::vector<std::string> expected = {
        "  : KvVesk2::Manifest::ReadManifest: level -1",
        "  : KvVesk2::Manifest::ReadManifest: level 0",
        "*F: KvVesk2::Manifest::ReadManifest: level 1",
        "*E: KvVesk2::Manifest::ReadManifest: level 2",
        ".W: KvVesk2::Manifest::ReadManifest: level 3",
        " I: KvVesk2::Manifest::ReadManifest: level 4",
        " D: KvVesk2::Manifest::ReadManifest: level 5",
        " I: ***  LOG AUTO-CLOSED ***",
    };
    // The first write opened the file: blank line and banner come first.
    ASSERT_EQ(texts.size(), expected.size() + 2);
    EXPECT_EQ(texts[0], "");
    EXPECT_TRUE(IsStartBanner(texts[1]));
    // The first two entries are skipped because the banner's text varies and was checked above.
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 2, texts.end()), expected);
}

#if !defined(_WIN32)
// The C library's TZ rules set the zone here; Windows reads its own time-zone
// information, which a test cannot change for one process.
TEST(Logger, BannerShowsTheLocalOffset) {
    // TZ counts westwards, so "IST-5:30" lies 5:30 east of UTC. West of UTC the hours and the
    // minutes each carry the sign: -210 minutes show as -3:-30. Option 16 makes the banner give
    // UTC+00:00 and the zone as a separate local offset.
    struct Case {
        const char* zone;
        std::uint32_t options;
        std::string banner;
    } cases[] = {
        {"IST-5:30", kLazy, "(UTC+5:30, session: 0x"},
        {"<-0330>3:30", kLazy, "(UTC-3:-30, session: 0x"},
        {"UTC0", kLazy, "(UTC+0:00, session: 0x"},
        {"IST-5:30", kLazy | 16, "(UTC+00:00, local:+5:30, session: 0x"},
        {"<-0330>3:30", kLazy | 16, "(UTC+00:00, local:-3:-30, session: 0x"},
    };
    const char* saved = std::getenv("TZ");
    // The value is copied because setenv may invalidate the pointer from getenv. The pointer is
    // later used only to tell an unset variable from an empty one.
    std::string savedZone = saved ? saved : "";
    for (const Case& c : cases) {
        LogRoot root;
        setenv("TZ", c.zone, 1);
        // Makes the C library take over the zone just set.
        tzset();
        Registered(c.options).reset();
        auto texts = Texts(root.Lines());
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_NE(texts[1].find(c.banner), std::string::npos) << texts[1];
    }
    // A variable that was unset is removed again, since an empty TZ is not the same as none.
    if (saved) {
        setenv("TZ", savedZone.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}
#endif

// Option 2 moves both banners from level 4 to level 5. At threshold 4 the start banner is dropped
// along with its blank line, so the message stands alone. The inner block ends the first LogRoot,
// and with it its hives, before the second writes its own.
TEST(Logger, BannersAtDebugLevelWithOptionTwo) {
    {
        LogRoot root;  // default level 4: the banners at level 5 are filtered
        auto logger = Registered(kLazy | 2);
        logger->Write(4, u"x");
        logger.reset();
        EXPECT_EQ(Texts(root.Lines()), (std::vector<std::string>{" I: x"}));
    }
    LogRoot root({{"", "LogLevel", 5}});
    Registered(kLazy | 2).reset();
    auto texts = Texts(root.Lines());
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_TRUE(IsStartBanner(texts[1], " D"));
    EXPECT_EQ(texts[2], " D: ***  LOG AUTO-CLOSED ***");
}

// Without kLazy the hive is read during Init, so its "LogLevel" 3 replaces the 6 passed in at
// once. The file appears only with the first line that passes the threshold, and the closing
// banner is filtered like the start banner.
TEST(Logger, OpensAtOnceWithoutLazyOption) {
    LogRoot root({{"", "LogLevel", 3}});
    auto logger = Registered(0, 6);
    EXPECT_EQ(logger->Threshold(), 3);
    // The banner level (4) is filtered at threshold 3: nothing written yet.
    EXPECT_FALSE(std::filesystem::exists(root.LogPath()));
    logger->Write(3, u"%s", u"warned");
    logger->Write(4, u"%s", u"dropped");
    logger.reset();
    EXPECT_EQ(Texts(root.Lines()), (std::vector<std::string>{".W: warned"}));
}

// A second Init counts only while the open is still pending. The log therefore lies under "other",
// and the path of the first names must not exist.
TEST(Logger, CloseEndsLoggingAndASecondInitIsIgnoredWhileOpen) {
    LogRoot root;
    auto logger = Registered(kLazy);
    logger->Init(u"other", u"other-64", 4, kLazy);  // still pending: replaces the names
    logger->Write(4, u"first");
    logger->Init(u"vesk2", u"vesk2-64", 4, kLazy);  // open: ignored
    logger->Write(4, u"second");
    // An explicit Close writes its own closing banner. Neither the later write nor the destructor
    // may add a line after it, not even at level 1.
    logger->Close();
    logger->Write(1, u"after close");
    logger.reset();
    EXPECT_FALSE(std::filesystem::exists(root.LogPath()));
    auto texts =
        Texts(logtest::ReadLogLines(logtest::LogPathUnder(root.Root(), "other", "other-64")));
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 2, texts.end()),
              (std::vector<std::string>{" I: first", " I: second", " I: ***  LOGGING ENDED  ***"}));
    // LogRoot removes only the mutex of the default names, so the one for the other path is
    // removed here.
    logtest::RemoveLogMutex(logtest::LogPathUnder(root.Root(), "other", "other-64"));
}

// The longest text that fits has 131071 characters, or 131072 with its terminator. A longer one is
// replaced by a single error line that quotes the format and not the text, and the messages after
// it are written as usual.
TEST(Logger, OversizedMessagesBecomeOneFailureLine) {
    LogRoot root({{"", "LogMaxSizeKB", 4096}});  // no rotation in between
    auto logger = Registered();
    logger->Write(4, u"open");
    // In the file each fitting text takes 262142 bytes, so the raised maximum of 4096 KB is far
    // from reached.
    std::u16string fits(131071, u'a'), tooLarge(131072, u'b');
    logger->Write(4, u"%s", fits.c_str());
    logger->Write(4, u"<%s>", tooLarge.c_str());
    std::string narrowFits(131071, 'c'), narrowTooLarge(131072, 'd');
    logger->WriteA(4, "%s", narrowFits.c_str());
    logger->WriteA(4, "[%s]", narrowTooLarge.c_str());
    logger->WriteA(4, "narrow %d %s", 5, "\xC3\xA9");
    logger.reset();
    auto texts = Texts(root.Lines());
    // Blank line, banner and "open" come first, then one line for each of the five further writes,
    // then the closing banner.
    ASSERT_EQ(texts.size(), 9u);
    EXPECT_EQ(texts[3], " I: " + std::string(131071, 'a'));
    EXPECT_EQ(texts[4], "*E: KV_ORN_LOG failure: too large message. Format: <%s>");
    EXPECT_EQ(texts[5], " I: " + narrowFits);
    EXPECT_EQ(texts[6], "*E: KV_ORN_LOG failure: bad ANSI message. Format: [%s]");
    // The narrow text is read in the ANSI code page (UTF-8 on Linux).
    EXPECT_EQ(texts[7],
              " I: narrow 5 " + vesk2::platform::ToUtf8(vesk2::platform::AnsiToUtf16("\xC3\xA9")));
}

// A log call must not change the error value its caller is about to read. The settings lead the
// calls through many paths: a maximum size of 0 forces rotation, debug output is on, and level 6
// lets the writes at 5 through but not the one at 7.
TEST(Logger, KeepsErrnoAcrossEveryCall) {
    LogRoot root({{"", "LogLevel", 6}, {"", "LogMaxSizeKB", 0}, {"", "DebugOutputLogging", 1}});
    auto check = [](const char* what, auto&& call) {
        // Set afresh before each call, so that a failure points to the call named in the message.
        SetCallerError(4321);
        call();
        EXPECT_EQ(CallerError(), 4321) << what;
    };
    // Made without Registered, so that Init itself can be checked.
    auto logger = std::make_unique<FileLogger>();
    check("Init", [&] { logger->Init(u"vesk2", u"vesk2-64", 4, kLazy); });
    check("Write (opens, rotates)", [&] { logger->Write(5, u"%s", u"x"); });
    check("Write again", [&] { logger->Write(5, u"%s", u"y"); });
    check("WriteA", [&] { logger->WriteA(5, "%s", "z"); });
    check("filtered", [&] { logger->Write(7, u"no"); });
    check("oversized", [&] { logger->Write(5, u"%s", std::u16string(200000, u'x').c_str()); });
    check("Flush", [&] { logger->Flush(); });
    check("Close", [&] { logger->Close(); });
    // Options 0 after Close: this Init opens the log at once instead of leaving it pending.
    check("InitA", [&] { logger->InitA("vesk2", "vesk2-64", 4, 0); });
    check("destructor", [&] { logger.reset(); });
    check("facade", [] {
        kv_orn_log_write(LogLevel::Debug, u"%s", u"unregistered");
        kv_orn_log_flush();
        (void)kv_orn_log_is_enabled(5);
    });
}

TEST(Logger, DebugOutputLoggingSendsEveryLineToTheDebugger) {
    LogRoot root({{"vesk2", "DebugOutputLogging", 1}});
    std::vector<std::u16string> captured;
    // The sink is a plain function pointer, so the lambda captures nothing and gets the vector
    // through the context argument.
    vesk2::platform::SetDebugOutputSink(
        [](std::u16string_view t, void* c) {
            static_cast<std::vector<std::u16string>*>(c)->emplace_back(t);
        },
        &captured);
    auto logger = Registered();
    logger->Write(4, u"%s: seen", u"KvVesk2::Test");
    logger.reset();
    // The sink refers to a local vector, so it is taken out before the test ends, but only after
    // the destructor has sent the closing banner.
    vesk2::platform::SetDebugOutputSink(nullptr, nullptr);
    ASSERT_EQ(captured.size(), 4u);
    EXPECT_EQ(captured[0], u"\r\n");
    auto lines = root.Lines();
    ASSERT_EQ(lines.size(), 4u);
    // Debug output carries the line break that ReadLogLines strips, so it is added again for the
    // comparison.
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_EQ(vesk2::platform::ToUtf8(captured[i]), lines[i] + "\r\n");
}

#if !defined(_WIN32)
// File modes stand for the descriptors on Linux only (on Windows the
// descriptors themselves are applied).
TEST(Logger, LocationAndSecurityFollowTheOptions) {
    // Option 8 forces the per-user location, and option 32 restricts the file to its owner.
    // Without option 8 the location follows the user: root logs machine-wide, others per user.
    // Both hives name the same RootPath, so the path is the same in every case.
    struct Case {
        std::uint32_t options;
        bool perUser;
        mode_t file;  // 0: the umask decides
    } cases[] = {
        {kLazy, geteuid() != 0, geteuid() == 0 ? mode_t(0644) : mode_t(0)},
        {kLazy | 8, true, 0},
        {kLazy | 32, geteuid() != 0, 0600},
        {kLazy | 8 | 32, true, 0600},
    };
    for (const Case& c : cases) {
        LogRoot root;
        auto logger = Registered(c.options);
        logger->Write(4, u"x");
        ASSERT_NE(logger->File(), nullptr);
        EXPECT_EQ(logger->File()->PerUser(), c.perUser);
        EXPECT_EQ(logger->File()->Path(), vesk2::platform::ToUtf16(root.LogPath().string()));
        struct stat st;
        ASSERT_EQ(stat(root.LogPath().c_str(), &st), 0);
        // Mode 0 stands for a case in which the umask decides, so there is no fixed value to
        // compare.
        if (c.file) {
            EXPECT_EQ(st.st_mode & 0777, c.file) << c.options;
        }
        // The folder of a machine-wide log stays readable for everyone, even when option 32 closes
        // the file itself.
        if (!c.perUser) {
            ASSERT_EQ(stat(root.LogPath().parent_path().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0755u);
        }
    }
}
#endif

}  // namespace

namespace {

// The small maximum of 16 KB makes the threads rotate the file while others write. Each thread
// numbers its lines, so lost, doubled or reordered ones show up across the generations.
TEST(Logger, ThreadsOfOneProcessWriteWholeLines) {
    LogRoot root({{"", "LogMaxSizeKB", 16}, {"", "LogRotateCount", 99}});
    constexpr int kThreads = 4, kLines = 500;
    {
        auto logger = Registered();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // t is captured by value, because the loop changes it while the thread may still be
            // starting.
            threads.emplace_back([&, t] {
                for (int i = 0; i < kLines; ++i) {
                    logger->Write(4, u"%s: thread %d line %04d", u"KvVesk2::Test", t, i);
                }
            });
        }
        // The threads use the logger by reference, so they must end before the block destroys it.
        for (auto& th : threads) th.join();
    }
    const std::u16string live = vesk2::platform::ToUtf16(root.LogPath().string());
    std::vector<int> next(kThreads, 0);
    // Runs from the oldest generation down to and including 0. Decrementing an unsigned 0 gives
    // ~0u, which ends the loop; a test for k >= 0 would always hold.
    for (std::uint32_t k = 99; k != ~0u; --k) {
        std::filesystem::path p = vesk2::platform::ToUtf8(vesk2::log::GenerationName(live, k));
        if (!std::filesystem::exists(p)) continue;
        for (const std::string& line : logtest::ReadLogLines(p)) {
            LogLine parsed;
            int t = -1, i = -1;
            // Skips the blank line and the banners, which do not have the form of a thread's line.
            if (line.empty() || !ParseLogLine(line, &parsed) ||
                std::sscanf(parsed.text.c_str(), "KvVesk2::Test: thread %d line %d", &t, &i) != 2) {
                continue;
            }
            ASSERT_TRUE(t >= 0 && t < kThreads);
            // The expected number advances on each line, even after a mismatch, so the final count
            // is still the number of lines found.
            EXPECT_EQ(i, next[t]++);
        }
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kLines);
}

// Moves an injected allocation failure one step further each round, until a round ends without
// reaching it. Messages may be lost on the way, but the calls must return and errno must stay 77.
TEST(Logger, OutOfMemoryAnywhereLosesMessagesButNothingElse) {
    for (std::int64_t n = 0;; ++n) {
        LogRoot root;
        // The hives and the logger object are made before the failure is armed, so it strikes in
        // the logger's own work.
        auto logger = std::make_unique<FileLogger>();
        vesk2::platform::MemFailAfter(n);
        errno = 77;
        logger->Init(u"vesk2", u"vesk2-64", 4, kLazy);
        logger->Write(4, u"%s: message %d", u"KvVesk2::Test", 1);
        logger->WriteA(4, "%s", "narrow");
        // Destroyed while the failure is still armed, so closing the log is covered too.
        logger.reset();
        // Switched off before the checks, which need memory themselves.
        vesk2::platform::MemFailNever();
        EXPECT_EQ(errno, 77);
        if (!vesk2::platform::MemFailureInjected()) {
            // The first run without a failure writes everything.
            EXPECT_EQ(root.Lines().size(), 5u);
            break;
        }
        // Keeps the test from running forever should every round meet a failure.
        ASSERT_LT(n, 10000);
    }
}

}  // namespace
