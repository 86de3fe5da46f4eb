// SPDX-License-Identifier: Apache-2.0
// Store directories: their resolution and setters, and the store paths made
// beneath them.
#include "stores/store_paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/memory.h"
#include "platform/text.h"
#include "stores/store_directories.h"
#include "support/isolated_env.h"
#include "support/native_path.h"
#include "support/temp_dir.h"
#include "vesk2.h"

namespace {

using namespace vesk2;
using namespace vesk2::sexp;
using namespace vesk2::stores;
using vesk2test::NativePath;
namespace fs = std::filesystem;

std::u16string U16(const fs::path& path) {
    return vesk2::platform::ToUtf16(path.string());
}
std::string Show(const char16_t* text) {
    return text ? vesk2::platform::ToUtf8(text) : "<null>";
}

std::u16string Take(char16_t* text) {
    std::u16string out = text ? text : u"<null>";
    vesk2::platform::MemFree(text);
    return out;
}

// Restores the environment, the directory texts and the known-folder lookup.
class StoreDirectories : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = std::getenv("VESK2_HOME");
        global_ = std::getenv("VESK2_GLOBAL");
        Reset();
    }
    void TearDown() override {
        vesk2test::SetEnv("VESK2_HOME", home_);
        vesk2test::SetEnv("VESK2_GLOBAL", global_);
        Reset();
        vesk2::platform::MemFailNever();
    }
    static void Reset() {
        SetKnownFolderLookup(nullptr);
        SetHomeDirectory(u"");
        SetGlobalDirectory(u"");
    }

    std::string home_, global_;
    vesk2test::TempDir dir_;
};

fs::path g_knownRoot;

bool KnownWithTrailingSeparator(vesk2::platform::KnownFolder folder, std::u16string* path, bool) {
    const char* leaf = folder == vesk2::platform::KnownFolder::CommonAppData ? "common/" : "user/";
    fs::create_directories(g_knownRoot / leaf);  // the lookup makes the folder it finds
    *path = U16(g_knownRoot / leaf);
    return true;
}

bool KnownFails(vesk2::platform::KnownFolder, std::u16string*, bool) {
    return false;
}

TEST_F(StoreDirectories, EnvironmentTextIsTheDirectoryAndNothingIsCreated) {
    const fs::path home = dir_ / "h", global = dir_ / "g";
    vesk2test::SetEnv("VESK2_HOME", home.string());
    vesk2test::SetEnv("VESK2_GLOBAL", global.string());
    EXPECT_EQ(std::u16string(GetHomeDirectory()), U16(home));
    EXPECT_EQ(std::u16string(GetGlobalDirectory()), U16(global));
    EXPECT_FALSE(fs::exists(home));
    EXPECT_FALSE(fs::exists(global));
    // Resolved once: a later change of the variable is not seen...
    vesk2test::SetEnv("VESK2_GLOBAL", (dir_ / "other").string());
    EXPECT_EQ(std::u16string(GetGlobalDirectory()), U16(global));
    // ...until an empty text makes the next use resolve afresh.
    EXPECT_EQ(Vesk2GlobalDirectory(u""), 0u);
    EXPECT_EQ(std::u16string(GetGlobalDirectory()), U16(dir_ / "other"));
}

TEST_F(StoreDirectories, EmptyVariableUsesTheKnownFolderWithoutDoubleSeparator) {
    g_knownRoot = dir_.path();
    SetKnownFolderLookup(KnownWithTrailingSeparator);
    vesk2test::SetEnv("VESK2_HOME", "");
    vesk2test::UnsetEnv("VESK2_GLOBAL");
    EXPECT_EQ(std::u16string(GetHomeDirectory()), U16(dir_ / "user" / "Kavrin" / "Vesk2"));
    EXPECT_EQ(std::u16string(GetGlobalDirectory()), U16(dir_ / "common" / "Kavrin" / "Vesk2"));
    EXPECT_TRUE(fs::is_directory(dir_ / "user" / "Kavrin" / "Vesk2"));
    EXPECT_TRUE(fs::is_directory(dir_ / "common" / "Kavrin" / "Vesk2"));
}

TEST_F(StoreDirectories, FailedKnownFolderGivesTheFallbacks) {
    SetKnownFolderLookup(KnownFails);
    vesk2test::UnsetEnv("VESK2_HOME");
    vesk2test::UnsetEnv("VESK2_GLOBAL");
#if defined(_WIN32)
    const std::u16string fallback = u"C:\\Documents and Settings\\All Users\\Application Data";
#else
    const std::u16string fallback = u"/var/lib";
#endif
    EXPECT_EQ(std::u16string(GetHomeDirectory()), fallback);
    EXPECT_EQ(std::u16string(GetGlobalDirectory()),
              fallback + vesk2test::NativePath(u"/Kavrin/Vesk2"));
}

