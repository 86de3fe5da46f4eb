// SPDX-License-Identifier: Apache-2.0
#include "log_test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

#include "logging/file_logger.h"
#include "logging/log_settings.h"
#include "platform/named_mutex.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "support/registry_hive.h"

namespace logtest {

namespace {

// Builds the hive as registry export text. Each setting repeats its key header, so settings of
// different subkeys can come in any order. {"vesk2", "DebugOutputLogging", 1} adds a header ending
// in \Logging\vesk2] and the line "DebugOutputLogging"=dword:00000001.
std::string HiveText(const char* root, const char* software, const std::string& rootPath,
                     const std::vector<Setting>& settings) {
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
    // The closing bracket is left off so that a subkey can be appended.
    const std::string base = std::string("[") + root + software + "\\Kavrin\\ORN\\Logging";
    text += base + "]\r\n";
    if (!rootPath.empty()) {
        std::string escaped;
        for (char c : rootPath) {
            // Backslash and quote are escape characters in a quoted registry value, so a path C:\t
            // has to be written as C:\\t.
            if (c == '\\' || c == '"') escaped += '\\';
            escaped += c;
        }
        text += "\"RootPath\"=\"" + escaped + "\"\r\n";
    }
    for (const Setting& s : settings) {
        // Eight hex digits and the terminator need 9 bytes.
        char value[16];
        std::snprintf(value, sizeof value, "%08x", s.value);
        text += base + (s.subkey.empty() ? "" : "\\" + s.subkey) + "]\r\n";
        text += "\"" + s.name + "\"=dword:" + value + "\r\n";
    }
    return text;
}

// Bytes of the file's last line, with its line break.
std::size_t LastLineBytes(const std::string& bytes) {
    // The text must end in CR LF, four bytes in UTF-16; end is the offset of that CR.
    std::size_t end = bytes.size() - 4;  // before the final CR LF
    // Walks back one code unit at a time, with i at a possible LF, until CR LF stands at i - 2.
    // For the mark and "a\r\nb\r\n", 14 bytes, the search starts at 10 and matches at 6, so the
    // last line has 14 - 8 = 6 bytes.
    for (std::size_t i = end; i >= 2; i -= 2) {
        if (bytes[i - 2] == '\r' && bytes[i - 1] == 0 && bytes[i] == '\n' && bytes[i + 1] == 0) {
            return bytes.size() - (i + 2);
        }
        if (i == 2) break;
    }
    // With no earlier line break, everything but the two-byte mark is the last line.
    return bytes.size() - 2;
}

// The text one writer's line must have, rebuilt for comparison. snprintf cuts it at 127 bytes:
// with a one-digit child the fixed part takes 34, which leaves 93 for the padding.
std::string WriterMessage(int child, int line, const std::string& padding) {
    char text[128];
    std::snprintf(text, sizeof text, "KvVesk2::Test: child %d line %05d %s", child, line,
                  padding.c_str());
    return text;
}

}  // namespace

// RootPath goes into both hives, so a per-user and a machine-wide logger end up in the same
// folder. The settings go into the machine hive only.
void WriteLoggingHives(const std::string& rootPath, const std::vector<Setting>& settings) {
    vesk2test::WriteHive(
        vesk2::platform::RegistryHive::LocalMachine,
        HiveText("HKEY_LOCAL_MACHINE", "\\SOFTWARE\\WOW6432Node", rootPath, settings));
    // HKEY_CURRENT_USER has no WOW6432Node of its own: both views share it.
    vesk2test::WriteHive(vesk2::platform::RegistryHive::CurrentUser,
                         HiveText("HKEY_CURRENT_USER", "\\SOFTWARE", rootPath, {}));
}

void RemoveHives() {
    vesk2test::RemoveHive(vesk2::platform::RegistryHive::LocalMachine);
    vesk2test::RemoveHive(vesk2::platform::RegistryHive::CurrentUser);
}

std::filesystem::path LogPathUnder(const std::filesystem::path& root, const std::string& component,
                                   const std::string& name) {
    return root / "Kavrin" / "Log" / component / (name + ".log");
}

// Uses EXPECT throughout, because ASSERT cannot be used in a function that returns a value; after
// a failure the caller gets the lines read so far. A bare line break comes back as an empty
// string.
std::vector<std::string> ReadLogLines(const std::filesystem::path& path) {
    std::string bytes = vesk2test::ReadFile(path);
    std::vector<std::string> lines;
    EXPECT_GE(bytes.size(), 2u) << path;
    if (bytes.size() < 2) return lines;
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << path;
    EXPECT_EQ(bytes.size() % 2, 0u);
    std::u16string text;
    // The bound i + 1 keeps an odd last byte from being read as half a unit.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        // Without the casts a signed char would spread its sign bit: the bytes E9 00 would give
        // FFE9 instead of 00E9.
        text.push_back(char16_t(static_cast<unsigned char>(bytes[i]) |
                                static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    // A second mark would mean that a writer took a file already begun for a new one.
    EXPECT_EQ(text.find(u'\uFEFF'), std::u16string::npos) << "a second byte-order mark";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(u"\r\n", start);
        EXPECT_NE(end, std::u16string::npos) << "an unterminated line in " << path;
        if (end == std::u16string::npos) break;
        lines.push_back(vesk2::platform::ToUtf8(text.substr(start, end - start)));
        start = end + 2;
    }
    return lines;
}

// Checks the line from left to right and fills the fields as it goes, so after a false result some
// of them may already be changed.
bool ParseLogLine(const std::string& line, LogLine* parsed) {
    // "dddd-dd-dd dd:dd:dd.ddd [" then hex "." hex "] MK: text"
    static const std::string kShape = "dddd-dd-dd dd:dd:dd.ddd [";
    if (line.size() < kShape.size()) return false;
    // In the shape a 'd' stands for one digit, and other characters must match exactly.
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        if (kShape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i]))
                             : line[i] != kShape[i]) {
            return false;
        }
    }
    // Reads 4 to 8 lower-case hex digits up to the given end character and leaves pos behind it,
    // ready for the next field. Eight digits are the most a 32-bit value can need.
    auto hex = [&](std::size_t& pos, char end, std::uint32_t* value) {
        std::size_t start = pos;
        while (pos < line.size() && std::isxdigit(static_cast<unsigned char>(line[pos])) &&
               !std::isupper(static_cast<unsigned char>(line[pos]))) {
            ++pos;
        }
        if (pos - start < 4 || pos - start > 8 || pos >= line.size() || line[pos] != end) {
            return false;
        }
        *value = std::uint32_t(std::stoul(line.substr(start, pos - start), nullptr, 16));
        ++pos;
        return true;
    };
    std::size_t pos = kShape.size();
    if (!hex(pos, '.', &parsed->pid) || !hex(pos, ']', &parsed->tid)) return false;
    // pos is now just behind the bracket: a space, two characters of mark, then ": ". The size is
    // tested first, so the reads stay inside the line; an empty text is allowed.
    if (line.size() < pos + 5 || line[pos] != ' ' || line.substr(pos + 3, 2) != ": ") return false;
    parsed->mark = line.substr(pos + 1, 2);
    parsed->text = line.substr(pos + 5);
    return true;
}

