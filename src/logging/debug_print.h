// SPDX-License-Identifier: Apache-2.0
// The logging component's own diagnostics: formatted (at most 1024 units,
// truncated) and passed to the debugger output, never to a log file.
#pragma once

namespace vesk2::log {

void DebugPrint(const char16_t* format, ...);

}  // namespace vesk2::log
