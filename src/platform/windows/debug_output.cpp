// The debugger output: OutputDebugStringW. The system passes the text to
// an attached debugger and drops it otherwise.
#include "platform/debug_output.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>

#include "platform/text.h"
#include "platform/windows/wide.h"

namespace vesk2::platform {
namespace {

std::mutex g_sinkLock;
DebugOutputSink g_sink = nullptr;
void* g_sinkContext = nullptr;
std::atomic<bool> g_sinkSet{false};

}  // namespace

bool DebuggerAttached() {
    return IsDebuggerPresent() != 0;
}

void DebugOutput(std::u16string_view text) {
    if (g_sinkSet.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> hold(g_sinkLock);
        if (g_sink) {
            g_sink(text, g_sinkContext);
            return;
        }
    }
    win::KeepLastError keep;
    // The system's call takes a terminated text; short texts (all of the
    // library's) are terminated on the stack.
    wchar_t local[1025];
    if (text.size() < sizeof local / sizeof local[0]) {
        text.copy(reinterpret_cast<char16_t*>(local), text.size());
        local[text.size()] = L'\0';
        OutputDebugStringW(local);
        return;
    }
    try {
        std::wstring copy(text.begin(), text.end());
        OutputDebugStringW(copy.c_str());
    } catch (...) {
        // Out of memory: the diagnostic is lost.
    }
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
