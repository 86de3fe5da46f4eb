// SPDX-License-Identifier: Apache-2.0
// The logger: filters by level, formats each message into one timestamped
// line with its level mark, and hands the line to the log file and, when
// configured, to the debugger output. It opens its file lazily, writes
// banners when logging starts and ends, keeps errno as it found it, and
// never reports a failure.
#pragma once

#include <atomic>
#include <memory>

#include "logging/file_access.h"
#include "logging/log_config.h"
#include "logging/logger.h"
#include "platform/critical_section.h"

namespace vesk2::log {

class FileLogger : public Logger {
  public:
    FileLogger();
    ~FileLogger() override;
    FileLogger(const FileLogger&) = delete;
    FileLogger& operator=(const FileLogger&) = delete;

    void InitA(const char* component, const char* name, std::uint32_t level,
               std::uint32_t options) override;
    void Init(const char16_t* component, const char16_t* name, std::uint32_t level,
              std::uint32_t options) override;
    void Close() override;
    void Flush() override;
    void WriteV(int level, const char16_t* format, std::va_list args) override;
    void WriteVA(int level, const char* format, std::va_list args) override;
    FileLowLevel* CreateFileLowLevel();
    FileUtils* CreateFileUtils();

    // For tests: the open file (null while none is open).
    const FileAccess* File() const { return file_.get(); }

  private:
    void Open();
    void WriteStartBanner();
    void WriteLine(int level, const char16_t* message, std::size_t length);
    std::uint32_t Options();

    std::unique_ptr<FileAccess> file_;
    std::atomic<bool> debugOutput_{false};
    vesk2::platform::CriticalSection section_;
    std::unique_ptr<LogConfig> config_;
    std::atomic<bool> openPending_{false};  // mirrors config_->openPending for the lock-free check
};

}  // namespace vesk2::log
