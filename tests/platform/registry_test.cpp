// SPDX-License-Identifier: Apache-2.0
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "platform/text.h"
#include "support/temp_dir.h"

namespace {

using vesk2::platform::RegistryHive;
using vesk2::platform::RegistryView;

std::string HivePath(RegistryHive hive) {
    return vesk2::platform::RegistryHivePath(hive);
}

// Puts the version header in front of the body, without which a file is rejected. The mode is set
// by chmod because the umask affects a new file and an existing file keeps its old mode.
void WriteHive(RegistryHive hive, const std::string& body, mode_t mode = 0644) {
    vesk2test::WriteFile(HivePath(hive), "Windows Registry Editor Version 5.00\r\n\r\n" + body);
    chmod(HivePath(hive).c_str(), mode);
}

// Collects debug prints while it lives. The sink holds a pointer to this object, so it must stay
// where it was built, and the destructor unhooks it before the pointer goes stale. Captures must
// not overlap, since destroying one clears the sink for both.
struct DebugCapture {
    std::vector<std::u16string> texts;
    DebugCapture() {
        vesk2::platform::SetDebugOutputSink(
            [](std::u16string_view t, void* self) {
                // The text is copied into a string, as the view need not outlive the call.
                static_cast<DebugCapture*>(self)->texts.emplace_back(t);
            },
            this);
    }
    ~DebugCapture() { vesk2::platform::SetDebugOutputSink(nullptr, nullptr); }
};

bool Dword(RegistryHive hive, std::u16string_view key, std::u16string_view name, std::uint32_t* v,
           RegistryView view = RegistryView::Native) {
    return vesk2::platform::RegistryReadDword(hive, key, name, v, view);
}

class Registry : public ::testing::Test {
  protected:
    void TearDown() override {
        unlink(HivePath(RegistryHive::LocalMachine).c_str());
        unlink(HivePath(RegistryHive::CurrentUser).c_str());
    }
};

TEST_F(Registry, HivesLieInTheRelocatedFolder) {
    // The variable must be set before the suite runs, because a std::string cannot be built from a
    // null pointer.
    std::string dir = std::getenv("VESK2_REGISTRY_DIR");
    EXPECT_EQ(HivePath(RegistryHive::LocalMachine), dir + "/machine.reg");
    EXPECT_EQ(HivePath(RegistryHive::CurrentUser), dir + "/user.reg");
}

TEST_F(Registry, ReadsEachTypeAndOnlyThatType) {
    // Hex values hold UTF-16 text, low byte first: 25,00 is '%', and 00,00 ends a string. In
    // Multi, 61,00,00,00 gives "a", 62,00,63,00,00,00 gives "bc", and the last pair ends the list.
    // Wrapped shows a value carried to the next line by a trailing backslash.
    WriteHive(RegistryHive::LocalMachine,
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kavrin\\ORN\\Logging]\r\n"
              "\"LogLevel\"=dword:0000000a\r\n"
              "\"RootPath\"=\"/srv/a \\\"q\\\" \\\\b\"\r\n"
              "\"Expand\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00\r\n"
              "\"Multi\"=hex(7):61,00,00,00,62,00,63,00,00,00,00,00\r\n"
              "\"Bin\"=hex:01,02,03,04\r\n"
              "\"Wrapped\"=hex(7):61,00,00,00,\\\r\n"
              "  62,00,00,00,00,00\r\n"
              "@=\"default\"\r\n");
    const std::u16string_view key = u"SOFTWARE\\Kavrin\\ORN\\Logging";
    std::uint32_t v = 0;
    ASSERT_TRUE(Dword(RegistryHive::LocalMachine, key, u"LogLevel", &v));
    EXPECT_EQ(v, 10u);
    // Keys and names without regard to case, either separator, stray separators.
    ASSERT_TRUE(
        Dword(RegistryHive::LocalMachine, u"/software/KAVRIN/orn/logging/", u"loglevel", &v));

    std::u16string text;
    // Starts as true so that the false expected for a plain string proves the call wrote it.
    bool expandable = true;
    ASSERT_TRUE(vesk2::platform::RegistryReadString(RegistryHive::LocalMachine, key, u"RootPath",
                                                    &text, &expandable));
    EXPECT_EQ(text, u"/srv/a \"q\" \\b");
    EXPECT_FALSE(expandable);
    ASSERT_TRUE(vesk2::platform::RegistryReadString(RegistryHive::LocalMachine, key, u"Expand",
                                                    &text, &expandable));
    EXPECT_EQ(text, u"%HOME%");
    EXPECT_TRUE(expandable);
    // An empty name asks for the default value of the key, the one written as "@=". The expandable
    // result is optional and may be null.
    ASSERT_TRUE(
        vesk2::platform::RegistryReadString(RegistryHive::LocalMachine, key, u"", &text, nullptr));
    EXPECT_EQ(text, u"default");

