// SPDX-License-Identifier: Apache-2.0
// Small text routines shared by the stores, the statistics texts and the
// exports: conversions between the library's UTF-16 paths and UTF-8, copies,
// hexadecimal digits and the standard-error print. Every text returned here
// is a new block of the library's allocator, released with vesk2::platform::MemFree
// (or Vesk2Free when it is handed to a caller).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/memory.h"

namespace vesk2::base {

// Releases a block of the library's allocator; for std::unique_ptr.
struct MemDeleter {
    void operator()(void* block) const { vesk2::platform::MemFree(block); }
};
using WideText = std::unique_ptr<char16_t[], MemDeleter>;
using NarrowText = std::unique_ptr<char[], MemDeleter>;

// New NUL-terminated UTF-8 text of a NUL-terminated UTF-16 text, and the
// reverse. Null for a null text or when memory runs out.
char* WideToUtf8(const char16_t* text);
char16_t* Utf8ToWide(const char* text);

// New copy of a NUL-terminated text; null for null or when memory runs out.
char* DuplicateText(const char* text);
char16_t* DuplicateText(const char16_t* text);

// Frees a converted text unless it is the caller's own text.
void ReleaseConverted(void* converted, const void* original);

// Two lowercase hexadecimal digits per byte, most significant digit first,
// NUL-terminated; zero bytes give the empty text. Null when memory runs out.
char* HexText(const std::uint8_t* bytes, std::size_t count);

// Formatted UTF-16 output to the process's standard error stream, with the
// wide-format conventions of the logging facade (%s UTF-16, %hs narrow).
void PrintStdErr(const char16_t* format, ...);

// ASCII letters folded to lower case; other units unchanged.
inline char16_t FoldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
}

// Equality of two NUL-terminated UTF-16 texts without regard to ASCII case.
bool EqualsNoCase(const char16_t* a, const char16_t* b);

}  // namespace vesk2::base
