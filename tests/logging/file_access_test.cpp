// SPDX-License-Identifier: Apache-2.0
#include "logging/file_access.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "log_test_support.h"
#include "logging/log_config.h"
#include "logging/log_settings.h"
#include "platform/debug_output.h"
#include "platform/named_mutex.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "support/registry_hive.h"
#if !defined(_WIN32)
#include "support/other_user.h"
#endif

namespace {

using logtest::LogRoot;
using logtest::Setting;
using vesk2::log::FileAccess;
namespace fs = std::filesystem;

// The returned object already reports its path, limits and mutex, so settings and root folder must
// be in place before this call.
std::unique_ptr<FileAccess> MakeAccess(std::uint32_t options = 0) {
    return std::make_unique<FileAccess>(u"vesk2", u"vesk2-64", new vesk2::log::FileLowLevel(),
                                        new vesk2::log::FileUtils(), options);
}

// Write takes a length in bytes, two for each UTF-16 unit, and the text goes in without terminator
// or line break: "a" is written as 2 bytes.
void Put(FileAccess& access, const std::string& text) {
    std::u16string wide = vesk2::platform::ToUtf16(text);
    access.Write(wide.data(), std::uint32_t(wide.size() * 2));
}

// The UTF-16 content of a file after its byte-order mark, as UTF-8.
std::string Content(const fs::path& path) {
    std::string bytes = vesk2test::ReadFile(path);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << path;
    std::u16string text;
    // Starts after the two-byte mark and joins low byte then high byte, so 61 00 becomes U+0061.
    // The casts to unsigned char keep bytes from 0x80 up from being sign-extended into the other
    // half.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        text.push_back(char16_t(static_cast<unsigned char>(bytes[i]) |
                                static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return vesk2::platform::ToUtf8(text);
}

fs::path Generation(const LogRoot& root, int k) {
    return vesk2::platform::ToUtf8(
        vesk2::log::GenerationName(vesk2::platform::ToUtf16(root.LogPath().string()), k));
}

// The log folder's entries but the writers' lock file (Linux), which stays
// beside the log.
std::vector<std::string> FolderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".lock") continue;
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileAccess, NewFileGetsTheByteOrderMarkAndAnExistingOneNoSecond) {
    {
        LogRoot root;
        auto access = MakeAccess();
        Put(*access, "a");
        Put(*access, "b");
        // The length is given because the text holds zero bytes, which would end a plain C string.
        // The literal is split after \xFE because a hex escape takes in every hex digit that
        // follows, so an "a" directly behind it would become part of the escape.
        EXPECT_EQ(vesk2test::ReadFile(root.LogPath()), std::string("\xFF\xFE"
                                                                   "a\0b\0",
                                                                   6));
    }
    {
        LogRoot root;
        vesk2test::WriteFile(root.LogPath(), std::string("\xFF\xFE"
                                                         "x\0",
                                                         4));
        // A new FileAccess meets a file it did not create, so leaving out the mark must follow
        // from the file's content and not from its own earlier writes.
        Put(*MakeAccess(), "y");
        EXPECT_EQ(vesk2test::ReadFile(root.LogPath()), std::string("\xFF\xFE"
                                                                   "x\0y\0",
                                                                   6));
    }
    LogRoot root;
    vesk2test::WriteFile(root.LogPath(), "");  // empty: counts as new
    Put(*MakeAccess(), "z");
    EXPECT_EQ(vesk2test::ReadFile(root.LogPath()), std::string("\xFF\xFE"
                                                               "z\0",
                                                               4));
}

TEST(FileAccess, LimitsOfSizeAndGenerationCount) {
    // Without settings the limits are 100 KB and two generations. A maximum of 0 KB becomes 3
    // bytes: the mark alone stays below it, but the mark and one character take 4 bytes and exceed
    // it. Generation counts above 99 are cut to 99, so 150 gives 99. The largest size here,
    // 0xFFFFFFFE KB, no longer fits in 32 bits when multiplied by 1024, hence the 64-bit product.
    struct Case {
        std::vector<Setting> settings;
        std::uint64_t maxSize;
        std::uint32_t generations;
    } cases[] = {
        {{}, 100 * 1024, 2},
        {{{"", "LogMaxSizeKB", 0}, {"", "LogRotateCount", 0}}, 3, 0},
        {{{"", "LogMaxSizeKB", 1}, {"", "LogRotateCount", 99}}, 1024, 99},
        {{{"", "LogMaxSizeKB", 0xFFFFFFFE}, {"", "LogRotateCount", 150}}, 0xFFFFFFFEull * 1024, 99},
    };
    for (const Case& c : cases) {
        LogRoot root(c.settings);
        auto access = MakeAccess();
        EXPECT_EQ(access->MaxSize(), c.maxSize);
        EXPECT_EQ(access->GenerationCount(), c.generations);
    }
}

