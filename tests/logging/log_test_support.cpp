#include "log_test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>

#include "logging/log_settings.h"
#include "platform/named_mutex.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace logtest {

namespace {

std::string HiveText(const char* root, const char* software, const std::string& rootPath,
                     const std::vector<Setting>& settings) {
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
    const std::string base = std::string("[") + root + software + "\\Kavrin\\ORN\\Logging";
    text += base + "]\r\n";
    if (!rootPath.empty()) {
        std::string escaped;
        for (char c : rootPath) {
            if (c == '\\' || c == '"') escaped += '\\';
            escaped += c;
        }
        text += "\"RootPath\"=\"" + escaped + "\"\r\n";
    }
    for (const Setting& s : settings) {
        char value[16];
        std::snprintf(value, sizeof value, "%08x", s.value);
        text += base + (s.subkey.empty() ? "" : "\\" + s.subkey) + "]\r\n";
        text += "\"" + s.name + "\"=dword:" + value + "\r\n";
    }
    return text;
}

}  // namespace

void WriteLoggingHives(const std::string& rootPath, const std::vector<Setting>& settings) {
    vesk2test::WriteFile(
        vesk2::RegistryHivePath(vesk2::RegistryHive::LocalMachine),
        HiveText("HKEY_LOCAL_MACHINE", "\\SOFTWARE\\WOW6432Node", rootPath, settings));
    // HKEY_CURRENT_USER has no WOW6432Node of its own: both views share it.
    vesk2test::WriteFile(vesk2::RegistryHivePath(vesk2::RegistryHive::CurrentUser),
                         HiveText("HKEY_CURRENT_USER", "\\SOFTWARE", rootPath, {}));
}

void RemoveHives() {
    unlink(vesk2::RegistryHivePath(vesk2::RegistryHive::LocalMachine).c_str());
    unlink(vesk2::RegistryHivePath(vesk2::RegistryHive::CurrentUser).c_str());
}

std::filesystem::path LogPathUnder(const std::filesystem::path& root, const std::string& component,
                                   const std::string& name) {
    return root / "Kavrin" / "Log" / component / (name + ".log");
}

std::vector<std::string> ReadLogLines(const std::filesystem::path& path) {
    std::string bytes = vesk2test::ReadFile(path);
    std::vector<std::string> lines;
    EXPECT_GE(bytes.size(), 2u) << path;
    if (bytes.size() < 2) return lines;
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << path;
    EXPECT_EQ(bytes.size() % 2, 0u);
    std::u16string text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        text.push_back(char16_t(static_cast<unsigned char>(bytes[i]) |
                                static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    EXPECT_EQ(text.find(u'\uFEFF'), std::u16string::npos) << "a second byte-order mark";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(u"\r\n", start);
        EXPECT_NE(end, std::u16string::npos) << "an unterminated line in " << path;
        if (end == std::u16string::npos) break;
        lines.push_back(vesk2::ToUtf8(text.substr(start, end - start)));
        start = end + 2;
    }
    return lines;
}

bool ParseLogLine(const std::string& line, LogLine* parsed) {
    // "dddd-dd-dd dd:dd:dd.ddd [" then hex "." hex "] MK: text"
    static const std::string kShape = "dddd-dd-dd dd:dd:dd.ddd [";
    if (line.size() < kShape.size()) return false;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        if (kShape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i]))
                             : line[i] != kShape[i]) {
            return false;
        }
    }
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
    if (line.size() < pos + 5 || line[pos] != ' ' || line.substr(pos + 3, 2) != ": ") return false;
    parsed->mark = line.substr(pos + 1, 2);
    parsed->text = line.substr(pos + 5);
    return true;
}

void RemoveLogMutex(const std::filesystem::path& logPath) {
    vesk2::NamedMutex::Remove(KvOrnLogging::LogMutexName(vesk2::ToUtf16(logPath.string()), false));
}

LogRoot::LogRoot(const std::vector<Setting>& settings) {
    WriteLoggingHives(dir_.path().string(), settings);
}

LogRoot::~LogRoot() {
    RemoveLogMutex(LogPath());
    RemoveHives();
}

}  // namespace logtest
