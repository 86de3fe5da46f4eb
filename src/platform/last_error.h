// SPDX-License-Identifier: Apache-2.0
// The caller's last-error value: errno on Linux, the thread's last-error
// code on Windows. Code that must leave it as it found it (the logger, on
// every call) keeps it with this holder.
#pragma once

#if defined(_WIN32)
#include <cstdint>
#else
#include <cerrno>
#endif

namespace vesk2::platform {

#if defined(_WIN32)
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
#else
class LastErrorKeeper {
  public:
    LastErrorKeeper() : saved_(errno) {}
    ~LastErrorKeeper() { errno = saved_; }
    LastErrorKeeper(const LastErrorKeeper&) = delete;
    LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;

  private:
    int saved_;
};
#endif

}  // namespace vesk2::platform
