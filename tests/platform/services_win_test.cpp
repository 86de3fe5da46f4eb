// SPDX-License-Identifier: Apache-2.0
// The Windows half of the platform layer against the real services: the
// registry (of the private Wine prefix the suite runs in), the known
// folders, process identities and named mutexes.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/known_folders.h"
#include "platform/lock_file.h"
#include "platform/named_mutex.h"
#include "platform/process_info.h"
#include "platform/registry.h"
#include "platform/security.h"
#include "platform/text.h"
#include "support/temp_dir.h"

namespace {

using vesk2::platform::RegistryHive;
using vesk2::platform::RegistryView;

// The tests spell this same path again in UTF-16 literals for the reader, so the spellings have to
// change together.
constexpr wchar_t kTestKey[] = L"Software\\Kavrin\\Vesk2PlatformTest";

// A key of the test written in one view, removed with the test.
class TestKey {
  public:
    // The view flag goes into the access mask here and is kept for the destructor. A key created
    // in one view has to be deleted through that view, or the delete would look in the other
    // place.
    TestKey(HKEY root, REGSAM view) : root_(root), view_(view) {
        EXPECT_EQ(RegCreateKeyExW(root, kTestKey, 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr,
                                  &key_, nullptr),
                  ERROR_SUCCESS);
    }
    // Closes the handle first, since a deleted key lingers until its last handle is closed. The
    // delete takes the key and its values; the parent key Software\Kavrin stays behind.
    ~TestKey() {
        RegCloseKey(key_);
        RegDeleteKeyExW(root_, kTestKey, view_, 0);
    }
    void Set(const wchar_t* name, DWORD type, const void* data, DWORD size) {
        EXPECT_EQ(RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
    }
    void SetText(const wchar_t* name, DWORD type, const std::wstring& text) {
        // The registry wants the size in bytes with the terminating zero included, hence one extra
        // unit before the multiplication.
        Set(name, type, text.c_str(), DWORD((text.size() + 1) * sizeof(wchar_t)));
    }

  private:
    HKEY root_;
    REGSAM view_;
    HKEY key_ = nullptr;
};

TEST(WindowsRegistry, ReadsEachTypeFromTheRealRegistry) {
    TestKey key(HKEY_CURRENT_USER, KEY_WOW64_64KEY);
    // REG_DWORD data is four bytes, which is the size of a DWORD, so the number can be passed by
    // address as it is.
    const DWORD number = 0x1234abcd;
    key.Set(L"Number", REG_DWORD, &number, sizeof number);
    key.SetText(L"Text", REG_SZ, L"C:\\x\\tessl64.dll");
    key.SetText(L"Expand", REG_EXPAND_SZ, L"%ProgramData%\\y");
    // The length 13 is 5 + 1 + 6 + 1 and keeps the embedded zeros. SetText then adds one more
    // zero, which is the empty string that ends a REG_MULTI_SZ list.
    key.SetText(L"Multi", REG_MULTI_SZ, std::wstring(L"first\0second\0", 13));

    const std::u16string path = u"Software/Kavrin/Vesk2PlatformTest";  // '/' as well as '\'
    std::uint32_t value = 0;
    // The value was stored as "Number" and is asked for in lower case, as registry names ignore
    // case.
    EXPECT_TRUE(
        vesk2::platform::RegistryReadDword(RegistryHive::CurrentUser, path, u"number", &value));
    EXPECT_EQ(value, number);
    std::u16string text;
    // Starts as true so that a call which leaves it alone fails the check for plain text.
    bool expandable = true;
    EXPECT_TRUE(vesk2::platform::RegistryReadString(RegistryHive::CurrentUser, path, u"Text", &text,
                                                    &expandable));
    EXPECT_EQ(text, u"C:\\x\\tessl64.dll");
    EXPECT_FALSE(expandable);
    EXPECT_TRUE(vesk2::platform::RegistryReadString(RegistryHive::CurrentUser, path, u"Expand",
                                                    &text, &expandable));
    // The variable comes back unexpanded; the flag tells the caller that expansion is still to be
    // done.
    EXPECT_EQ(text, u"%ProgramData%\\y");
    EXPECT_TRUE(expandable);
    std::vector<std::u16string> texts;
    EXPECT_TRUE(vesk2::platform::RegistryReadMultiString(RegistryHive::CurrentUser, path, u"Multi",
                                                         &texts));
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"first", u"second"}));

    // A value of another type, or none, is absent.
    EXPECT_FALSE(
        vesk2::platform::RegistryReadDword(RegistryHive::CurrentUser, path, u"Text", &value));
    EXPECT_FALSE(vesk2::platform::RegistryReadString(RegistryHive::CurrentUser, path, u"Number",
                                                     &text, nullptr));
    EXPECT_FALSE(vesk2::platform::RegistryReadString(RegistryHive::CurrentUser, path, u"None",
                                                     &text, nullptr));
}

