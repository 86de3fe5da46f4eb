// SPDX-License-Identifier: Apache-2.0
#include "logging/debug_print.h"

#include <cstdarg>
#include <string_view>

#include "platform/debug_output.h"
#include "platform/wide_format.h"

namespace vesk2::log {

// Formats into a stack buffer and passes on a view capped at 1023 units, so a returned count of
// 1500 cannot reach past the buffer.
void DebugPrint(const char16_t* format, ...) {
    char16_t text[1024];
    std::va_list args;
    va_start(args, format);
    std::size_t n = vesk2::platform::WideFormatBoundedV(text, 1024, format, args);
    va_end(args);
    vesk2::platform::DebugOutput(std::u16string_view(text, n < 1024 ? n : 1023));
}

}  // namespace vesk2::log
