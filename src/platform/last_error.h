// SPDX-License-Identifier: Apache-2.0
// The caller's last-error value: errno on Linux (posix/last_error.cpp), the
// thread's last-error code on Windows (windows/last_error.cpp). Code that
// must leave it as it found it (the logger, on every call) keeps it with
// this holder.
#pragma once

#include <cstdint>

namespace vesk2::platform {

std::uint32_t GetThreadLastError();
void SetThreadLastError(std::uint32_t value);

class LastErrorKeeper {
  public:
    LastErrorKeeper() : saved_(GetThreadLastError()) {}
    ~LastErrorKeeper() { SetThreadLastError(saved_); }
    LastErrorKeeper(const LastErrorKeeper&) = delete;
    LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;

  private:
    std::uint32_t saved_;
};

}  // namespace vesk2::platform