    std::vector<std::u16string> list;
    ASSERT_TRUE(
        vesk2::platform::RegistryReadMultiString(RegistryHive::LocalMachine, key, u"Multi", &list));
    EXPECT_EQ(list, (std::vector<std::u16string>{u"a", u"bc"}));
    ASSERT_TRUE(vesk2::platform::RegistryReadMultiString(RegistryHive::LocalMachine, key,
                                                         u"Wrapped", &list));
    EXPECT_EQ(list, (std::vector<std::u16string>{u"a", u"b"}));

    // A value of another type is absent; so are missing names and keys.
    EXPECT_FALSE(Dword(RegistryHive::LocalMachine, key, u"RootPath", &v));
    EXPECT_FALSE(Dword(RegistryHive::LocalMachine, key, u"Bin", &v));
    EXPECT_FALSE(vesk2::platform::RegistryReadString(RegistryHive::LocalMachine, key, u"LogLevel",
                                                     &text, nullptr));
    EXPECT_FALSE(vesk2::platform::RegistryReadMultiString(RegistryHive::LocalMachine, key,
                                                          u"Expand", &list));
    EXPECT_FALSE(Dword(RegistryHive::LocalMachine, key, u"Missing", &v));
    EXPECT_FALSE(Dword(RegistryHive::LocalMachine, u"SOFTWARE\\Kavrin", u"LogLevel", &v));
    // The user hive is a different file.
    EXPECT_FALSE(Dword(RegistryHive::CurrentUser, key, u"LogLevel", &v));
}

TEST_F(Registry, ThirtyTwoBitViewReadsWow6432NodeOfTheMachineHive) {
    // The same key path gives 1 in the native view and 2 in the 32-bit view, which looks under
    // WOW6432Node. The user hive has no such split, so the 32-bit view still finds 3 there.
    WriteHive(RegistryHive::LocalMachine,
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\K]\r\n\"V\"=dword:00000001\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\K]\r\n\"V\"=dword:00000002\r\n");
    WriteHive(RegistryHive::CurrentUser,
              "[HKEY_CURRENT_USER\\Software\\K]\r\n\"V\"=dword:00000003\r\n");
    std::uint32_t v = 0;
    ASSERT_TRUE(Dword(RegistryHive::LocalMachine, u"SOFTWARE\\K", u"V", &v));
    EXPECT_EQ(v, 1u);
    ASSERT_TRUE(Dword(RegistryHive::LocalMachine, u"SOFTWARE\\K", u"V", &v, RegistryView::Wow32));
    EXPECT_EQ(v, 2u);
    ASSERT_TRUE(Dword(RegistryHive::CurrentUser, u"Software\\K", u"V", &v, RegistryView::Wow32));
    EXPECT_EQ(v, 3u);
}

TEST_F(Registry, LaterLinesAndDeletionsWin) {
    // The key A is opened twice and the two sections merge: x goes from 1 to 5, y is set to 2 and
    // then deleted by "=-", and z keeps its 3. HKCU is accepted as a short form of
    // HKEY_CURRENT_USER.
    WriteHive(RegistryHive::CurrentUser,
              "; a comment\r\n"
              "[HKEY_CURRENT_USER\\A]\r\n\"x\"=dword:1\r\n\"y\"=dword:2\r\n\"z\"=dword:3\r\n"
              "[HKEY_LOCAL_MACHINE\\A]\r\n\"w\"=dword:4\r\n"  // another hive's key: skipped
              "[HKCU\\A]\r\n\"x\"=dword:5\r\n\"y\"=-\r\n"
              "[-HKEY_CURRENT_USER\\A\\B]\r\n");
    std::uint32_t v = 0;
    ASSERT_TRUE(Dword(RegistryHive::CurrentUser, u"A", u"x", &v));
    EXPECT_EQ(v, 5u);
    EXPECT_FALSE(Dword(RegistryHive::CurrentUser, u"A", u"y", &v));
    EXPECT_TRUE(Dword(RegistryHive::CurrentUser, u"A", u"z", &v));
    EXPECT_FALSE(Dword(RegistryHive::CurrentUser, u"A", u"w", &v));

    // Deleting A also deletes its subkey B. The section that follows creates A afresh, so y is
    // found while A\B stays gone.
    WriteHive(RegistryHive::CurrentUser,
              "[HKCU\\A\\B]\r\n\"x\"=dword:1\r\n[-HKCU\\A]\r\n[HKCU\\A]\r\n\"y\"=dword:2\r\n");
    EXPECT_FALSE(Dword(RegistryHive::CurrentUser, u"A\\B", u"x", &v));
    EXPECT_TRUE(Dword(RegistryHive::CurrentUser, u"A", u"y", &v));
}

