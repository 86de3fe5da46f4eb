// SPDX-License-Identifier: Apache-2.0
// The facade: free functions on the process-wide logger, which is made on
// first use (in static storage, so that making it never fails) and
// destroyed when the library is unloaded.
#include <atomic>
#include <new>

#include "logging/file_logger.h"
#include "logging/log.h"
#include "logging/log_sink.h"
#include "platform/last_error.h"
#include "platform/memory.h"
#include "platform/once_guard.h"

namespace {

using vesk2::log::FileLogger;

vesk2::platform::OnceGuard g_made;
// Raw storage: the logger is built here by placement new, and no destructor runs by itself at
// exit; kv_orn_log_shutdown calls it.
alignas(FileLogger) unsigned char g_storage[sizeof(FileLogger)];
std::atomic<FileLogger*> g_logger{nullptr};
// Once set it is never cleared, so a message after the shutdown finds no logger and cannot make a
// new one.
std::atomic<bool> g_shutDown{false};

FileLogger* ProcessLogger() {
    if (g_shutDown.load(std::memory_order_acquire)) return nullptr;
    // The release store pairs with the acquire load below, so a thread that sees the pointer also
    // sees the finished logger.
    g_made.Run([] { g_logger.store(new (g_storage) FileLogger(), std::memory_order_release); });
    return g_logger.load(std::memory_order_acquire);
}

}  // namespace

void kv_orn_log_init(const char16_t* component, const char16_t* name, std::uint32_t level,
                     std::uint32_t options) {
    // Declared first, here and in the functions below, so that its scope spans the making of the
    // logger too.
    vesk2::platform::LastErrorKeeper keep;
    if (FileLogger* logger = ProcessLogger()) logger->Init(component, name, level, options);
}

void kv_orn_log_init_a(const char* component, const char* name, std::uint32_t level,
                       std::uint32_t options) {
    vesk2::platform::LastErrorKeeper keep;
    if (FileLogger* logger = ProcessLogger()) logger->InitA(component, name, level, options);
}

// A log line that cannot be made is lost, and never changes its caller's
// result: the writes are benign regions for the allocator's bookkeeping.
void kv_orn_log_format(int level, const char16_t* format, ...) {
    vesk2::platform::LastErrorKeeper keep;
    vesk2::platform::MemBenignScope benign;
    FileLogger* logger = ProcessLogger();
    if (!logger) return;
    const bool toFile = !logger->IsFiltered(level);
    const bool toSink = vesk2::log::SinkWants(level);
    if (!toFile && !toSink) return;
    std::va_list args;
    va_start(args, format);
    if (toSink) {
        std::va_list copy;
        va_copy(copy, args);
        vesk2::log::DeliverToSink(level, format, copy);
        va_end(copy);
    }
    if (toFile) logger->WriteV(level, format, args);  // never throws: it catches what it meets
    va_end(args);
}

void kv_orn_log_write_va(int level, const char* format, std::va_list args) {
    vesk2::platform::LastErrorKeeper keep;
    vesk2::platform::MemBenignScope benign;
    if (FileLogger* logger = ProcessLogger()) logger->WriteVA(level, format, args);
}

bool kv_orn_log_is_enabled(int level) {
    vesk2::platform::LastErrorKeeper keep;
    FileLogger* logger = ProcessLogger();
    return logger && logger->IsEnabled(level);
}

void kv_orn_log_close() {
    vesk2::platform::LastErrorKeeper keep;
    if (FileLogger* logger = ProcessLogger()) logger->Close();
}

void kv_orn_log_flush() {
    vesk2::platform::LastErrorKeeper keep;
    if (FileLogger* logger = ProcessLogger()) logger->Flush();
}

void kv_orn_log_shutdown() {
    vesk2::platform::LastErrorKeeper keep;
    // Only the first call gets past this; a second one must not destroy the logger again.
    if (g_shutDown.exchange(true)) return;
    // If no logger was ever made there is nothing to destroy, and none is made just for this.
    if (!g_made.Done()) return;
    // The pointer is taken out before the destructor runs. The destructor is called by hand
    // because static storage must not be given to delete.
    if (FileLogger* logger = g_logger.exchange(nullptr)) logger->~FileLogger();
}