TEST_F(StoreDirectories, OverlongVariableIsPassedOverNotCut) {
    g_knownRoot = dir_.path();
    SetKnownFolderLookup(KnownWithTrailingSeparator);
    vesk2test::SetEnv("VESK2_GLOBAL", "/" + std::string(259, 'g'));  // 260 units
    EXPECT_EQ(std::u16string(GetGlobalDirectory()), U16(dir_ / "common" / "Kavrin" / "Vesk2"));
    vesk2test::SetEnv("VESK2_HOME", "/" + std::string(258, 'h'));  // 259 units fit
    EXPECT_EQ(std::u16string(GetHomeDirectory()), u"/" + std::u16string(258, u'h'));
}

TEST_F(StoreDirectories, SettersTakeUpTo259UnitsAndEmptyTheTextOtherwise) {
    vesk2test::SetEnv("VESK2_HOME", (dir_ / "env").string());
    const std::u16string fits = u"/" + std::u16string(258, u'x');
    EXPECT_EQ(Vesk2HomeDirectory(fits.c_str()), 0u);
    EXPECT_EQ(std::u16string(GetHomeDirectory()), fits);
    const std::u16string overlong = fits + u"x";
    EXPECT_EQ(Vesk2HomeDirectory(overlong.c_str()), std::uint32_t{EINVAL});
    EXPECT_EQ(std::u16string(GetHomeDirectory()), U16(dir_ / "env"));  // emptied, resolved anew
    EXPECT_EQ(Vesk2HomeDirectory(fits.c_str()), 0u);
    EXPECT_EQ(Vesk2HomeDirectory(nullptr), std::uint32_t{EINVAL});
    EXPECT_EQ(std::u16string(GetHomeDirectory()), U16(dir_ / "env"));

    EXPECT_EQ(Vesk2GlobalDirectoryA("/g\xC3\xA9"), 0u);
    EXPECT_EQ(std::u16string(GetGlobalDirectory()), u"/g\u00e9");
    EXPECT_EQ(Vesk2GlobalDirectoryA(("/" + std::string(259, 'y')).c_str()), std::uint32_t{EINVAL});
    EXPECT_EQ(Vesk2HomeDirectoryA(nullptr), std::uint32_t{EINVAL});
    EXPECT_EQ(Vesk2GlobalDirectoryA("/kept"), 0u);
    vesk2::platform::MemFailAfter(0);
    EXPECT_EQ(Vesk2GlobalDirectoryA("/lost"), VESK2_ERR_MEM_ALLOC);  // the text is left as it was
    vesk2::platform::MemFailNever();
    EXPECT_EQ(std::u16string(GetGlobalDirectory()), u"/kept");
}

TEST_F(StoreDirectories, CalcPathForEachLocation) {
    const std::u16string home = U16(dir_ / "home"), global = U16(dir_ / "global");
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "global");
    ASSERT_EQ(Vesk2HomeDirectory(home.c_str()), 0u);
    ASSERT_EQ(Vesk2GlobalDirectory(global.c_str()), 0u);
    const struct {
        const char16_t *folder, *extension, *name;
        std::uint32_t location;
        std::u16string path;
    } cases[] = {
        {u"cert", u".cert", u"D:/x/my.cert", 0, home + NativePath(u"/cert/my.cert")},
#if defined(_WIN32)
        {u"cert", u".cert", u"D:\\x\\my.cert", 0, home + NativePath(u"/cert/my.cert")},
#else
        {u"cert", u".cert", u"D:\\x\\my.cert", 0, home + u"/cert/D:\\x\\my.cert"},
#endif
        {u"cert", u".cert", u"D:/x/my.cert", 3, u"D:/x/my.cert"},
        {u"cert", u".crl", u"list", 1, global + NativePath(u"/cert/list.crl")},
        {u"acl", u".acl", u"root", 1, global + NativePath(u"/acl/root.acl")},
        // The name's own separators are kept as the caller wrote them.
        {u"", u".pub", u"sub/key", 2, home + NativePath(u"/") + u"sub/key.pub"},
        {u"cert", u".crl", u".crl", 1, global + NativePath(u"/cert/.crl.crl")},
        {u"cert", u".cert", u"a.cert", 0, home + NativePath(u"/cert/a.cert")},
        {u"cert", u".cert", u"a.CERT", 0, home + NativePath(u"/cert/a.CERT")},
        {u"cert", u".cert", u"a", 0, home + NativePath(u"/cert/a.cert")},
        {u"cert", u".cert", u"a.txt", 0, home + NativePath(u"/cert/a.txt.cert")},
        {u"cert", u"", u"a.txt", 0, home + NativePath(u"/cert/a.txt")},
        {u"cert", u".cert", u"x", 7, home + NativePath(u"/cert/x.cert")},  // unknown location: Home
        {u"cert", u".crl", u"(revoke updates)", 1,
         global + NativePath(u"/cert/(revoke updates).crl")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Take(CalcPath(c.folder, c.extension, c.name, c.location)), c.path)
            << Show(c.name) << " at " << c.location;
    }
    EXPECT_TRUE(fs::is_directory(dir_ / "home" / "cert"));
    EXPECT_TRUE(fs::is_directory(dir_ / "global" / "acl"));
}

