// SPDX-License-Identifier: Apache-2.0
// What both systems share of the debugger output: the test hook that takes
// every text while it is set, and the narrow form.
#include <atomic>
#include <mutex>
#include <string>

#include "platform/debug_output.h"
#include "platform/text.h"

namespace vesk2::platform {
namespace {

std::mutex g_sinkLock;
DebugOutputSink g_sink = nullptr;
void* g_sinkContext = nullptr;
std::atomic<bool> g_sinkSet{false};

}  // namespace

void DebugOutput(std::u16string_view text) {
    if (g_sinkSet.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> hold(g_sinkLock);
        if (g_sink) {
            g_sink(text, g_sinkContext);
            return;
        }
    }
    SystemDebugOutput(text);
}

void DebugOutputNarrow(std::string_view text) {
    try {
        DebugOutput(ToUtf16(text));
    } catch (...) {
    }
}

void SetDebugOutputSink(DebugOutputSink sink, void* context) {
    std::lock_guard<std::mutex> hold(g_sinkLock);
    g_sink = sink;
    g_sinkContext = context;
    g_sinkSet.store(sink != nullptr, std::memory_order_release);
}

}  // namespace vesk2::platform
