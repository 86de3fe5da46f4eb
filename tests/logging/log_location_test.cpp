// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "log_test_support.h"
#include "logging/log_settings.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace {

std::u16string Env(const char* name) {
    return vesk2::platform::ToUtf16(std::getenv(name));
}

// Each text follows the header directly, so an empty one gives a hive without keys, and the search
// has to fall back to the environment.
void WriteHives(const std::string& machine, const std::string& user) {
    const std::string header = "Windows Registry Editor Version 5.00\r\n";
    vesk2test::WriteFile(
        vesk2::platform::RegistryHivePath(vesk2::platform::RegistryHive::LocalMachine),
        header + machine);
    vesk2test::WriteFile(
        vesk2::platform::RegistryHivePath(vesk2::platform::RegistryHive::CurrentUser),
        header + user);
}

// The machine key lies in the 32-bit view, the user key has no such node; a RootPath written
// elsewhere does not count.
const std::string kMachineLogging = "[HKLM\\SOFTWARE\\WOW6432Node\\Kavrin\\ORN\\Logging]\r\n";
const std::string kUserLogging = "[HKCU\\SOFTWARE\\Kavrin\\ORN\\Logging]\r\n";
const std::string kMachineShell =
    "[HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders]\r\n";
const std::string kUserShell =
    "[HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders]\r\n";

TEST(LogLocation, RootsInTheirOrder) {
    const std::string longText(260, 'x');  // does not fit in 260 units with its terminator
    struct Case {
        std::string machine, user;
        std::u16string perUser, machineWide;
    } cases[] = {
        {"", "", Env("XDG_DATA_HOME"), Env("VESK2_COMMON_APPDATA")},
        {kMachineShell + "\"Common AppData\"=\"/c\"\r\n",
         kUserShell + "\"Local AppData\"=\"/l\"\r\n", u"/l", u"/c"},
        {kMachineShell + "\"Common AppData\"=\"/c\"\r\n" + kMachineLogging +
             "\"RootPath\"=\"/m/\"\r\n",
         kUserShell + "\"Local AppData\"=\"/l\"\r\n" + kUserLogging + "\"RootPath\"=\"/u\"\r\n",
         u"/u", u"/m"},
        // The 64-bit view of the machine's RootPath does not count.
        {"[HKLM\\SOFTWARE\\Kavrin\\ORN\\Logging]\r\n\"RootPath\"=\"/native\"\r\n", "",
         Env("XDG_DATA_HOME"), Env("VESK2_COMMON_APPDATA")},
        // Too long or empty texts are passed over; '\' is read as '/'.
        {kMachineLogging + "\"RootPath\"=\"" + longText + "\"\r\n",
         kUserLogging + "\"RootPath\"=\"\"\r\n" + kUserShell +
             "\"Local AppData\"=\"\\\\srv\\\\logs\\\\\"\r\n",
         u"/srv/logs", Env("VESK2_COMMON_APPDATA")},
        // An expandable text is expanded; a value of another type is absent.
        {kMachineLogging + "\"RootPath\"=dword:00000001\r\n",
         kUserLogging +
             "\"RootPath\"=hex(2):25,00,41,00,50,00,50,00,44,00,41,00,54,00,41,00,25,00,00,00\r\n",
         Env("XDG_CONFIG_HOME"), Env("VESK2_COMMON_APPDATA")},
    };
    // The hives are rewritten for each case and both lookups run against the same pair, so a case
    // also shows that one side's values do not leak into the other. The first argument selects the
    // per-user root when true and the machine-wide one when false.
    for (const Case& c : cases) {
        WriteHives(c.machine, c.user);
        std::u16string root;
        ASSERT_TRUE(vesk2::log::FindLogRoot(true, false, &root));
        EXPECT_EQ(root, c.perUser) << c.user;
        ASSERT_TRUE(vesk2::log::FindLogRoot(false, false, &root));
        EXPECT_EQ(root, c.machineWide) << c.machine;
    }
    // Later tests would otherwise find the last case's hives in place of the defaults.
    logtest::RemoveHives();
}

// The folder returned is the first one below the root, not the log's own parent. At the limit, a
// root of 252 units plus "/Kavrin" makes 259, or 260 with a terminator, and is accepted; one more
// unit is refused, although the root alone would still fit.
TEST(LogLocation, PathAndItsLimit) {
    std::u16string path, folder;
    ASSERT_TRUE(vesk2::log::MakeLogPath(u"/r", u"vesk2", u"vesk2-64", &path, &folder));
    EXPECT_EQ(path, u"/r/Kavrin/Log/vesk2/vesk2-64.log");
    EXPECT_EQ(folder, u"/r/Kavrin");
    EXPECT_TRUE(vesk2::log::MakeLogPath(std::u16string(252, u'r'), u"c", u"n", &path, &folder));
    EXPECT_FALSE(vesk2::log::MakeLogPath(std::u16string(253, u'r'), u"c", u"n", &path, &folder));
}

}  // namespace