TEST(WindowsRegistry, TheTwoViewsOfTheMachineHiveAreApart) {
    // Both objects use the same path, but Windows keeps HKEY_LOCAL_MACHINE\Software separately for
    // 32-bit programs, so they are two keys. Creating them needs write access to the machine hive.
    TestKey native(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
    TestKey wow32(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
    // Different numbers show which view answered; equal ones would hide a mix-up.
    const DWORD one = 1, two = 2;
    native.Set(L"Which", REG_DWORD, &one, sizeof one);
    wow32.Set(L"Which", REG_DWORD, &two, sizeof two);
    std::uint32_t value = 0;
    const std::u16string path = u"Software\\Kavrin\\Vesk2PlatformTest";
    EXPECT_TRUE(vesk2::platform::RegistryReadDword(RegistryHive::LocalMachine, path, u"Which",
                                                   &value, RegistryView::Native));
    EXPECT_EQ(value, 1u);
    EXPECT_TRUE(vesk2::platform::RegistryReadDword(RegistryHive::LocalMachine, path, u"Which",
                                                   &value, RegistryView::Wow32));
    EXPECT_EQ(value, 2u);
    // The real registry is not read from a hive file, so the path is empty here.
    EXPECT_TRUE(vesk2::platform::RegistryHivePath(RegistryHive::LocalMachine).empty());
}

TEST(WindowsServices, KnownFoldersAndTheirVariables) {
    for (auto folder :
         {vesk2::platform::KnownFolder::RoamingAppData, vesk2::platform::KnownFolder::LocalAppData,
          vesk2::platform::KnownFolder::CommonAppData}) {
        std::u16string path;
        ASSERT_TRUE(vesk2::platform::GetKnownFolder(folder, &path));
        // Stops the test on a short path, because substr throws when its start lies beyond the end
        // and back needs a non-empty string.
        ASSERT_GE(path.size(), 3u);
        EXPECT_EQ(path.substr(1, 2), u":\\");
        // Callers add their own separator, as the "\x" below does, so a folder must come without
        // one at the end.
        EXPECT_NE(path.back(), u'\\');
    }
    std::u16string common;
    ASSERT_TRUE(
        vesk2::platform::GetKnownFolder(vesk2::platform::KnownFolder::CommonAppData, &common));
    EXPECT_EQ(vesk2::platform::ExpandFolderVariables(u"%ProgramData%\\x"), common + u"\\x");
    // An unknown variable stays in the text as written, percent signs included, and does not
    // become empty.
    EXPECT_EQ(vesk2::platform::ExpandFolderVariables(u"%VESK2_NOT_SET_ANYWHERE%"),
              u"%VESK2_NOT_SET_ANYWHERE%");
}

TEST(WindowsServices, ProcessIdentitiesAndSecurity) {
    EXPECT_EQ(vesk2::platform::CurrentProcessId(), GetCurrentProcessId());
    EXPECT_EQ(vesk2::platform::CurrentThreadId(), GetCurrentThreadId());
    // A marker value, so that a call which reports success without storing an id is noticed.
    std::uint32_t session = 0xDEADBEEF;
    EXPECT_TRUE(vesk2::platform::CurrentSessionId(&session));
    EXPECT_NE(session, 0xDEADBEEFu);
    wchar_t exe[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // The count n leaves out the terminating zero. The cast works because wchar_t is 16 bits wide
    // on Windows, like char16_t.
    EXPECT_EQ(vesk2::platform::ExecutablePath(),
              std::u16string(reinterpret_cast<char16_t*>(exe), n));
    EXPECT_FALSE(vesk2::platform::IsLowIntegrity());
    vesk2::platform::SecurityModes modes{};
    EXPECT_TRUE(vesk2::platform::SecurityModesFromSddl(u"D:(A;;GA;;;SY)(A;;GA;;;BA)", &modes));
    EXPECT_FALSE(vesk2::platform::SecurityModesFromSddl(u"D:(A;;GA;;;WD)", &modes));
}

TEST(WindowsNamedMutex, ExcludesOthersAndReportsAbandonment) {
    // The first backslash ends the Local namespace prefix and must survive. Windows allows no
    // further backslash in an object name, so the later separators become underscores.
    const std::u16string name = u"Local\\Vesk2Test\\mutex/" + std::u16string(1, u'a');
    vesk2::platform::NamedMutex first, second;
    int error = 0;
    // The first Open creates the mutex with this descriptor; the second opens the existing object
    // and passes none.
    ASSERT_TRUE(first.Open(name, &error, u"D:(A;;GA;;;SY)(A;;GA;;;BA)")) << error;
    ASSERT_TRUE(second.Open(name, &error)) << error;
    EXPECT_EQ(vesk2::platform::NamedMutex::ObjectName(name), "Local\\Vesk2Test_mutex_a");

    // A thread that ends holding the mutex abandons it; the next waiter gets
    // it and is told so.
    std::thread holder([&] { EXPECT_EQ(first.Wait(1000), vesk2::platform::MutexWait::Acquired); });
    holder.join();
    // Abandoned still means that the caller now owns the mutex, so it has to be released like any
    // other.
    EXPECT_EQ(second.Wait(1000), vesk2::platform::MutexWait::Abandoned);
    // A Windows mutex belongs to a thread and can be taken again by its owner. Waiting on this
    // thread would succeed at once through either handle, so the timeout needs another thread.
    std::thread other([&] { EXPECT_EQ(first.Wait(50), vesk2::platform::MutexWait::Timeout); });
    // Joined before the release below, which could otherwise hand the mutex to the waiting thread.
    other.join();
    second.Release();
    // A zero timeout tests the mutex without blocking, so success shows that it was already free.
    EXPECT_EQ(first.Wait(0), vesk2::platform::MutexWait::Acquired);
    first.Release();
}

// A lock file that cannot be opened reports an errno value, as on Linux:
// the store's turn reads ENOMEM as a lack of memory, so no system error
// code may stand in for it. A folder whose protection cannot be read (here
// a missing one) is refused as one open to others.
TEST(WindowsLockFile, OpenFailuresGiveErrnoValues) {
    vesk2test::TempDir dir;
    const std::u16string folder = vesk2::platform::ToUtf16(dir.path().string());
    std::filesystem::create_directory(dir.path() / "taken.lock");
    vesk2::platform::LockFile lock;
    int error = -1;
    EXPECT_FALSE(lock.Open(folder + u"\\missing\\x.lock", &error));
    EXPECT_EQ(error, EACCES);
    error = -1;
    EXPECT_FALSE(lock.Open(folder + u"\\taken.lock", &error));  // a folder, not a file
    EXPECT_EQ(error, EACCES);
    EXPECT_TRUE(lock.Open(folder + u"\\x.lock", &error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(lock.Wait(100), vesk2::platform::MutexWait::Acquired);
}

}  // namespace
