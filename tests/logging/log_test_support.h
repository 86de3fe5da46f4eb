// SPDX-License-Identifier: Apache-2.0
// Helpers of the logging tests: hives holding the logging configuration,
// the log path they lead to, and the log file read back as lines.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace logtest {

// One value line of a hive, below HKEY_*\SOFTWARE\Kavrin\ORN\Logging (the
// 32-bit view) plus `subkey` when given.
struct Setting {
    std::string subkey;  // "", "vesk2" or "vesk2\\vesk2-64"
    std::string name;
    std::uint32_t value;
};

// Writes both hives: RootPath (when not empty) and the settings.
void WriteLoggingHives(const std::string& rootPath, const std::vector<Setting>& settings);
void RemoveHives();

// root/Kavrin/Log/component/name.log
std::filesystem::path LogPathUnder(const std::filesystem::path& root,
                                   const std::string& component = "vesk2",
                                   const std::string& name = "vesk2-64");

// The file's lines (UTF-8), split at CR LF; the file must start with the
// byte-order mark and hold no other.
std::vector<std::string> ReadLogLines(const std::filesystem::path& path);

// A line "YYYY-MM-DD hh:mm:ss.mmm [pid.tid] MK: text" taken apart; false
// when it does not have that form.
struct LogLine {
    std::uint32_t pid = 0, tid = 0;
    std::string mark, text;
};
bool ParseLogLine(const std::string& line, LogLine* parsed);

// Removes the named mutex of a log file from the system.
void RemoveLogMutex(const std::filesystem::path& logPath);

// A fresh folder as RootPath, cleaned up afterwards with the log's mutex.
class LogRoot {
  public:
    explicit LogRoot(const std::vector<Setting>& settings = {});
    ~LogRoot();
    const std::filesystem::path& Root() const { return dir_.path(); }
    std::filesystem::path LogPath() const { return LogPathUnder(Root()); }
    std::vector<std::string> Lines() const { return ReadLogLines(LogPath()); }

  private:
    vesk2test::TempDir dir_;
};

// The log of `writers` processes that each wrote `lines` lines
// "KvVesk2::Test: child C line NNNNN PADDING" into one file of at most
// `maxBytes` with 99 generations: every line whole and in order, none lost,
// no generation rotated before it was full, one start and one closing
// banner per writer.
void ExpectWholeLinesOfEachWriter(const LogRoot& root, int writers, int lines,
                                  std::uint64_t maxBytes, const std::string& padding);

}  // namespace logtest
