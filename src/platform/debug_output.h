// SPDX-License-Identifier: Apache-2.0
// The debugger output: the place where the library's own diagnostics go
// that must never reach a log file (failures of the logger itself, a
// malformed registry hive). Text is passed on only while a debugger (a
// tracer, as /proc/self/status names it) is attached to the process; it then
// goes to standard error as UTF-8. Otherwise it is discarded.
#pragma once

#include <cstddef>
#include <string_view>

namespace vesk2::platform {

void DebugOutput(std::u16string_view text);
void DebugOutputNarrow(std::string_view text);

// Each system's half: the text to the attached debugger, if any (no sink).
void SystemDebugOutput(std::u16string_view text);

// True when a tracer is attached to this process.
bool DebuggerAttached();

// Test hook: while a sink is set, every text goes to it (debugger or not).
// Null restores the default behaviour.
using DebugOutputSink = void (*)(std::u16string_view text, void* context);
void SetDebugOutputSink(DebugOutputSink sink, void* context);

}  // namespace vesk2::platform
