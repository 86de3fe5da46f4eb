// SPDX-License-Identifier: Apache-2.0
#include "base/text_routines.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/text.h"
#include "platform/wide_format.h"

namespace vesk2::base {

char* WideToUtf8(const char16_t* text) {
    if (!text) return nullptr;
    return vesk2::platform::NewUtf8Copy(text, vesk2::platform::WideLength(text));
}

char16_t* Utf8ToWide(const char* text) {
    if (!text) return nullptr;
    return vesk2::platform::NewUtf16Copy(text, std::strlen(text));
}

char* DuplicateText(const char* text) {
    if (!text) return nullptr;
    // The added one covers the terminator, which memcpy then copies with the text: "abc" takes 4
    // bytes.
    std::size_t size = std::strlen(text) + 1;
    auto* out = static_cast<char*>(vesk2::platform::MemAlloc(size));
    if (out) std::memcpy(out, text, size);
    return out;
}

char16_t* DuplicateText(const char16_t* text) {
    if (!text) return nullptr;
    // WideLength counts units and the allocator counts bytes, so three units need (3 + 1) * 2 = 8
    // bytes.
    std::size_t size = (vesk2::platform::WideLength(text) + 1) * sizeof(char16_t);
    auto* out = static_cast<char16_t*>(vesk2::platform::MemAlloc(size));
    if (out) std::memcpy(out, text, size);
    return out;
}

void ReleaseConverted(void* converted, const void* original) {
    // Addresses are compared, not contents: a caller that used its own text unconverted passes the
    // same pointer twice and keeps ownership.
    if (converted != original) vesk2::platform::MemFree(converted);
}

char* HexText(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    auto* out = static_cast<char*>(vesk2::platform::MemAlloc(count * 2 + 1));
    if (!out) return nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        // The high half of the byte comes first: 0xA7 gives index 10, 'a', and then index 7, '7'.
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    out[count * 2] = '\0';
    return out;
}

void PrintStdErr(const char16_t* format, ...) {
    if (!format) return;
    std::va_list args;
    va_start(args, format);
    try {
        std::u16string text;
        vesk2::platform::WideFormatV(&text, format, args);
        std::string bytes = vesk2::platform::ToUtf8(text);
        // Writing by length keeps any '%' in the finished text from being read as a format again.
        std::fwrite(bytes.data(), 1, bytes.size(), stderr);
        std::fflush(stderr);
    } catch (const std::bad_alloc&) {
        // Nothing is printed when memory runs out.
    }
    va_end(args);
}

bool EqualsNoCase(const char16_t* a, const char16_t* b) {
    // Two nulls are equal, but null differs from an empty text.
    if (!a || !b) return a == b;
    for (; *a && *b; ++a, ++b) {
        if (FoldAscii(*a) != FoldAscii(*b)) return false;
    }
    // The loop stops at the end of the shorter text, so this holds only if both ended: "ab"
    // against "abc" compares NUL with 'c' and fails.
    return *a == *b;
}

}  // namespace vesk2::base
