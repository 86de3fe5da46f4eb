// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <new>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/once_guard.h"
#include "platform/process_info.h"
#include "platform/security.h"
#include "platform/text.h"
#include "support/temp_dir.h"

namespace {

// Compares the process services with what the system itself reports: ids, executable path,
// session, time zone offset and administrator rights. The mapping of security descriptors is
// checked against fixed modes, and OnceGuard with competing threads and a maker that throws. Ids
// are also checked in a forked child, which answers through its exit code. The time zone test
// changes TZ for the whole process and therefore restores it at the end.
TEST(ProcessServices, IdentitiesOfThisProcess) {
    EXPECT_EQ(vesk2::platform::CurrentProcessId(), std::uint32_t(getpid()));
    EXPECT_EQ(vesk2::platform::CurrentThreadId(), std::uint32_t(gettid()));
    std::uint32_t other = 0;
    // Joined at once, so the id is written before it is compared.
    std::thread([&] { other = vesk2::platform::CurrentThreadId(); }).join();
    EXPECT_NE(other, vesk2::platform::CurrentThreadId());
    EXPECT_EQ(vesk2::platform::ExecutablePath(),
              vesk2::platform::ToUtf16(std::filesystem::read_symlink("/proc/self/exe").string()));
    std::uint32_t session = 0;
    // Not every kernel offers this file; without it there is nothing to compare with.
    if (std::filesystem::exists("/proc/self/sessionid")) {
        ASSERT_TRUE(vesk2::platform::CurrentSessionId(&session));
        EXPECT_EQ(std::to_string(session), vesk2test::ReadFile("/proc/self/sessionid"));
    }
}

// The ids are kept between calls: a child made by fork must still report
// its own, not the parent's.
TEST(ProcessServices, IdentitiesAfterForkAreTheChildsOwn) {
    // This call and the next one fill the kept ids in the parent. Without them the child would
    // inherit nothing stale and the test would prove little.
    const std::uint32_t parent = vesk2::platform::CurrentProcessId();
    ASSERT_EQ(vesk2::platform::CurrentThreadId(), std::uint32_t(gettid()));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool own = vesk2::platform::CurrentProcessId() == std::uint32_t(getpid()) &&
                   vesk2::platform::CurrentThreadId() == std::uint32_t(gettid()) &&
                   vesk2::platform::CurrentProcessId() != parent;
        _exit(own ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(vesk2::platform::CurrentProcessId(), parent);
}

TEST(ProcessServices, LocalOffsetFollowsTheTimeZone) {
    // In TZ the sign is reversed: it says what to add to local time to reach UTC. "IST-5:30" is
    // therefore east of UTC, 5 * 60 + 30 = 330 minutes, and "<-0330>3:30" is west, -210.
    struct Case {
        const char* zone;
        int minutes;
    } cases[] = {{"UTC0", 0}, {"IST-5:30", 330}, {"<-0330>3:30", -210}, {"<+14>-14", 840}};
    const char* saved = std::getenv("TZ");
    // Copied before setenv can invalidate the pointer; the pointer itself is afterwards used just
    // to tell unset from set.
    std::string savedZone = saved ? saved : "";
    for (const Case& c : cases) {
        setenv("TZ", c.zone, 1);
        tzset();
        // No real offset has this value, so a call that returns true without storing a result is
        // noticed.
        int offset = 9999;
        ASSERT_TRUE(vesk2::platform::LocalUtcOffsetMinutes(&offset));
        EXPECT_EQ(offset, c.minutes) << c.zone;
        vesk2::platform::SystemTime utc = vesk2::platform::CurrentTime(true),
                                    local = vesk2::platform::CurrentTime(false);
        // Hours and minutes carry no date, so the difference is taken modulo one day of 1440
        // minutes. At -210, 01:00 UTC is 21:30 local: 1230 + 2880 = 4110, and modulo 1440 that is
        // 1230, the same as -210 + 1440. The added two days keep the left side of % positive.
        int difference =
            ((local.hour - utc.hour) * 60 + local.minute - utc.minute + 1440 * 2) % 1440;
        EXPECT_EQ(difference, (c.minutes + 1440) % 1440) << c.zone;
    }
    saved ? setenv("TZ", savedZone.c_str(), 1) : unsetenv("TZ");
    tzset();
}

TEST(ProcessServices, SecurityDescriptorsMapToModes) {
    vesk2::platform::SecurityModes modes{};
    ASSERT_TRUE(vesk2::platform::SecurityModesFromSddl(
        u"D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;GRGX;;;AU)", &modes));
    // Full access for the system and the administrators becomes the owner's bits. Read and execute
    // for authenticated users adds 5 for group and others on folders, and 4 on files, which get no
    // execute bit.
    EXPECT_EQ(modes.folderMode, 0755u);
    EXPECT_EQ(modes.fileMode, 0644u);
    ASSERT_TRUE(vesk2::platform::SecurityModesFromSddl(u"D:(A;;GA;;;SY)(A;;GA;;;BA)", &modes));
    EXPECT_EQ(modes.folderMode, 0700u);
    EXPECT_EQ(modes.fileMode, 0600u);
    // Full access for everyone is refused instead of being turned into a mode open to all.
    EXPECT_FALSE(vesk2::platform::SecurityModesFromSddl(u"D:(A;;GA;;;WD)", &modes));
    EXPECT_EQ(vesk2::platform::IsAdministrator(), geteuid() == 0);
    EXPECT_FALSE(vesk2::platform::IsLowIntegrity());
}

TEST(ProcessServices, OnceGuardMakesOnceWhileOthersWait) {
    vesk2::platform::OnceGuard guard;
    std::atomic<int> made{0};
    std::atomic<bool> seenUnmade{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            guard.Run([&] {
                // Keeps the maker busy while the other threads arrive, so that a guard letting
                // them through early would be caught.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                made.fetch_add(1);
            });
            // 0 would mean that Run returned before the object was made, 2 or more that it was
            // made again.
            if (made.load() != 1) seenUnmade = true;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(made.load(), 1);
    EXPECT_FALSE(seenUnmade.load());
    EXPECT_TRUE(guard.Done());
}

TEST(ProcessServices, OnceGuardRetriesAfterAFailedMaker) {
    // A maker that runs out of memory must not leave later callers waiting
    // for ever: the next caller makes the object.
    vesk2::platform::OnceGuard guard;
    EXPECT_THROW(guard.Run([] { throw std::bad_alloc(); }), std::bad_alloc);
    EXPECT_FALSE(guard.Done());
    int made = 0;
    guard.Run([&] { ++made; });
    // The guard is done after the previous call, so this maker is not run and the count stays at
    // 1.
    guard.Run([&] { ++made; });
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(guard.Done());
}

}  // namespace
