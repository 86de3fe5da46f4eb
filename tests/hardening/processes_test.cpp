// SPDX-License-Identifier: Apache-2.0
// Processes at once: eight verifying manifests that carry newer revocation
// lists against one global store, eight logging to one tiny log, and store
// writers killed in the middle of their work.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hardening_fixture.h"
#include "log_test_support.h"
#include "logging/file_logger.h"
#include "logging/log_settings.h"
#include "platform/debug_output.h"
#include "platform/file.h"
#include "platform/stale_files.h"
#include "platform/text.h"
#include "sexp/byte_buffer.h"
#include "stores/acl_entry.h"
#include "stores/crl_sequence.h"
#include "vesk2.h"

namespace hardeningtest {
namespace {

constexpr int kProcesses = 8;

// Forks `count` children that wait for one signal and run `child(i)`, whose
// result is the exit status; the parent's results, in order.
template <class Child>
std::vector<int> RunAtOnce(int count, Child child) {
    int start[2];
    if (pipe(start) != 0) return {};
    std::vector<pid_t> pids;
    for (int i = 0; i < count; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            close(start[1]);
            char go;
            if (read(start[0], &go, 1) < 0) _exit(100);
            _exit(child(i));
        }
        pids.push_back(pid);
    }
    close(start[0]);
    close(start[1]);
    std::vector<int> results;
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        results.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status));
    }
    return results;
}

class Processes : public HardeningTest {};

// 0 when the stored list reads whole and verifies against the ACL.
int CheckStoreFile(const std::u16string& path, const vesk2::sexp::SExpression* acl) {
    Ref<vesk2::stores::CrlSequence> stored(new vesk2::stores::CrlSequence(nullptr));
    stored->SetStoreLocation(vesk2::sexp::kLocationGlobal);
    if (!stored->LoadCrlFile(path.c_str()).ok()) return 1;
    return stored->VerifySelf(acl).ok() ? 0 : 2;
}

TEST_F(Processes, VerifyingWithNewerRevocationListsAgainstOneStore) {
    WriteTrustStore();
    const fs::path folder = WriteSampleFolder();
    // Each process carries its own newer list; the last was issued last
    // and is valid longest.
    std::vector<std::string> manifests, lists;
    for (int i = 0; i < kProcesses; ++i) {
        vesk2::producer::ManifestSpec plan = ManifestSpecOf(folder, false);
        Sexp list = RevocationSequence(i - kProcesses - 1, 4000 + i);
        plan.crls = {list};
        fs::path path = Folder("m" + std::to_string(i) + ".manifest");
        vesk2test::WriteFile(path, SignManifest(plan));
        manifests.push_back(path.string());
        lists.push_back(vesk2::producer::FileEncoding(list));
    }
    Ref<vesk2::sexp::SExpression> acl;
    ASSERT_EQ(vesk2::stores::AclEntry::Import(acl.Out(), nullptr, nullptr, nullptr),
              vesk2::platform::kOk);
    const std::u16string stored = vesk2::platform::ToUtf16(StoredCrl().string());
    const std::string folderText = folder.string();
    std::vector<int> results = RunAtOnce(kProcesses, [&](int i) {
        for (int round = 0; round < 6; ++round) {
            std::int64_t code = VerifyFolder(folderText, manifests[std::size_t(i)]);
            if (code != 0) return 10 + static_cast<int>(code % 100);
            if (int bad = CheckStoreFile(stored, acl.Get())) return bad;
        }
        return 0;
    });
    ASSERT_EQ(results.size(), std::size_t(kProcesses));
    for (int i = 0; i < kProcesses; ++i) EXPECT_EQ(results[std::size_t(i)], 0) << "process " << i;
    EXPECT_EQ(CheckStoreFile(stored, acl.Get()), 0);
    EXPECT_TRUE(vesk2test::ReadFile(StoredCrl()) == lists.back())
        << "the store holds another list than the one issued last";
    // No temporary file is left beside the store file.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(Global() / "cert")) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

// The names in `folder` of the atomic writer's temporary form.
std::set<std::string> Temporaries(const fs::path& folder) {
    std::set<std::string> names;
    static const std::regex kForm(R"(\.vesk2-[0-9]+-[0-9]+\.tmp)");
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::regex_match(name, kForm)) names.insert(name);
    }
    return names;
}

