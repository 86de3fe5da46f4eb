// UTF-8 <-> UTF-16 conversion. Total: malformed input (bad bytes, overlong
// forms, surrogates in UTF-8, unpaired surrogates in UTF-16) becomes U+FFFD.
// The system's narrow code page is UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk2 {

// Converts `length` units; writes at most `capacity` units to `out` (which may
// be null to measure) and returns the number of units the full result needs.
// No terminator is written or counted.
std::size_t Utf8ToUtf16(const char* in, std::size_t length, char16_t* out, std::size_t capacity);
std::size_t Utf16ToUtf8(const char16_t* in, std::size_t length, char* out, std::size_t capacity);

std::u16string ToUtf16(std::string_view text);
std::string ToUtf8(std::u16string_view text);

// Length of a NUL-terminated UTF-16 text.
std::size_t WideLength(const char16_t* text);

// The conversion of `length` units with a terminator, in a new MemAlloc
// block the caller frees with MemFree; null when out of memory.
char* NewUtf8Copy(const char16_t* in, std::size_t length);
char16_t* NewUtf16Copy(const char* in, std::size_t length);

}  // namespace vesk2
