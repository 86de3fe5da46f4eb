// SPDX-License-Identifier: Apache-2.0
// Windows form of the store's turns (store_access_test.cpp makes the other
// process with fork): while another process, started with CreateProcessW,
// holds the turn on the store's lock file, an update waits for it.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/lock_file.h"
#include "platform/text.h"
#include "stores/crl_sequence.h"
#include "support/temp_dir.h"
#include "trust_fixture.h"

namespace storetest {
namespace {

// The variables through which the test hands the lock file and the file
// that tells it the turn is held to the holder process.
constexpr wchar_t kLockVariable[] = L"VESK2_TEST_TURN_LOCK";
constexpr wchar_t kReadyVariable[] = L"VESK2_TEST_TURN_READY";

std::wstring Variable(const wchar_t* name) {
    wchar_t value[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(value, n) : std::wstring();
}

// Run only as the holder process: takes the turn, says so and keeps it for
// 300 ms.
TEST(StoreTurnHolder, DISABLED_HoldsTheTurn) {
    const std::wstring lock = Variable(kLockVariable), ready = Variable(kReadyVariable);
    if (lock.empty() || ready.empty()) GTEST_SKIP() << "run by StoreTurnWin only";
    vesk2::platform::LockFile turn;
    int error = 0;
    ASSERT_TRUE(turn.Open(std::u16string(lock.begin(), lock.end()), &error)) << error;
    ASSERT_EQ(turn.Wait(1000), vesk2::platform::MutexWait::Acquired);
    HANDLE said = CreateFileW(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(said, INVALID_HANDLE_VALUE);
    CloseHandle(said);
    Sleep(300);
}

class StoreTurnWin : public StoreTest {};

TEST_F(StoreTurnWin, UpdateWaitsWhileAnotherProcessHoldsTheTurn) {
    const Sexp updates = Tag("(revoke updates)");
    TrustKey("root.acl", RootKey(), updates);
    Ref<vesk2::sexp::SExpression> acl = ImportAcl();
    const fs::path ready = Folder("turn-held");
    // The path the library takes its turn on.
    const std::wstring lock = Global().wstring() + L"/.vesk2-crl-store.lock";
    SetEnvironmentVariableW(kLockVariable, lock.c_str());
    SetEnvironmentVariableW(kReadyVariable, ready.wstring().c_str());
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self, n) +
                           L"\" --gtest_filter=StoreTurnHolder.DISABLED_HoldsTheTurn "
                           L"--gtest_also_run_disabled_tests";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION holder = {};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &startup, &holder);
    SetEnvironmentVariableW(kLockVariable, nullptr);
    SetEnvironmentVariableW(kReadyVariable, nullptr);
    ASSERT_TRUE(started) << GetLastError();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(ready) && std::chrono::steady_clock::now() < deadline &&
           WaitForSingleObject(holder.hProcess, 0) == WAIT_TIMEOUT) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const bool held = fs::exists(ready);
    const auto start = std::chrono::steady_clock::now();
    const Sexp list = Sequence(updates, Day(-1), Day(3));
    EXPECT_EQ(ToSequence(list)->UpdateStore(acl.Get()), vesk2::platform::kOk);
    const auto waited = std::chrono::steady_clock::now() - start;
    DWORD code = 1;
    EXPECT_EQ(WaitForSingleObject(holder.hProcess, 60000), WAIT_OBJECT_0);
    GetExitCodeProcess(holder.hProcess, &code);
    CloseHandle(holder.hThread);
    CloseHandle(holder.hProcess);
    ASSERT_TRUE(held) << "the holder process did not take the turn";
    EXPECT_EQ(code, 0u);
    EXPECT_GE(waited, std::chrono::milliseconds(250)) << "the update did not wait for its turn";
    EXPECT_EQ(vesk2test::ReadFile(StoredPath(updates)), vesk2::producer::FileEncoding(list));
}

}  // namespace
}  // namespace storetest
