// SPDX-License-Identifier: Apache-2.0
// The logging facade: the process-wide logger that every part of the library
// writes through. Formats are wide (char16_t) printf formats with the
// platform's wide semantics (platform/wide_format.h): %s and %ls take UTF-16
// text, %hs and %S narrow text; %d %u %lu %x %% with flags, width and
// precision. A line is written with its level and a format literal that the
// compiler checks against the arguments (logging/log_format.h). The
// library's messages use LogLevel::Debug and begin "%s: " with the
// reporting function's name:
//
//   kv_orn_log_write(LogLevel::Debug, u"%s: cannot open '%s'", kFunction, path);
//
// No call reports a failure, and each leaves errno as it found it.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <type_traits>

#include "logging/log_format.h"

namespace vesk2::log {}

extern "C++" {
void kv_orn_log_init(const char16_t* component, const char16_t* name, std::uint32_t level,
                     std::uint32_t options);
void kv_orn_log_init_a(const char* component, const char* name, std::uint32_t level,
                       std::uint32_t options);
// The level of a line: it is written when its level is at most the
// logger's threshold (or the sink's).
enum class LogLevel : int {
    Fatal = 1,
    Error = 2,
    Warning = 3,
    Info = 4,
    Debug = 5,  // the library's own lines
    Verbose = 6,
};

// Writes one line; its format is checked against the arguments when the
// call is compiled.
template <class... Args>
void kv_orn_log_write(LogLevel level,
                      vesk2::log::CheckedFormat<std::type_identity_t<Args>...> format,
                      Args... args);
// The unchecked form behind it, for a format and level that come as values.
void kv_orn_log_format(int level, const char16_t* format, ...);
void kv_orn_log_write_va(int level, const char* format, std::va_list args);
bool kv_orn_log_is_enabled(int level);
void kv_orn_log_close();
void kv_orn_log_flush();
// Destroys the process-wide logger (it writes its closing banner); called
// when the library is unloaded. Later calls are ignored.
void kv_orn_log_shutdown();

template <class... Args>
void kv_orn_log_write(LogLevel level,
                      vesk2::log::CheckedFormat<std::type_identity_t<Args>...> format,
                      Args... args) {
    kv_orn_log_format(static_cast<int>(level), format.text(), args...);
}
}
