// SPDX-License-Identifier: Apache-2.0
// The logging facade: the process-wide logger that every part of the library
// writes through. Formats are wide (char16_t) printf formats with the
// platform's wide semantics (platform/wide_format.h): %s and %ls take UTF-16
// text, %hs and %S narrow text; %d %u %lu %x %% with flags, width and
// precision. The library's messages use level 5 and begin "%s: " with the
// reporting function's name:
//
//   kv_orn_log_write(5, u"%s: cannot open '%s'", u"KvVesk2::Manifest::ReadManifest", path);
//
// No call reports a failure, and each leaves errno as it found it.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace vesk2::log {}

extern "C++" {
void kv_orn_log_init(const char16_t* component, const char16_t* name, std::uint32_t level,
                     std::uint32_t options);
void kv_orn_log_init_a(const char* component, const char* name, std::uint32_t level,
                       std::uint32_t options);
void kv_orn_log_write(int level, const char16_t* format, ...);
void kv_orn_log_write_va(int level, const char* format, std::va_list args);
bool kv_orn_log_is_enabled(int level);
void kv_orn_log_close();
void kv_orn_log_flush();
// Destroys the process-wide logger (it writes its closing banner); called
// when the library is unloaded. Later calls are ignored.
void kv_orn_log_shutdown();
}