// The mutex name is derived from the log's path, so the path must be the one the logger used.
void RemoveLogMutex(const std::filesystem::path& logPath) {
    vesk2::platform::NamedMutex::Remove(
        vesk2::log::LogMutexName(vesk2::platform::ToUtf16(logPath.string()), false));
}

LogRoot::LogRoot(const std::vector<Setting>& settings) {
    WriteLoggingHives(dir_.path().string(), settings);
}

// The body runs before dir_ is destroyed, so LogPath is still valid here. A logger should be
// destroyed before its LogRoot, since its closing banner needs the hives and the folder.
LogRoot::~LogRoot() {
    RemoveLogMutex(LogPath());
    RemoveHives();
}

void ExpectWholeLinesOfEachWriter(const LogRoot& root, int writers, int lines,
                                  std::uint64_t maxBytes, const std::string& padding) {
    namespace fs = std::filesystem;
    // Oldest generation first.
    std::vector<fs::path> files;
    const std::u16string live = vesk2::platform::ToUtf16(root.LogPath().string());
    // A higher number is an older generation, so counting down puts the files in the order they
    // were written.
    for (std::uint32_t k = 99; k >= 1; --k) {
        fs::path p = vesk2::platform::ToUtf8(vesk2::log::GenerationName(live, k));
        if (fs::exists(p)) files.push_back(p);
    }
    ASSERT_GE(files.size(), 10u) << "the test should overflow the file many times";
    // With fewer than 99 rotated files the last slot was never filled, so no generation can have
    // been pushed out.
    ASSERT_LT(files.size(), 99u) << "no generation may have been dropped";
    for (const fs::path& p : files) {
        std::string bytes = vesk2test::ReadFile(p);
        // The two checks together pin down the moment of rotation: the file is over the maximum,
        // but was not before its last line. With a maximum of 16384 and a last line of 200 bytes,
        // 16385 to 16584 bytes pass.
        EXPECT_GT(bytes.size(), maxBytes) << p << " was rotated before it was full";
        EXPECT_LE(bytes.size() - LastLineBytes(bytes), maxBytes) << p << " grew past its maximum";
    }
    // The live file joins after the size checks because it may still be below the maximum.
    files.push_back(root.LogPath());

    // Holds for each child the line number due next. It only advances on a match, so a lost,
    // repeated or swapped line shows at once, even across a rotation.
    std::vector<int> next(writers, 0);
    int started = 0, closed = 0;
    for (const fs::path& p : files) {
        for (const std::string& line : logtest::ReadLogLines(p)) {
            if (line.empty()) continue;  // the bare line break before a start banner
            LogLine parsed;
            ASSERT_TRUE(logtest::ParseLogLine(line, &parsed)) << line;
            if (parsed.text.rfind("***  LOGGING STARTED  ***", 0) == 0) {
                ++started;
                continue;
            }
            if (parsed.text == "***  LOG AUTO-CLOSED ***") {
                ++closed;
                continue;
            }
            int child = -1, number = -1;
            ASSERT_EQ(std::sscanf(parsed.text.c_str(), "KvVesk2::Test: child %d line %d", &child,
                                  &number),
                      2)
                << line;
            ASSERT_TRUE(child >= 0 && child < writers) << line;
            // sscanf reads just the two numbers; comparing the rebuilt text also finds damage in
            // the padding.
            ASSERT_EQ(parsed.text, WriterMessage(child, number, padding)) << "a broken line";
            ASSERT_EQ(number, next[child]) << "child " << child << " lost or repeated a line";
            ++next[child];
        }
    }
    for (int c = 0; c < writers; ++c) EXPECT_EQ(next[c], lines) << "child " << c;
    EXPECT_EQ(started, writers);
    EXPECT_EQ(closed, writers);
}

}  // namespace logtest
