// SPDX-License-Identifier: Apache-2.0
#include "log_watch.h"

#include <cstdio>
#include <filesystem>

#include "logging/log.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "support/registry_hive.h"
#include "support/temp_dir.h"

namespace storetest {

namespace {

namespace fs = std::filesystem;

// The logging configuration below the 32-bit view of the machine hive.
std::string Hive(const std::string& root, const char* hive, bool wow) {
    std::string key = std::string("[") + hive + "\\SOFTWARE\\" + (wow ? "WOW6432Node\\" : "") +
                      "Kavrin\\ORN\\Logging]\r\n";
    std::string escaped;
    for (char c : root) {
        if (c == '\\' || c == '"') escaped += '\\';
        escaped += c;
    }
    return "Windows Registry Editor Version 5.00\r\n\r\n" + key + "\"RootPath\"=\"" + escaped +
           "\"\r\n\"LogLevel\"=dword:00000005\r\n"
           // Large enough never to rotate, so that a watch sees every line.
           "\"LogMaxSizeKB\"=dword:00010000\r\n";
}

const fs::path& LogFile() {
    static const fs::path path = [] {
        fs::path root = vesk2test::IsolatedRoot() / "store-logs";
        fs::create_directories(root);
        // The emulated hives on Linux, the (Wine) registry on Windows; the
        // logger reads them when it starts, and they are removed after, so
        // that no other program of the run finds them.
        vesk2test::WriteHive(vesk2::platform::RegistryHive::LocalMachine,
                             Hive(root.string(), "HKEY_LOCAL_MACHINE", true));
        vesk2test::WriteHive(vesk2::platform::RegistryHive::CurrentUser,
                             Hive(root.string(), "HKEY_CURRENT_USER", false));
        kv_orn_log_init(u"vesk2", u"vesk2-64", 5, 0);
        vesk2test::RemoveHive(vesk2::platform::RegistryHive::LocalMachine);
        vesk2test::RemoveHive(vesk2::platform::RegistryHive::CurrentUser);
        return root / "Kavrin" / "Log" / "vesk2" / "vesk2-64.log";
    }();
    return path;
}

std::vector<std::string> AllTexts() {
    kv_orn_log_flush();
    std::vector<std::string> texts;
    std::error_code error;
    if (!fs::exists(LogFile(), error)) return texts;
    std::string bytes = vesk2test::ReadFile(LogFile());
    std::u16string text;
    // Starts at 2 to pass over the byte order mark and joins a low byte with the high byte after
    // it; an odd last byte is dropped.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        text.push_back(char16_t(static_cast<unsigned char>(bytes[i]) |
                                static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(u"\r\n", start);
        if (end == std::u16string::npos) end = text.size();
        std::string line = vesk2::platform::ToUtf8(text.substr(start, end - start));
        // "date time [pid.tid] MK: text"
        std::size_t mark = line.find("] ");
        // The 6 is the two characters of "] " plus the four of "MK: ". A line without the mark, or
        // too short for it, is kept whole, so the number of lines stays right.
        texts.push_back(
            mark == std::string::npos || line.size() < mark + 6 ? line : line.substr(mark + 6));
        start = end + 2;
    }
    return texts;
}

}  // namespace

LogWatch::LogWatch() {
    skipped_ = AllTexts().size();
}

std::vector<std::string> LogWatch::Texts() const {
    std::vector<std::string> texts = AllTexts();
    texts.erase(texts.begin(),
                texts.begin() +
                    static_cast<std::ptrdiff_t>(skipped_ < texts.size() ? skipped_ : texts.size()));
    return texts;
}

bool LogWatch::Saw(const std::string& text) const {
    for (const std::string& line : Texts()) {
        if (line == text) return true;
    }
    return false;
}

}  // namespace storetest
