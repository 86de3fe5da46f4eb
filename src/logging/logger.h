// SPDX-License-Identifier: Apache-2.0
// The logger's interface. A message is written when its level is at most
// the threshold; every line carries the two-character mark of its level.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

namespace vesk2::log {

class Logger {
  public:
    virtual ~Logger();
    virtual void InitA(const char* component, const char* name, std::uint32_t level,
                       std::uint32_t options) = 0;
    virtual void Init(const char16_t* component, const char16_t* name, std::uint32_t level,
                      std::uint32_t options) = 0;
    virtual void Close() = 0;
    virtual void Flush() = 0;
    virtual void WriteV(int level, const char16_t* format, std::va_list args) = 0;
    virtual void WriteVA(int level, const char* format, std::va_list args) = 0;
    bool IsEnabled(int level);
    bool IsFiltered(int level);
    const char16_t* LevelMark(int level);
    int BannerLevel(std::uint32_t options);
    void WriteA(int level, const char* format, ...);
    void Write(int level, const char16_t* format, ...);

    std::int32_t Threshold() const { return threshold_.load(std::memory_order_relaxed); }

  protected:
    // Read without the logger's lock on every message, hence atomic.
    std::atomic<std::int32_t> threshold_{0};
};

}  // namespace vesk2::log