TEST_F(Registry, ReadsUtf16AndUtf8WithByteOrderMarks) {
    const std::string body =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n"
        "\"Name\"=\"\xC3\xA9t\xC3\xA9\"\r\n";
    std::u16string wide = vesk2::platform::ToUtf16(body);
    std::string utf16 = "\xFF\xFE";
    // Writes each unit low byte first, to match the FF FE mark at the start.
    for (char16_t c : wide) utf16 += char(c & 0xFF), utf16 += char(c >> 8);
    // The same text as UTF-16, as UTF-8 with a mark, and as UTF-8 without one must read alike.
    for (const std::string& file : {utf16, "\xEF\xBB\xBF" + body, body}) {
        vesk2test::WriteFile(HivePath(RegistryHive::CurrentUser), file);
        std::u16string text;
        ASSERT_TRUE(vesk2::platform::RegistryReadString(RegistryHive::CurrentUser, u"K", u"name",
                                                        &text, nullptr));
        EXPECT_EQ(text, u"\u00e9t\u00e9");
    }
}

TEST_F(Registry, MalformedFileReadsAsAbsentWithOneDebugPrint) {
    const char* bad[] = {
        "[HKCU\\K]\r\n\"v\"=dword:000000001\r\n",  // nine digits
        "[HKCU\\K]\r\n\"v\"=dword:zz\r\n",
        "[HKCU\\K]\r\n\"v\"=\"unterminated\r\n",
        "[HKCU\\K]\r\n\"v\"=\"bad \\escape\"\r\n",
        "[HKCU\\K]\r\n\"v\"=hex(7):6\r\n",
        "[HKCU\\K]\r\n\"v\"=hex(q):00\r\n",
        "[HKCU\\K\r\n\"v\"=dword:1\r\n",
        "[HKCU\\K]\r\nv=dword:1\r\n",
        "[HKCU\\K]\r\n\"v\"\r\n",
    };
    for (const char* body : bad) {
        // A well-formed value follows the bad line. Failing to read it shows that one error
        // discards the whole file, not just the line at fault.
        WriteHive(RegistryHive::CurrentUser, std::string(body) + "[HKCU\\K]\r\n\"ok\"=dword:1\r\n");
        DebugCapture capture;
        std::uint32_t v = 0;
        EXPECT_FALSE(Dword(RegistryHive::CurrentUser, u"K", u"ok", &v)) << body;
        EXPECT_EQ(capture.texts.size(), 1u) << body;
    }
    // No header, an empty file, a big-endian or odd-sized UTF-16 file.
    for (std::string file : {std::string("[HKCU\\K]\r\n\"ok\"=dword:1\r\n"), std::string(),
                             std::string("\xFE\xFF\0W", 4), std::string("\xFF\xFEW", 3)}) {
        // Written directly, because WriteHive would add a header in front. The explicit string
        // lengths keep the embedded zero byte and make the last file three bytes long, which
        // cannot be whole UTF-16 units.
        vesk2test::WriteFile(HivePath(RegistryHive::CurrentUser), file);
        DebugCapture capture;
        std::uint32_t v = 0;
        EXPECT_FALSE(Dword(RegistryHive::CurrentUser, u"K", u"ok", &v));
        EXPECT_EQ(capture.texts.size(), 1u);
    }
    // A missing hive is simply empty.
    unlink(HivePath(RegistryHive::CurrentUser).c_str());
    // A fresh capture, so that its empty list speaks for the missing file alone.
    DebugCapture capture;
    std::uint32_t v = 0;
    EXPECT_FALSE(Dword(RegistryHive::CurrentUser, u"K", u"ok", &v));
    EXPECT_TRUE(capture.texts.empty());
}

TEST_F(Registry, MachineHiveThatOthersCanWriteIsIgnored) {
    const std::string body = "[HKLM\\K]\r\n\"v\"=dword:7\r\n";
    struct Case {
        mode_t mode;
        // Write permission for group (020) or others (002) is enough to have the hive ignored:
        // 0664 has the first, 0646 the second and 0666 both.
        bool readable;
    } cases[] = {{0644, true}, {0600, true}, {0664, false}, {0646, false}, {0666, false}};
    for (const Case& c : cases) {
        WriteHive(RegistryHive::LocalMachine, body, c.mode);
        DebugCapture capture;
        std::uint32_t v = 0;
        EXPECT_EQ(Dword(RegistryHive::LocalMachine, u"K", u"v", &v), c.readable) << c.mode;
        // An ignored hive is reported by one print; an accepted one is silent.
        EXPECT_EQ(capture.texts.size(), c.readable ? 0u : 1u);
    }
    // The user hive is the user's own: its mode does not matter.
    WriteHive(RegistryHive::CurrentUser, "[HKCU\\K]\r\n\"v\"=dword:7\r\n", 0666);
    std::uint32_t v = 0;
    EXPECT_TRUE(Dword(RegistryHive::CurrentUser, u"K", u"v", &v));

    // The skip leaves the function here, after the mode checks have already run.
    if (geteuid() != 0) GTEST_SKIP() << "changing the owner needs root";
    WriteHive(RegistryHive::LocalMachine, body, 0644);
    // Mode 0644 was accepted above, so the refusal that follows is due to the changed owner alone.
    ASSERT_EQ(chown(HivePath(RegistryHive::LocalMachine).c_str(), 65534, 65534), 0);
    EXPECT_FALSE(Dword(RegistryHive::LocalMachine, u"K", u"v", &v));
}

}  // namespace
