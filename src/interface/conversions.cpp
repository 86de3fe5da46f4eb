// The conversion exports and the release of the blocks they hand out.
#include <cstring>

#include "platform/memory.h"
#include "platform/text.h"
#include "vesk2.h"

namespace {

constexpr uint32_t kNulTerminated = 0xFFFFFFFFu;

std::size_t WideLengthUpToNul(const char16_t* text, std::size_t limit) {
    std::size_t n = 0;
    while (n < limit && text[n]) ++n;
    return n;
}

}  // namespace

void Vesk2Free(void* block) {
    vesk2::MemFree(block);
}

char* Vesk2WideToAscii(const char16_t* text, uint32_t length, uint32_t* outLength) {
    if (!text) return nullptr;
    std::size_t units = length == kNulTerminated ? vesk2::WideLength(text) : length;
    std::size_t bytes = vesk2::Utf16ToUtf8(text, units, nullptr, 0);
    char* out = static_cast<char*>(vesk2::MemAlloc(bytes + 1));
    if (!out) return nullptr;
    vesk2::Utf16ToUtf8(text, units, out, bytes);
    out[bytes] = '\0';
    if (outLength) *outLength = static_cast<uint32_t>(std::strlen(out));
    return out;
}

char16_t* Vesk2AsciiToWide(const char* text, uint32_t length, uint32_t* outLength) {
    if (!text) return nullptr;
    std::size_t bytes = length == kNulTerminated ? std::strlen(text) : length;
    std::size_t units = vesk2::Utf8ToUtf16(text, bytes, nullptr, 0);
    auto* out = static_cast<char16_t*>(vesk2::MemAlloc((units + 1) * sizeof(char16_t)));
    if (!out) return nullptr;
    vesk2::Utf8ToUtf16(text, bytes, out, units);
    out[units] = u'\0';
    if (outLength) *outLength = static_cast<uint32_t>(WideLengthUpToNul(out, units));
    return out;
}
