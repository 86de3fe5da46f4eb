// SPDX-License-Identifier: Apache-2.0
#include "engine/bytes.h"

#include <cstring>

namespace vesk2::engine {

int CompareBytes(const std::uint8_t* a, std::int32_t aLength, const std::uint8_t* b,
                 std::int32_t bLength) {
    if (!a || !b) return kBytesUnknown;
    std::int32_t longest = aLength > bLength ? aLength : bLength;
    for (std::int32_t i = 0; i < longest; ++i) {
        std::uint8_t x = i < aLength ? a[i] : 0;
        std::uint8_t y = i < bLength ? b[i] : 0;
        if (x != y) return x < y ? kBytesLess : kBytesGreater;
        // x equals y here, so both are zero: "ab" equals "ab" followed by a zero byte and anything
        // after it.
        if (x == 0) return kBytesEqual;
    }
    return kBytesEqual;
}

bool SameHint(const SpkiString* a, const SpkiString* b) {
    if (a->hintLength != b->hintLength) return false;
    if (a->hintLength == 0) return true;
    return std::memcmp(a->hint, b->hint, static_cast<std::size_t>(a->hintLength)) == 0;
}

int CompareStrings(const SpkiString* a, const SpkiString* b) {
    // Must come before SameHint, which reads through both pointers unchecked.
    if (!a || !b) return kBytesUnknown;
    if (!SameHint(a, b)) return kBytesUnknown;
    return CompareBytes(a->bytes, a->length, b->bytes, b->length);
}

int CompareDigits(const std::uint8_t* a, std::int32_t aLength, const std::uint8_t* b,
                  std::int32_t bLength, std::uint8_t pad) {
    if (!a || !b) return kBytesUnknown;
    // With pad '0', "0012" against "7" drops two pads, then '1' makes the first greater.
    while (aLength > bLength) {
        if (*a != pad) return kBytesGreater;
        ++a;
        --aLength;
    }
    while (bLength > aLength) {
        if (*b != pad) return kBytesLess;
        ++b;
        --bLength;
    }
    return CompareBytes(a, aLength, b, bLength);
}

}  // namespace vesk2::engine
