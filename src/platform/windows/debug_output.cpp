// SPDX-License-Identifier: Apache-2.0
// The debugger output: OutputDebugStringW. The system passes the text to
// an attached debugger and drops it otherwise.
#include "platform/debug_output.h"

#include <windows.h>

#include <string>

#include "platform/text.h"
#include "platform/windows/wide.h"

namespace vesk2::platform {
namespace {}  // namespace

bool DebuggerAttached() {
    return IsDebuggerPresent() != 0;
}

void SystemDebugOutput(std::u16string_view text) {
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

}  // namespace vesk2::platform
