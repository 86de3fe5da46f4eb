// SPDX-License-Identifier: Apache-2.0
// UTF-8 <-> UTF-16 conversion. Total: malformed input (bad bytes, overlong
// forms, surrogates in UTF-8, unpaired surrogates in UTF-16) becomes U+FFFD.
// The system's narrow code page is UTF-8. File and folder names have
// conversions of their own, which keep every byte (below).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk2::platform {

// Converts `length` units; writes at most `capacity` units to `out` (which may
// be null to measure) and returns the number of units the full result needs.
// No terminator is written or counted.
std::size_t Utf8ToUtf16(const char* in, std::size_t length, char16_t* out, std::size_t capacity);
std::size_t Utf16ToUtf8(const char16_t* in, std::size_t length, char* out, std::size_t capacity);

std::u16string ToUtf16(std::string_view text);
std::string ToUtf8(std::u16string_view text);

// The conversions of the system's names (of files and folders), which are
// bytes that need not be UTF-8. Each byte that is not part of a well-formed
// UTF-8 sequence becomes the lone surrogate U+DC00 + byte (U+DC80..U+DCFF),
// and the way back turns those units into the same bytes again, so every
// name converts to a UTF-16 name of its own and back to its own bytes. A
// UTF-16 text that no name converts to (another unpaired surrogate, or such
// units for bytes that together are well-formed UTF-8, which decode as what
// they encode) has no native form: kNoNativeForm. Manifests and the exports'
// UTF-8 texts use the conversions above, never these.
constexpr std::size_t kNoNativeForm = static_cast<std::size_t>(-1);
std::size_t NativeToUtf16(const char* in, std::size_t length, char16_t* out, std::size_t capacity);
std::size_t Utf16ToNative(const char16_t* in, std::size_t length, char* out, std::size_t capacity);
std::u16string NativeToUtf16(std::string_view name);
// False (and `out` unchanged) when the text has no native form.
bool Utf16ToNative(std::u16string_view name, std::string* out);

// Length of a NUL-terminated UTF-16 text.
std::size_t WideLength(const char16_t* text);

// The conversion of `length` units with a terminator, in a new MemAlloc
// block the caller frees with MemFree; null when out of memory.
char* NewUtf8Copy(const char16_t* in, std::size_t length);
char16_t* NewUtf16Copy(const char* in, std::size_t length);

}  // namespace vesk2::platform
