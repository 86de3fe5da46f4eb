// SPDX-License-Identifier: Apache-2.0
// printf over UTF-16 text, with the platform's wide-format semantics:
//
//   %s %ls %ws     UTF-16 text (const char16_t*)
//   %hs %S         narrow UTF-8 text (const char*)
//   %c %lc         a UTF-16 unit (passed as int);  %hc %C a narrow byte
//   %d %i %u %o %x %X   with h, hh, l, ll, I64, I32, z, j, t; l is C's long
//                  (64-bit on Linux, 32-bit in the Windows build), so pass
//                  `long`/`unsigned long` for %ld/%lu and use ll, I64 or j
//                  for a 64-bit value
//   %p             a pointer as 16 upper-case hex digits
//   %e %f %g %a    (and upper-case forms) as in C
//   %%             a percent sign
//
// with the flags - + space # 0, widths and precisions (also '*'). A null
// text prints "(null)". %n consumes its argument and writes nothing. An
// unknown conversion is copied as written. Precision on text limits the
// units (UTF-16) or bytes (narrow) taken from the argument.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace vesk2::platform {

// Replace `out` with the formatted text. May throw std::bad_alloc.
void WideFormatV(std::u16string* out, const char16_t* format, std::va_list args);
void WideFormat(std::u16string* out, const char16_t* format, ...);
std::u16string WideFormatted(const char16_t* format, ...);

// Writes at most capacity - 1 units and a NUL (nothing when capacity is 0)
// and returns the length of the whole formatted text, as snprintf does.
// Never allocates.
std::size_t WideFormatBoundedV(char16_t* out, std::size_t capacity, const char16_t* format,
                               std::va_list args);
std::size_t WideFormatBounded(char16_t* out, std::size_t capacity, const char16_t* format, ...);

}  // namespace vesk2::platform