// With the 3-byte maximum, a file holding the mark and one letter has 4 bytes and is full at the
// next write. B moves A to generation 1, C moves A to 2 and B to 1, and D pushes A out, leaving D,
// C and B.
TEST(FileAccess, MaximumZeroRotatesOnEveryWriteAfterTheFirst) {
    LogRoot root({{"", "LogMaxSizeKB", 0}});
    auto access = MakeAccess();
    for (const char* text : {"A", "B", "C", "D"}) Put(*access, text);
    EXPECT_EQ(Content(root.LogPath()), "D");
    EXPECT_EQ(Content(Generation(root, 1)), "C");
    EXPECT_EQ(Content(Generation(root, 2)), "B");  // A went with the oldest generation
    // Comparing the whole folder also shows that rotation leaves no temporary deletion name
    // behind.
    EXPECT_EQ(FolderEntries(root.LogPath().parent_path()),
              (std::vector<std::string>{"vesk2-64.1.log", "vesk2-64.2.log", "vesk2-64.log"}));
}

TEST(FileAccess, CountZeroStartsAFreshFileWhenFull) {
    // With no generations to move to, the full file is replaced, so each write discards the text
    // before it and only C is left.
    LogRoot root({{"", "LogMaxSizeKB", 0}, {"", "LogRotateCount", 0}});
    auto access = MakeAccess();
    for (const char* text : {"A", "B", "C"}) Put(*access, text);
    EXPECT_EQ(Content(root.LogPath()), "C");
    EXPECT_EQ(FolderEntries(root.LogPath().parent_path()),
              (std::vector<std::string>{"vesk2-64.log"}));
}

TEST(FileAccess, RotationShiftsTheGenerations) {
    LogRoot root({{"", "LogMaxSizeKB", 0}});
    // All three files exist beforehand with 4 bytes each, so the live one is already over the
    // 3-byte maximum when the first write arrives.
    vesk2test::WriteFile(root.LogPath(), std::string("\xFF\xFE"
                                                     "0\0",
                                                     4));
    vesk2test::WriteFile(Generation(root, 1), std::string("\xFF\xFE"
                                                          "1\0",
                                                          4));
    vesk2test::WriteFile(Generation(root, 2), std::string("\xFF\xFE"
                                                          "2\0",
                                                          4));
    // The first write rotates before it writes: "2" is dropped, "1" moves to generation 2, "0"
    // moves to generation 1, and "new" gets a fresh live file.
    Put(*MakeAccess(), "new");
    EXPECT_EQ(Content(root.LogPath()), "new");
    EXPECT_EQ(Content(Generation(root, 1)), "0");
    EXPECT_EQ(Content(Generation(root, 2)), "1");
    EXPECT_EQ(FolderEntries(root.LogPath().parent_path()).size(), 3u);
}

TEST(FileAccess, NamesOfGenerationsDeletionsAndMutexes) {
    struct Generations {
        std::u16string path;
        std::uint32_t k;
        std::u16string name;
    } generations[] = {
        {u"/a/vesk2-64.log", 0, u"/a/vesk2-64.log"},
        {u"/a/vesk2-64.log", 1, u"/a/vesk2-64.1.log"},
        {u"/a/vesk2-64.log", 99, u"/a/vesk2-64.99.log"},
        {u"/a/b.c/log", 3, u"/a/b.c/log.3"},
        {u"/a/x.tar.log", 2, u"/a/x.tar.2.log"},
    };
    for (const auto& g : generations) {
        EXPECT_EQ(vesk2::log::GenerationName(g.path, g.k), g.name);
    }
    struct Mutexes {
        std::u16string path;
        bool low;
        std::u16string name;
    } mutexes[] = {
        {u"/var/lib/Kavrin/Log/vesk2/vesk2-64.log", false,
         u"Global\\KvOrnLogging__var_lib_Kavrin_Log_vesk2_vesk2-64.log"},
        {u"C:\\ProgramData\\Kavrin\\Log\\vesk2\\vesk2-64.log", false,
         u"Global\\KvOrnLogging_C:_ProgramData_Kavrin_Log_vesk2_vesk2-64.log"},
        {u"/h/Kavrin/Log/c/n.log", true, u"Local\\KvOrnLogging__h_Kavrin_Log_c_n.log"},
    };
    for (const auto& m : mutexes) EXPECT_EQ(vesk2::log::LogMutexName(m.path, m.low), m.name);

    LogRoot root;
    auto access = MakeAccess();
    // On Linux the writers take turns through the lock file beside the log.
    EXPECT_EQ(access->HasMutex(), vesk2::platform::kNamedMutexEndsWithItsUsers);
    std::u16string path = vesk2::platform::ToUtf16(root.LogPath().string());
    vesk2test::WriteFile(root.LogPath().string() + "__delete_1", "");
    vesk2test::WriteFile(root.LogPath().string() + "__delete_2", "");
    EXPECT_EQ(access->MakeDeleteName(path.c_str()), path + u"__delete_3");
    for (int n = 3; n <= 99; ++n) {
        vesk2test::WriteFile(root.LogPath().string() + "__delete_" + std::to_string(n), "");
    }
    EXPECT_EQ(access->MakeDeleteName(path.c_str()), path + u"__delete_99");
}

