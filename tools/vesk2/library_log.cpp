// SPDX-License-Identifier: Apache-2.0
#include "library_log.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "cli/system.h"
#include "cli_output.h"

namespace vesk2::cli {
namespace fs = std::filesystem;
namespace {

#ifndef _WIN32
// The emulated registry of Linux, in hive files.

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// UTF-16LE (with or without its byte-order mark) to UTF-8.
std::string FromUtf16(const std::string& bytes) {
    std::string out;
    std::size_t i = 0;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
        i = 2;
    for (; i + 1 < bytes.size(); i += 2) {
        unsigned c = static_cast<unsigned char>(bytes[i]) |
                     (static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
            unsigned low = static_cast<unsigned char>(bytes[i + 2]) |
                           (static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 3])) << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        AppendUtf8(out, c);
    }
    return out;
}

// A hive's text as UTF-8 without its header line; empty when there is none.
std::string HiveBody(const fs::path& path) {
    std::string bytes = ReadFile(path);
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
        bytes = FromUtf16(bytes);
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    const std::size_t header = bytes.find('\n');
    return header == std::string::npos ? std::string() : bytes.substr(header + 1);
}

// Registry text of a folder path: a string value with \ and " escaped.
std::string RegistryString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Writes a hive: the user's own text, then the values of this run, which
// come last and so win.
bool WriteHive(const fs::path& path, const std::string& body, const std::string& added) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "Windows Registry Editor Version 5.00\n" << body << "\n" << added;
    out.close();
    std::error_code error;
    // The machine hive is read only when nobody else may write it.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, error);
    return bool(out) && !error;
}

#endif

}  // namespace

void LibraryLog::Start(bool everyLine) {
    everyLine_ = everyLine;
#ifndef _WIN32
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) return;
    std::random_device seed;
    for (int attempt = 0; attempt < 8 && folder_.empty(); ++attempt) {
        const fs::path candidate = base / ("vesk2-log-" + std::to_string(seed()));
        if (fs::create_directory(candidate, error)) folder_ = candidate;
    }
    if (folder_.empty()) return;
    fs::permissions(folder_, fs::perms::owner_all, error);
    const fs::path registry = folder_ / "registry";
    const fs::path root = folder_ / "log";
    fs::create_directories(registry, error);
    fs::create_directories(root, error);

    // Where the library reads the hives now.
    const std::string given = GetEnvironment("VESK2_REGISTRY_DIR");
    fs::path machine =
        given.empty() ? fs::path("/etc/kavrin/registry.reg") : fs::path(given) / "machine.reg";
    fs::path user;
    if (!given.empty()) {
        user = fs::path(given) / "user.reg";
    } else if (!GetEnvironment("XDG_CONFIG_HOME").empty()) {
        user = fs::path(GetEnvironment("XDG_CONFIG_HOME")) / "kavrin/registry.reg";
    } else if (!GetEnvironment("HOME").empty()) {
        user = fs::path(GetEnvironment("HOME")) / ".config/kavrin/registry.reg";
    }
    // The level is read from the machine hive, most specific key first; the
    // folder from the machine hive for root and from the user hive for
    // everyone else (the 32-bit view of the logger's key).
    const std::string rootValue = "\"RootPath\"=" + RegistryString(root.string()) + "\n";
    const std::string machineAdded =
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Kavrin\\ORN\\Logging\\vesk2\\vesk2-64]\n"
        "\"LogLevel\"=dword:00000005\n"
        // Never rotated during the run, so that a mark stays valid.
        "\"LogMaxSizeKB\"=dword:7fffffff\n\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Kavrin\\ORN\\Logging]\n" +
        rootValue;
    const std::string userAdded =
        "[HKEY_CURRENT_USER\\Software\\Kavrin\\ORN\\Logging]\n" + rootValue;
    if (!WriteHive(registry / "machine.reg", HiveBody(machine), machineAdded) ||
        !WriteHive(registry / "user.reg", user.empty() ? std::string() : HiveBody(user),
                   userAdded)) {
        return;
    }
    SetEnvironment("VESK2_REGISTRY_DIR", registry.string());
    file_ = root / "Kavrin/Log/vesk2/vesk2-64.log";
#endif
}

LibraryLog::~LibraryLog() {
    if (folder_.empty()) return;
    std::error_code error;
    fs::remove_all(folder_, error);
#ifdef __linux__
    // The logger serializes writers with a named mutex, a shared-memory
    // object named after the log's path; a private path makes a new one per
    // run, which would outlive the run. (The logger keeps its mapping until
    // it ends; removing the name does not disturb it.)
    const std::string key = folder_.filename().string();
    for (const auto& entry : fs::directory_iterator("/dev/shm", error)) {
        if (entry.path().filename().string().find(key) != std::string::npos)
            fs::remove(entry.path(), error);
    }
#endif
}

std::vector<std::string> LibraryLog::Lines(std::size_t mark) const {
    std::vector<std::string> lines;
    if (file_.empty()) return lines;
    std::ifstream in(file_, std::ios::binary);
    // The mark is an offset in the UTF-16 file, at the start of a line.
    in.seekg(std::streamoff(mark));
    if (!in) return lines;
    // The file is read in pieces and its lines kept one by one: a
    // verification of many files logs a line per file, and only the lines of
    // the call's other steps explain a failure, so the per-file lines are
    // kept only when they are to be shown.
    auto keep = [&](std::string& line) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // "DATE TIME [PID.TID] MARK: TEXT"; the blank line before a banner
        // and what follows a line break inside a message have no stamp.
        const std::size_t stamp = line.find("] ");
        if (stamp == std::string::npos || line.size() < stamp + 6) return;
        if (!everyLine_ && line.compare(stamp + 6, 15, "VerifyObjects: ") == 0) return;
        lines.push_back(line.substr(stamp + 6));
    };
    std::string line;
    std::string piece(1 << 16, '\0');
    unsigned high = 0;  // a high surrogate waiting for its low half
    bool first = mark == 0;
    int odd = -1;  // a byte waiting for the second byte of its unit
    while (in) {
        in.read(piece.data(), std::streamsize(piece.size()));
        const std::size_t got = std::size_t(in.gcount());
        for (std::size_t i = 0; i < got; ++i) {
            const unsigned byte = static_cast<unsigned char>(piece[i]);
            if (odd < 0) {
                odd = int(byte);
                continue;
            }
            unsigned c = unsigned(odd) | (byte << 8);
            odd = -1;
            if (first) {
                first = false;
                if (c == 0xFEFF) continue;  // the byte-order mark
            }
            if (high) {
                if (c >= 0xDC00 && c < 0xE000) {
                    AppendUtf8(line, 0x10000 + ((high - 0xD800) << 10) + (c - 0xDC00));
                    high = 0;
                    continue;
                }
                AppendUtf8(line, high);
                high = 0;
            }
            if (c >= 0xD800 && c < 0xDC00) {
                high = c;
            } else if (c == '\n') {
                keep(line);
                line.clear();
            } else {
                AppendUtf8(line, c);
            }
        }
    }
    if (high) AppendUtf8(line, high);
    if (!line.empty()) keep(line);
    return lines;
}

std::size_t LibraryLog::Mark() const {
    std::error_code error;
    if (file_.empty()) return 0;
    const auto size = fs::file_size(file_, error);
    return error ? 0 : std::size_t(size);
}

bool LibraryLog::Has(std::size_t mark, const std::string& text) const {
    for (const std::string& line : Lines(mark)) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

}  // namespace vesk2::cli
