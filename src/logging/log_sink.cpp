// SPDX-License-Identifier: Apache-2.0
#include "logging/log_sink.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "platform/text.h"
#include "platform/wide_format.h"

namespace vesk2::log {
namespace {

struct Sink {
    Vesk2LogSink wide = nullptr;
    Vesk2LogSinkA narrow = nullptr;
    void* user = nullptr;
};

// Readers are the deliveries, the writer a change of sink: a change waits
// for the deliveries under way, so the sink before is never called after it.
std::shared_mutex g_lock;
Sink g_sink;
// -1 while no sink is set: the check that every log line makes is one load.
std::atomic<int> g_level{-1};

thread_local bool t_silent = false;

constexpr std::size_t kFirstBuffer = 2048;
constexpr std::size_t kLargest = 131072;

}  // namespace

bool SetLogSink(Vesk2LogSink wide, Vesk2LogSinkA narrow, void* user, int maxLevel) noexcept {
    if (t_silent) return false;
    std::unique_lock<std::shared_mutex> lock(g_lock);
    g_sink.wide = wide;
    g_sink.narrow = wide ? nullptr : narrow;
    g_sink.user = (wide || narrow) ? user : nullptr;
    g_level.store((wide || narrow) ? maxLevel : -1, std::memory_order_release);
    return true;
}

bool SinkWants(int level) noexcept {
    return !t_silent && level <= g_level.load(std::memory_order_acquire) && level >= 0;
}

void DeliverTextToSink(int level, const char16_t* line, std::size_t length) noexcept {
    if (!SinkWants(level)) return;
    try {
        const std::u16string_view whole(line, length);
        const std::size_t split = whole.find(u": ");
        std::u16string function, text;
        if (split == std::u16string_view::npos) {
            text.assign(whole);
        } else {
            function.assign(whole.substr(0, split));
            text.assign(whole.substr(split + 2));
        }
        std::shared_lock<std::shared_mutex> lock(g_lock);
        const Sink sink = g_sink;
        if (!sink.wide && !sink.narrow) return;
        if (level > g_level.load(std::memory_order_acquire)) return;
        std::string narrowFunction, narrowText;
        if (sink.narrow) {
            narrowFunction = platform::ToUtf8(function);
            narrowText = platform::ToUtf8(text);
        }
        // Lines the callback causes are its own, not the sink's.
        t_silent = true;
        try {
            if (sink.wide) {
                sink.wide(sink.user, level, function.c_str(), text.c_str());
            } else {
                sink.narrow(sink.user, level, narrowFunction.c_str(), narrowText.c_str());
            }
        } catch (...) {
        }
        t_silent = false;
    } catch (...) {
        // Out of memory: the line is lost for the sink.
        t_silent = false;
    }
}

void DeliverToSink(int level, const char16_t* format, std::va_list args) noexcept {
    if (!SinkWants(level) || !format) return;
    try {
        char16_t first[kFirstBuffer];
        std::va_list copy;
        va_copy(copy, args);
        const std::size_t length = platform::WideFormatBoundedV(first, kFirstBuffer, format, copy);
        va_end(copy);
        if (length < kFirstBuffer) {
            DeliverTextToSink(level, first, length);
            return;
        }
        if (length >= kLargest) return;
        std::u16string text(length + 1, u'\0');
        va_copy(copy, args);
        platform::WideFormatBoundedV(text.data(), text.size(), format, copy);
        va_end(copy);
        DeliverTextToSink(level, text.data(), length);
    } catch (...) {
    }
}

SinkSilence::SinkSilence() noexcept : before_(t_silent) {
    t_silent = true;
}

SinkSilence::~SinkSilence() {
    t_silent = before_;
}

}  // namespace vesk2::log