TEST(FileAccess, ReadLogSettingWalksThreeKeyLevels) {
    // At the first two levels this value means "not set here" and the search goes on to the next
    // key.
    const std::uint32_t none = 0xFFFFFFFF;
    // The search goes from component and name to component alone, then to the Logging key itself,
    // and the first usable value wins. Zero is a real value and stops it, as the third case shows.
    // If nothing is found, the caller's default of 42 comes back; a setting under another name's
    // key does not count.
    struct Case {
        std::vector<Setting> settings;
        std::uint32_t expected;
    } cases[] = {
        {{}, 42},
        {{{"vesk2\\vesk2-64", "LogLevel", 7}, {"vesk2", "LogLevel", 8}, {"", "LogLevel", 9}}, 7},
        {{{"vesk2\\vesk2-64", "LogLevel", 0}, {"vesk2", "LogLevel", 8}}, 0},
        {{{"vesk2\\vesk2-64", "LogLevel", none}, {"vesk2", "LogLevel", 8}}, 8},
        {{{"vesk2", "LogLevel", none}, {"", "LogLevel", 9}}, 9},
        {{{"vesk2\\vesk2-64", "LogLevel", none}, {"vesk2", "LogLevel", none}}, 42},
        {{{"", "LogLevel", none}}, none},  // the last level takes what it finds
        {{{"vesk2\\other", "LogLevel", 3}, {"", "LogRotateCount", 3}}, 42},
    };
    for (const Case& c : cases) {
        LogRoot root(c.settings);
        EXPECT_EQ(vesk2::log::ReadLogSetting(u"LogLevel", u"vesk2", u"vesk2-64", 42), c.expected);
    }
    // Only the 32-bit view counts.
    vesk2test::WriteHive(vesk2::platform::RegistryHive::LocalMachine,
                         "Windows Registry Editor Version 5.00\r\n"
                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kavrin\\ORN\\Logging]\r\n"
                         "\"LogLevel\"=dword:00000005\r\n");
    // The key above lacks the WOW6432Node part under which WriteLoggingHives puts machine
    // settings, so its 5 is not seen and the default is returned.
    EXPECT_EQ(vesk2::log::ReadLogSetting(u"LogLevel", u"vesk2", u"vesk2-64", 42), 42u);
    // No LogRoot covers this last hive, so it has to be removed by hand or later tests would find
    // it.
    logtest::RemoveHives();
}

TEST(FileAccess, WithoutALocationNothingIsWritten) {
    vesk2test::TempDir dir;
    // The count of r's fills the path up to 255 characters: a temporary folder of 20 characters
    // gets a separator and 234 r's. "/Kavrin" would then make 262.
    std::string longRoot = (dir / std::string(255 - dir.path().string().size() - 1, 'r')).string();
    ASSERT_EQ(longRoot.size(), 255u);  // fits as a text, but not with "/Kavrin" after it
    logtest::WriteLoggingHives(longRoot, {});
    auto access = MakeAccess();
    EXPECT_TRUE(access->Path().empty());
    EXPECT_FALSE(access->HasMutex());
    // Writing and flushing without a path must be harmless, and neither may create the folder.
    Put(*access, "lost");
    access->Flush();
    EXPECT_FALSE(fs::exists(longRoot));
    logtest::RemoveHives();
}

