// SPDX-License-Identifier: Apache-2.0
// Byte-string comparison as the engine uses it everywhere: strings compare
// as if NUL-terminated, so what follows a common zero byte is ignored.
#pragma once

#include <cstdint>

#include "engine/records.h"

namespace vesk2::engine {

enum BytesOrder : int {
    kBytesEqual = 0,
    kBytesLess = 1,     // the first is less
    kBytesGreater = 2,  // the first is greater
    kBytesUnknown = 3,  // a pointer is null, or the strings are not comparable
};

int CompareBytes(const std::uint8_t* a, std::int32_t aLength, const std::uint8_t* b,
                 std::int32_t bLength);

// kBytesUnknown when either is null or the display hints differ, else
// CompareBytes.
int CompareStrings(const SpkiString* a, const SpkiString* b);

// CompareBytes after padding the shorter string on the left with `pad`.
int CompareDigits(const std::uint8_t* a, std::int32_t aLength, const std::uint8_t* b,
                  std::int32_t bLength, std::uint8_t pad);

// True when both strings have the same display hint (both none included).
bool SameHint(const SpkiString* a, const SpkiString* b);

}  // namespace vesk2::engine
