// SPDX-License-Identifier: Apache-2.0
// Windows forms of the logging tests that start processes: a program that
// only loads vesk2.dll (its DllMain registers the logger and, at exit,
// writes the closing banner), several processes writing one log, and a
// mutex abandoned by a process that ended holding it. Processes are started
// with CreateProcessW; the log lies where the registry and the known
// folders of the Wine prefix put it.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "log_test_support.h"
#include "logging/file_access.h"
#include "logging/log_settings.h"
#include "platform/known_folders.h"
#include "platform/security.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;
using logtest::LogLine;
using logtest::LogRoot;

// Starts the helper program beside this one with the arguments; returns
// the process (the caller waits for it and closes it), or none.
PROCESS_INFORMATION StartHelper(const std::wstring& arguments) {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder(self, n);
    folder.erase(folder.find_last_of(L'\\') + 1);
    std::wstring command = L"\"" + folder + L"vesk2_log_helper.exe\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &process)) {
        ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
    }
    return process;
}

// Waits for the process; its exit code (-1 when it cannot be had).
int Finish(PROCESS_INFORMATION& process) {
    if (!process.hProcess) return -1;
    DWORD code = DWORD(-1);
    if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process.hProcess, &code)) {
        code = DWORD(-1);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return int(code);
}

// The start banner of `pid` and the closing banner, alone in the file.
void ExpectOnlyBanners(const fs::path& path, DWORD pid) {
    auto lines = logtest::ReadLogLines(path);
    ASSERT_EQ(lines.size(), 3u) << path;
    EXPECT_EQ(lines[0], "");
    LogLine start, end;
    ASSERT_TRUE(logtest::ParseLogLine(lines[1], &start)) << lines[1];
    ASSERT_TRUE(logtest::ParseLogLine(lines[2], &end)) << lines[2];
    EXPECT_EQ(start.pid, pid);
    EXPECT_EQ(start.mark, " I");
    EXPECT_EQ(start.text.rfind("***  LOGGING STARTED  *** (UTC", 0), 0u) << start.text;
    EXPECT_EQ(end.mark + ": " + end.text, " I: ***  LOG AUTO-CLOSED ***");
}

TEST(LibraryLoadWin, DefaultLocationUnderThePrefixGetsTheBanners) {
    logtest::RemoveHives();
    // Machine-wide for administrators (the Wine user is one), under the
    // common application-data folder; per-user otherwise.
    std::u16string root;
    ASSERT_TRUE(vesk2::platform::GetKnownFolder(vesk2::platform::IsAdministrator()
                                                    ? vesk2::platform::KnownFolder::CommonAppData
                                                    : vesk2::platform::KnownFolder::LocalAppData,
                                                &root));
    ASSERT_EQ(root.substr(1, 2), u":\\");
    const fs::path path = logtest::LogPathUnder(fs::path(vesk2::platform::ToUtf8(root)));
    std::error_code ec;
    fs::remove(path, ec);
    PROCESS_INFORMATION process = StartHelper(L"load");
    const DWORD pid = process.dwProcessId;
    ASSERT_EQ(Finish(process), 0);
    ExpectOnlyBanners(path, pid);
    fs::remove(path, ec);
}

TEST(LibraryLoadWin, RootPathOfTheRegistryLeadsTheLog) {
    LogRoot root;
    PROCESS_INFORMATION process = StartHelper(L"load");
    const DWORD pid = process.dwProcessId;
    ASSERT_EQ(Finish(process), 0);
    ExpectOnlyBanners(root.LogPath(), pid);
}

TEST(MultiProcessWin, WritersNeverInterleaveLoseLinesOrRotateTwice) {
    constexpr int kProcesses = 4, kLines = 3000;
    constexpr std::uint64_t kMaxBytes = 64 * 1024;
    LogRoot root(
        {{"", "LogMaxSizeKB", std::uint32_t(kMaxBytes / 1024)}, {"", "LogRotateCount", 99}});
    const std::wstring event = L"Vesk2LogTestStart" + std::to_wstring(GetCurrentProcessId());
    HANDLE start = CreateEventW(nullptr, TRUE, FALSE, event.c_str());
    ASSERT_NE(start, nullptr);
    std::vector<PROCESS_INFORMATION> children;
    for (int c = 0; c < kProcesses; ++c) {
        children.push_back(StartHelper(L"write " + std::to_wstring(c) + L" " +
                                       std::to_wstring(kLines) + L" " + event));
    }
    SetEvent(start);  // all start together
    for (auto& child : children) EXPECT_EQ(Finish(child), 0);
    CloseHandle(start);
    logtest::ExpectWholeLinesOfEachWriter(root, kProcesses, kLines, kMaxBytes,
                                          "-----------------------------------------------:");
}

TEST(FileAccessWin, MutexAbandonedByADeadProcessCountsAsAcquired) {
    LogRoot root;
    vesk2::log::FileAccess access(u"vesk2", u"vesk2-64", new vesk2::log::FileLowLevel(),
                                  new vesk2::log::FileUtils(), 0);
    const std::u16string name =
        vesk2::log::LogMutexName(vesk2::platform::ToUtf16(root.LogPath().string()), false);
    const std::string narrow = vesk2::platform::ToUtf8(name);
    PROCESS_INFORMATION process =
        StartHelper(L"hold \"" + std::wstring(narrow.begin(), narrow.end()) + L"\"");
    ASSERT_EQ(Finish(process), 0);
    access.Write("a\0f\0", 4);
    access.Flush();
    const std::string bytes = vesk2test::ReadFile(root.LogPath());
    EXPECT_EQ(bytes, std::string("\xFF\xFE"
                                 "a\0f\0",
                                 6));
}

}  // namespace