TEST_F(StoreDirectories, CalcPathFailsRatherThanNamingAnotherFile) {
    const std::u16string home = U16(dir_.path());
    ASSERT_EQ(Vesk2HomeDirectory(home.c_str()), 0u);
    vesk2::platform::Result failure;
    // A name without a file-name part has no store file (on Linux "dir\\"
    // is a name like any other).
#if defined(_WIN32)
    for (const char16_t* name : {u"dir/", u"dir\\", u""}) {
#else
    for (const char16_t* name : {u"dir/", u""}) {
#endif
        failure = vesk2::platform::kOk;
        EXPECT_EQ(CalcPath(u"cert", u".cert", name, StoreLocation::Home, &failure), nullptr);
        EXPECT_EQ(failure, VESK2_ERR_INVALID_PARAM) << Show(name);
    }
    EXPECT_EQ(CalcPath(u"cert", u".cert", nullptr, StoreLocation::Explicit, &failure), nullptr);

    // home/cert/ plus the name: 259 units fit, one more does not.
    const std::size_t room = 259 - (home.size() + 6);
    const std::u16string fits(room, u'n'), overlong(room + 1, u'n');
    EXPECT_EQ(Take(CalcPath(u"cert", u"", fits.c_str(), StoreLocation::Home)).size(), 259u);
    EXPECT_EQ(CalcPath(u"cert", u"", overlong.c_str(), StoreLocation::Home, &failure), nullptr);
    EXPECT_EQ(failure, VESK2_ERR_BUFFER_OVERFLOW);
    // The extension may go beyond: it is appended to a whole path.
    EXPECT_EQ(Take(CalcPath(u"cert", u".cert", fits.c_str(), StoreLocation::Home)).size(), 264u);

    // An explicit name is copied with room for 257 units.
    const std::u16string explicitFits(257, u'e'), explicitLong(258, u'e');
    EXPECT_EQ(Take(CalcPath(u"", u"", explicitFits.c_str(), StoreLocation::Explicit)),
              explicitFits);
    EXPECT_EQ(CalcPath(u"", u"", explicitLong.c_str(), StoreLocation::Explicit, &failure), nullptr);
    EXPECT_EQ(failure, VESK2_ERR_BUFFER_OVERFLOW);
    // A store folder that does not fit.
    const std::u16string longFolder(300, u'f');
    EXPECT_EQ(CalcPath(longFolder.c_str(), u".x", u"a", StoreLocation::Global, &failure), nullptr);
    EXPECT_EQ(failure, VESK2_ERR_BUFFER_OVERFLOW);

    vesk2::platform::MemFailAfter(0);
    EXPECT_EQ(CalcPath(u"cert", u".cert", u"a", StoreLocation::Home, &failure), nullptr);
    vesk2::platform::MemFailNever();
    EXPECT_EQ(failure, VESK2_ERR_MEM_ALLOC);
}

TEST_F(StoreDirectories, CalcDirForEachLocation) {
    ASSERT_EQ(Vesk2HomeDirectory(u"/h"), 0u);
    ASSERT_EQ(Vesk2GlobalDirectory(u"/g"), 0u);
    const struct {
        const char16_t* folder;
        std::uint32_t location;
        std::u16string dir;
    } cases[] = {
        {u"cert", 0, u"/h" + NativePath(u"/cert")},
        {u"acl", 1, u"/g" + NativePath(u"/acl")},
        {u"", 1, u"/h"},
        {u"cert", 2, u"/h"},
        {u"", 7, u"/h"},
        {u"cert", 7, u"/h" + NativePath(u"/cert")},
        {u"cert", 3, u"/h" + NativePath(u"/cert")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Take(CalcDir(c.folder, c.location)), c.dir) << Show(c.folder) << c.location;
    }
    vesk2::platform::MemFailAfter(0);
    EXPECT_EQ(CalcDir(u"acl", StoreLocation::Global), nullptr);
    vesk2::platform::MemFailNever();
}

}  // namespace
