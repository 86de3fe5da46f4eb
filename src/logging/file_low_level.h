// SPDX-License-Identifier: Apache-2.0
// One open log file: its handle and its size as last seen.
#pragma once

#include <cstdint>

#include "platform/os_file.h"
#include "platform/security.h"

namespace vesk2::log {

class FileLowLevel {
  public:
    FileLowLevel() = default;
    ~FileLowLevel();
    FileLowLevel(const FileLowLevel&) = delete;
    FileLowLevel& operator=(const FileLowLevel&) = delete;

    // False when already open. Otherwise opens the file for writing,
    // creating it with `security` (may be null) when it does not exist, and
    // prepares it; on failure it is closed again.
    bool Open(const char16_t* path, const vesk2::platform::SecurityModes* security);
    void Close();
    // Writes at the current position and adds what was written to the size;
    // false only when the file is closed.
    bool Write(const void* bytes, std::uint32_t length);
    std::uint64_t Size();
    // Moves to the end, taking in what other processes appended.
    bool SeekToEnd();
    void Flush();
    bool IsOpen();
    // SeekToEnd, and a new (empty) file gets the UTF-16LE byte-order mark.
    bool Prepare();

  private:
    std::uint64_t size_ = 0;
    vesk2::platform::os::FileHandle handle_;
};

}  // namespace vesk2::log
