// SPDX-License-Identifier: Apache-2.0
#include "platform/known_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/text.h"
#include "support/temp_dir.h"

namespace {

using vesk2::platform::KnownFolder;

// Checks how known folders are derived from the environment and how %NAME% variables in a text are
// expanded. Expected paths are mostly read from the same environment, so XDG_CONFIG_HOME,
// XDG_DATA_HOME, VESK2_COMMON_APPDATA and HOME must be set when the program starts. The
// environment is shared by the whole process, so a test that changes one of the folder variables
// saves its value first and puts it back at the end.
std::u16string Env(const char* name) {
    return vesk2::platform::ToUtf16(std::getenv(name));
}

std::u16string Folder(KnownFolder f) {
    std::u16string path;
    EXPECT_TRUE(vesk2::platform::GetKnownFolder(f, &path));
    return path;
}

TEST(KnownFolders, MapToTheXdgFoldersAndTheCommonFolder) {
    EXPECT_EQ(Folder(KnownFolder::RoamingAppData), Env("XDG_CONFIG_HOME"));
    EXPECT_EQ(Folder(KnownFolder::LocalAppData), Env("XDG_DATA_HOME"));
    EXPECT_EQ(Folder(KnownFolder::CommonAppData), Env("VESK2_COMMON_APPDATA"));
}

TEST(KnownFolders, FallBackToHomeAndVarLib) {
    // Copied into strings, because setenv and unsetenv may invalidate the pointers that getenv
    // returned.
    std::string config = std::getenv("XDG_CONFIG_HOME"), data = std::getenv("XDG_DATA_HOME");
    std::string common = std::getenv("VESK2_COMMON_APPDATA");
    unsetenv("XDG_CONFIG_HOME");
    // The XDG rules require absolute paths, so this value is treated like an unset one and the
    // lookup falls back to HOME.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    unsetenv("VESK2_COMMON_APPDATA");
    EXPECT_EQ(Folder(KnownFolder::RoamingAppData), Env("HOME") + u"/.config");
    EXPECT_EQ(Folder(KnownFolder::LocalAppData), Env("HOME") + u"/.local/share");
    EXPECT_EQ(Folder(KnownFolder::CommonAppData), u"/var/lib");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("VESK2_COMMON_APPDATA", common.c_str(), 1);
}

TEST(KnownFolders, CreatesOnRequest) {
    vesk2test::TempDir dir;
    std::string data = std::getenv("XDG_DATA_HOME");
    // Neither "a" nor "a/b" exists yet, so the request has to create both levels.
    std::string target = (dir / "a/b").string();
    // The slash is added on purpose: the path that comes back must be without it.
    setenv("XDG_DATA_HOME", (target + "/").c_str(), 1);
    std::u16string path;
    ASSERT_TRUE(vesk2::platform::GetKnownFolder(KnownFolder::LocalAppData, &path, true));
    EXPECT_EQ(path, vesk2::platform::ToUtf16(target));
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    setenv("XDG_DATA_HOME", data.c_str(), 1);
}

TEST(KnownFolders, ExpandsFolderVariables) {
    setenv("VESK2_TEST_VAR", "value", 1);
    unsetenv("VESK2_UNSET_VAR");
    // Folder names match in any letter case. What cannot be expanded stays as written, percent
    // signs included: an unset variable, a single sign without a partner, and "%%", which is not
    // reduced to one sign.
    struct Case {
        std::u16string in, out;
    } cases[] = {
        {u"%LOCALAPPDATA%", Env("XDG_DATA_HOME")},
        {u"%localappdata%/x", Env("XDG_DATA_HOME") + u"/x"},
        {u"%ProgramData%/Kavrin", Env("VESK2_COMMON_APPDATA") + u"/Kavrin"},
        {u"%APPDATA%", Env("XDG_CONFIG_HOME")},
        {u"a%VESK2_TEST_VAR%b", u"avalueb"},
        {u"%VESK2_UNSET_VAR%/x", u"%VESK2_UNSET_VAR%/x"},
        {u"50% off", u"50% off"},
        {u"%%", u"%%"},
        {u"", u""},
    };
    for (const Case& c : cases) EXPECT_EQ(vesk2::platform::ExpandFolderVariables(c.in), c.out);
}

}  // namespace