// Store writers killed with SIGKILL, some between making their temporary
// file and renaming it, others wherever they are, leave temporary files
// beside the store file. The next update of the folder removes those whose
// process is gone and those not written for longer than the bound; it keeps
// those of running processes.
TEST_F(Processes, KilledStoreWritersLeaveNoTemporaryAfterTheNextUpdate) {
    WriteTrustStore();
    const fs::path cert = Global() / "cert";
    const std::u16string target = vesk2::platform::ToUtf16(StoredCrl().string());
    const std::string bytes = vesk2test::ReadFile(StoredCrl());
    auto reap = [](pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    };
    for (int i = 0; i < 3; ++i) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            vesk2::platform::AtomicFileWriter writer;
            if (writer.Begin(target.c_str(), 0644)) {
                writer.Output().Write(bytes.data(), bytes.size() / 2);
                writer.Output().Flush();
            }
            raise(SIGKILL);
            _exit(1);
        }
        EXPECT_TRUE(reap(pid));
    }
    std::mt19937 random(25);
    for (int i = 0; i < kProcesses; ++i) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (;;) vesk2::platform::ReplaceFile(target.c_str(), bytes.data(), bytes.size(), 0644);
        }
        usleep(useconds_t(2000 + random() % 20000));
        kill(pid, SIGKILL);
        EXPECT_TRUE(reap(pid));
    }
    EXPECT_GE(Temporaries(cert).size(), 3u);

    // Kept: one of a running process (the parent of this one) and one of
    // this process. Removed: one of a running process not written for longer
    // than the bound. Not the writer's names, or not files: left alone.
    const std::string live = ".vesk2-" + std::to_string(getppid()) + "-7.tmp";
    const std::string own = ".vesk2-" + std::to_string(getpid()) + "-7.tmp";
    const std::string old = ".vesk2-" + std::to_string(getppid()) + "-8.tmp";
    for (const std::string& name : {live, own, old}) vesk2test::WriteFile(cert / name, "part");
    fs::last_write_time(cert / old,
                        fs::last_write_time(cert / old) -
                            std::chrono::seconds(vesk2::platform::kStaleTemporarySeconds + 60));
    vesk2test::WriteFile(cert / ".vesk2-x-1.tmp", "other");
    fs::create_directories(cert / ".vesk2-999999999-1.tmp");

    // The next update: a newer list through the import.
    const fs::path incoming = Folder("incoming");
    const Sexp newer = RevocationSequence(-1, 3651);
    vesk2test::WriteFile(incoming / "newer.crl", vesk2::producer::FileEncoding(newer));
    EXPECT_EQ(Vesk2ImportCrlsA(incoming.string().c_str()), 0u);
    EXPECT_TRUE(vesk2test::ReadFile(StoredCrl()) == vesk2::producer::FileEncoding(newer));
    EXPECT_EQ(Temporaries(cert), (std::set<std::string>{live, own, ".vesk2-999999999-1.tmp"}));
    EXPECT_TRUE(fs::exists(cert / ".vesk2-x-1.tmp"));
}

// Bytes of a log file's last line, with its line break.
std::size_t LastLineBytes(const std::string& bytes) {
    for (std::size_t i = bytes.size() - 4; i >= 2; i -= 2) {
        if (bytes[i - 2] == '\r' && bytes[i - 1] == 0 && bytes[i] == '\n' && bytes[i + 1] == 0) {
            return bytes.size() - (i + 2);
        }
        if (i == 2) break;
    }
    return bytes.size() - 2;
}

