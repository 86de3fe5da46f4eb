// Placeholder facade until the logger lands: it discards every message.
#include "logging/log.h"

void kv_orn_log_init(const char16_t*, const char16_t*, std::uint32_t, std::uint32_t) {}
void kv_orn_log_init_a(const char*, const char*, std::uint32_t, std::uint32_t) {}
void kv_orn_log_write(int, const char16_t*, ...) {}
void kv_orn_log_write_va(int, const char*, std::va_list) {}
bool kv_orn_log_is_enabled(int) { return false; }
void kv_orn_log_close() {}
void kv_orn_log_flush() {}
