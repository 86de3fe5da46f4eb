// SPDX-License-Identifier: Apache-2.0
// The conversion exports and the release of the blocks they hand out.
#include <cstring>

#include "platform/memory.h"
#include "platform/text.h"
#include "vesk2.h"

namespace {

constexpr uint32_t kNulTerminated = 0xFFFFFFFFu;

}  // namespace

void Vesk2Free(void* block) {
    vesk2::platform::MemFree(block);
}

char* Vesk2WideToAscii(const char16_t* text, uint32_t length, uint32_t* outLength) {
    if (!text) return nullptr;
    std::size_t units = length == kNulTerminated ? vesk2::platform::WideLength(text) : length;
    char* out = vesk2::platform::NewUtf8Copy(text, units);
    if (!out) return nullptr;
    if (outLength) *outLength = static_cast<uint32_t>(std::strlen(out));
    return out;
}

char16_t* Vesk2AsciiToWide(const char* text, uint32_t length, uint32_t* outLength) {
    if (!text) return nullptr;
    std::size_t bytes = length == kNulTerminated ? std::strlen(text) : length;
    char16_t* out = vesk2::platform::NewUtf16Copy(text, bytes);
    if (!out) return nullptr;
    // Up to the first NUL, as for the narrow copy.
    if (outLength) *outLength = static_cast<uint32_t>(vesk2::platform::WideLength(out));
    return out;
}