TEST_F(Processes, LoggingAtLevelFiveToATinyLog) {
    constexpr int kLines = 300;
    constexpr std::uint32_t kRotateCount = 99;
    logtest::LogRoot root({{"", "LogMaxSizeKB", 1}, {"", "LogRotateCount", kRotateCount}});
    // A line is dropped when its writer waits more than the turn's bound
    // (the debugger output says so), as happens on a loaded machine. Each
    // child writes the numbers of its dropped lines to a file of its own, so
    // that the order check below can tell a drop from a lost line.
    const fs::path drops = Folder("drops");
    fs::create_directories(drops);
    std::vector<int> results = RunAtOnce(kProcesses, [&](int child) {
        bool dropped = false;
        vesk2::platform::SetDebugOutputSink(
            [](std::u16string_view text, void* flag) {
                if (text.find(u"Failed to acquire") != text.npos) *static_cast<bool*>(flag) = true;
            },
            &dropped);
        vesk2::log::FileLogger logger;
        logger.Init(u"vesk2", u"vesk2-64", 5, 0);
        std::string numbers;
        for (int i = 0; i < kLines; ++i) {
            dropped = false;
            logger.Write(5, u"%s: child %d line %05d", u"KvVesk2::Test", child, i);
            if (dropped) numbers += std::to_string(i) + "\n";
        }
        vesk2test::WriteFile(drops / std::to_string(child), numbers);
        return 0;
    });
    for (int r : results) ASSERT_EQ(r, 0);
    std::vector<std::set<int>> dropped(kProcesses);
    std::size_t droppedCount = 0;
    for (int c = 0; c < kProcesses; ++c) {
        std::istringstream numbers(vesk2test::ReadFile(drops / std::to_string(c)));
        for (int n; numbers >> n;) dropped[std::size_t(c)].insert(n);
        droppedCount += dropped[std::size_t(c)].size();
    }
    // Most lines get their turn even on a loaded machine.
    EXPECT_LT(droppedCount, std::size_t(kProcesses * kLines / 10));

    std::vector<fs::path> files;  // oldest generation first
    const std::u16string live = vesk2::platform::ToUtf16(root.LogPath().string());
    for (std::uint32_t k = kRotateCount + 1; k >= 1; --k) {
        fs::path p = vesk2::platform::ToUtf8(vesk2::log::GenerationName(live, k));
        if (fs::exists(p)) files.push_back(p);
    }
    // Far more rotations happened than generations are kept.
    EXPECT_EQ(files.size(), kRotateCount);
    for (const fs::path& p : files) {
        std::string bytes = vesk2test::ReadFile(p);
        EXPECT_GT(bytes.size(), 1024u) << p << " was rotated before it was full";
        EXPECT_LE(bytes.size() - LastLineBytes(bytes), 1024u) << p << " grew past its maximum";
    }
    files.push_back(root.LogPath());
    // Every line whole; each process's lines in order without repeats or
    // gaps (older generations are dropped as a whole).
    std::vector<int> next(kProcesses, -1);
    for (const fs::path& p : files) {
        for (const std::string& line : logtest::ReadLogLines(p)) {
            if (line.empty()) continue;
            logtest::LogLine parsed;
            ASSERT_TRUE(logtest::ParseLogLine(line, &parsed)) << line;
            if (parsed.text.rfind("***", 0) == 0) continue;  // banners
            int child = -1, number = -1;
            char rest = 0;
            ASSERT_EQ(std::sscanf(parsed.text.c_str(), "KvVesk2::Test: child %d line %d%c", &child,
                                  &number, &rest),
                      2)
                << "a broken line: " << line;
            ASSERT_TRUE(child >= 0 && child < kProcesses) << line;
            if (next[std::size_t(child)] >= 0) {
                int expected = next[std::size_t(child)];
                while (dropped[std::size_t(child)].count(expected)) ++expected;
                EXPECT_EQ(number, expected) << "child " << child << ": " << line;
            }
            next[std::size_t(child)] = number + 1;
        }
    }
    // A process whose lines all went into dropped generations (it ran
    // early) is absent; any other has every line from its first kept one
    // on, since later generations are kept.
    int present = 0;
    for (int c = 0; c < kProcesses; ++c) {
        if (next[std::size_t(c)] < 0) continue;
        ++present;
        int last = kLines - 1;
        while (last >= 0 && dropped[std::size_t(c)].count(last)) --last;
        EXPECT_EQ(next[std::size_t(c)], last + 1) << "child " << c;
    }
    EXPECT_GT(present, 0);
}

}  // namespace
}  // namespace hardeningtest
