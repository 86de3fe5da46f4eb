// SPDX-License-Identifier: Apache-2.0
#include "platform/stale_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/process_info.h"
#include "platform/text.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// What the next update of a folder removes: the writer's temporary files of
// a process that no longer runs, and those not written for the bound, this
// process's too. Its younger ones stay (another thread may be writing one),
// as do folders, other names and what a link names.
TEST(StaleTemporaries, GoneWritersAndOldFilesGoTheRestStays) {
    vesk2test::TempDir dir;
    const std::string self = std::to_string(vesk2::platform::CurrentProcessId());
    // No process has this id on either system (Windows' ids are multiples
    // of four).
    const std::string gone = "4294967291";
    enum Kind { kFile, kOldFile, kFolder };
    struct Case {
        std::string name;
        Kind kind;
        bool removed;
    } cases[] = {
        {".vesk2-" + gone + "-1.tmp", kFile, true},
        {".vesk2-" + self + "-2.tmp", kOldFile, true},
        {".vesk2-" + self + "-3.tmp", kFile, false},
        {".vesk2-" + gone + "-4.tmp", kFolder, false},
        {".vesk2-" + gone + "-5.tmp~", kFile, false},
        {".vesk2-" + gone + ".tmp", kFile, false},
        {".vesk2-0-6.tmp", kFile, false},
        {".vesk2-99999999999-7.tmp", kFile, false},
        {"vesk2-" + gone + "-8.tmp", kFile, false},
        {"store.crl", kOldFile, false},
    };
    for (const Case& c : cases) {
        const fs::path path = dir / c.name;
        if (c.kind == kFolder) {
            fs::create_directories(path);
            continue;
        }
        vesk2test::WriteFile(path, "part");
        if (c.kind == kOldFile) {
            fs::last_write_time(
                path, fs::last_write_time(path) -
                          std::chrono::seconds(vesk2::platform::kStaleTemporarySeconds + 60));
        }
    }
#if !defined(_WIN32)
    fs::create_symlink("store.crl", dir / (".vesk2-" + gone + "-9.tmp"));
#endif
    const std::u16string target = vesk2::platform::ToUtf16((dir / "store.crl").string());
    EXPECT_EQ(vesk2::platform::RemoveStaleTemporaries(target.c_str()), 2u);
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
    }
#if !defined(_WIN32)
    EXPECT_TRUE(fs::is_symlink(dir / (".vesk2-" + gone + "-9.tmp")));
#endif
    EXPECT_EQ(vesk2test::ReadFile(dir / "store.crl"), "part");
    // A folder that cannot be listed: nothing to do, and no failure.
    const std::u16string nowhere = vesk2::platform::ToUtf16((dir / "none" / "x.crl").string());
    EXPECT_EQ(vesk2::platform::RemoveStaleTemporaries(nowhere.c_str()), 0u);
}

}  // namespace