TEST(FileAccess, MutexHeldElsewhereDropsTheLineAfterTheWait) {
    LogRoot root;
    auto access = MakeAccess();
    Put(*access, "1");
    std::vector<std::u16string> debug;
    vesk2::platform::SetDebugOutputSink(
        [](std::u16string_view t, void* c) {
            static_cast<std::vector<std::u16string>*>(c)->emplace_back(t);
        },
        &debug);
    std::atomic<int> stage{0};
    std::thread holder([&] {
        int error = 0;
#if defined(_WIN32)
        vesk2::platform::NamedMutex other;
        ASSERT_TRUE(other.Open(
            vesk2::log::LogMutexName(vesk2::platform::ToUtf16(root.LogPath().string()), false),
            &error));
#else
        vesk2::platform::LockFile other;
        ASSERT_TRUE(
            other.Open(vesk2::platform::ToUtf16(root.LogPath().string() + ".lock"), &error));
#endif
        ASSERT_EQ(other.Wait(1000), vesk2::platform::MutexWait::Acquired);
        stage = 1;
        while (stage != 2) std::this_thread::yield();
        other.Release();
    });
    while (stage != 1) std::this_thread::yield();
    Put(*access, "2");
    stage = 2;
    holder.join();
    Put(*access, "3");
    vesk2::platform::SetDebugOutputSink(nullptr, nullptr);
    EXPECT_EQ(Content(root.LogPath()), "13");
    EXPECT_EQ(debug,
              (std::vector<std::u16string>{
                  u"kv_orn_log!FileAccess::Write(): Failed to acquire file mutex, error=258\n"}));
}

#if !defined(_WIN32)
// Linux only: processes made with fork, another user's shared-memory
// objects, file modes. The abandoned mutex's Windows form is in
// logging_win_test.cpp, with a process started by CreateProcessW.
TEST(FileAccess, TurnHeldByADeadProcessEndsWithIt) {
    LogRoot root;
    auto access = MakeAccess();
    Put(*access, "before");
    const std::u16string lock = vesk2::platform::ToUtf16(root.LogPath().string() + ".lock");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        vesk2::platform::LockFile turn;
        int error = 0;
        _exit(turn.Open(lock, &error) && turn.Wait(1000) == vesk2::platform::MutexWait::Acquired
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Put(*access, "after");
    Put(*access, "again");
    EXPECT_EQ(Content(root.LogPath()), "beforeafteragain");
}

// Writers killed with SIGKILL while they rotate a tiny log may leave the
// "__delete_N" names of the generation they were removing; the next writer
// to take its turn deletes every such name of this log, at its first write
// and at each rotation, and nothing else.
TEST(FileAccess, LeftoversOfKilledRotationsGoAtTheNextWrite) {
    LogRoot root({{"", "LogMaxSizeKB", 0}, {"", "LogRotateCount", 3}});
    for (int i = 0; i < 4; ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto access = MakeAccess();
            for (;;) Put(*access, "line");
        }
        usleep(useconds_t(3000 + 5000 * i));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status));
    }
    // What a writer killed between its rename and its delete leaves, for
    // the log and for a generation; and names that are not such leftovers.
    const std::string log = root.LogPath().string();
    const fs::path folder = root.LogPath().parent_path();
    for (const std::string& name :
         {log + "__delete_4", Generation(root, 3).string() + "__delete_1", log + "__delete_x",
          (folder / "other.log__delete_1").string()}) {
        vesk2test::WriteFile(name, "left");
    }
    auto leftovers = [&] {
        std::vector<std::string> names;
        for (const std::string& name : FolderEntries(folder)) {
            if (name.find("__delete_") != std::string::npos) names.push_back(name);
        }
        return names;
    };
    const std::vector<std::string> kept = {"other.log__delete_1", "vesk2-64.log__delete_x"};
    Put(*MakeAccess(), "first write");
    EXPECT_EQ(leftovers(), kept);
    // And at a rotation of a writer that has written before.
    auto access = MakeAccess();
    Put(*access, "a");
    vesk2test::WriteFile(log + "__delete_2", "left");
    Put(*access, "b");
    EXPECT_EQ(Content(root.LogPath()), "b");
    EXPECT_EQ(leftovers(), kept);
}

// Writers of a log leave nothing in the system's shared memory once they
// have ended: their turn is the lock file beside the log, which stays with
// the log.
TEST(FileAccess, NoSharedMemoryObjectOutlivesTheWriters) {
    LogRoot root;
    const std::string object = vesk2::platform::NamedMutex::ObjectName(
        vesk2::log::LogMutexName(vesk2::platform::ToUtf16(root.LogPath().string()), false));
    for (int i = 0; i < 2; ++i) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto access = MakeAccess();
            Put(*access, "x");
            access->Flush();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(Content(root.LogPath()), "xx");
    EXPECT_FALSE(fs::exists(fs::path("/dev/shm") / object.substr(1))) << object;
    EXPECT_TRUE(fs::is_regular_file(root.LogPath().string() + ".lock"));
}

// Another local user makes the log's mutex object before root's first run:
// root cannot use that object, yet every line still reaches the file, and
// nothing beside the log that the writers rely on is open to that user.
TEST(FileAccess, AnotherUsersMutexObjectNeitherSilencesNorBlocksTheLog) {
    vesk2test::OtherUser other;
    std::string why;
    // The test needs a second account to act as, so it is skipped with the reason where none can
    // be used.
    if (!vesk2test::FindOtherUser(&other, &why)) GTEST_SKIP() << why;
    struct Squat {
        const char* what;
        mode_t mode;
        off_t size;
    } squats[] = {
        {"a private object", 0600, 4096},
        {"an object anyone may write", 0666, 4096},
        {"an object never made ready", 0644, 0},
    };
    for (const Squat& squat : squats) {
        SCOPED_TRACE(squat.what);
        LogRoot root;
        // The object's name is derived from the same path the log uses, so the other user creates
        // exactly the object the writers would open.
        std::string object = vesk2::platform::NamedMutex::ObjectName(
            vesk2::log::LogMutexName(vesk2::platform::ToUtf16(root.LogPath().string()), false));
        ASSERT_EQ(vesk2test::RunAsOtherUser(
                      other,
                      [&] {
                          int fd = shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL, squat.mode);
                          if (fd < 0) return 1;
                          // The umask may strip bits from the mode given to shm_open, for instance
                          // 0666 to 0644 under 022, so fchmod sets it exactly. Exit codes 1 and 2
                          // tell a failed creation from a failed set-up.
                          int ok = fchmod(fd, squat.mode) == 0 && ftruncate(fd, squat.size) == 0;
                          close(fd);
                          return ok ? 0 : 2;
                      }),
                  0);
        {
            auto access = MakeAccess();
            Put(*access, "a");
            Put(*access, "b");
            access->Flush();
        }
        // A second FileAccess, made after the first is gone, has to cope with the same foreign
        // object and append to the same file.
        Put(*MakeAccess(), "c");
        EXPECT_EQ(Content(root.LogPath()), "abc");
        // The other user can open none of the files the writers share
        // beside the log itself.
        for (const auto& entry : fs::directory_iterator(root.LogPath().parent_path())) {
            // The log is left out because a machine-wide log is readable by everyone, with mode
            // 0644.
            if (entry.path().extension() == ".log") continue;
            std::string path = entry.path().string();
            EXPECT_EQ(vesk2test::RunAsOtherUser(other,
                                                [&] {
                                                    int fd = open(path.c_str(), O_RDONLY);
                                                    if (fd >= 0) close(fd);
                                                    return fd >= 0 ? 1 : 0;
                                                }),
                      0)
                << path;
        }
    }
}

// A careless umask changes nothing: the log's folders and files get the
// modes of their location (or of the restricted descriptor).
TEST(FileAccess, FoldersAndFilesKeepTheirModesUnderAPermissiveUmask) {
    // Restricting changes only the file's mode, to 0600, while the folders keep the modes of their
    // location: 0755 machine-wide and 0700 per user.
    struct Case {
        const char* what;
        std::uint32_t options;
        unsigned kavrin, folders, file;
    } cases[] = {
        {"machine-wide", 0, 0755, 0755, 0644},
        {"machine-wide, restricted", vesk2::log::kOptionRestricted, 0755, 0755, 0600},
        {"per user", vesk2::log::kOptionPerUser, 0700, 0700, 0600},
        {"per user, restricted", vesk2::log::kOptionPerUser | vesk2::log::kOptionRestricted, 0700,
         0700, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The machine-wide cases are run only as root; other users check just the per-user ones.
        if (!(c.options & vesk2::log::kOptionPerUser) && geteuid() != 0) continue;
        LogRoot root;
        // The umask belongs to the whole process, so it is opened only around the write and
        // restored before anything else is created.
        const mode_t saved = umask(0);
        Put(*MakeAccess(c.options), "x");
        umask(saved);
        auto mode = [](const fs::path& p) {
            struct stat st {};
            // The mask keeps the permission, set-id and sticky bits and drops the file type. A
            // missing path gives 0xFFFF, which equals none of the expected modes.
            return stat(p.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0xFFFFu;
        };
        EXPECT_EQ(mode(root.Root() / "Kavrin"), c.kavrin);
        EXPECT_EQ(mode(root.Root() / "Kavrin" / "Log"), c.folders);
        EXPECT_EQ(mode(root.LogPath().parent_path()), c.folders);
        EXPECT_EQ(mode(root.LogPath()), c.file);
    }
}

#endif

}  // namespace
