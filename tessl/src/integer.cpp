// SPDX-License-Identifier: Apache-2.0
#include "integer.h"

#include <cstring>
#include <new>

namespace tessl {

// Stores integers as big-endian bytes and wipes each buffer before freeing it. Assign strips
// leading zeros, and the bit count and the comparison rely on that form. The wipe writes through a
// volatile pointer, so the compiler may not drop it as a dead store.
void SecureZero(void* bytes, std::size_t length) {
    volatile std::uint8_t* p = static_cast<volatile std::uint8_t*>(bytes);
    while (length--) *p++ = 0;
}

bool Integer::Assign(const std::uint8_t* bytes, std::size_t length) {
    while (length > 0 && *bytes == 0) ++bytes, --length;
    std::uint8_t* copy = nullptr;
    if (length > 0) {
        copy = new (std::nothrow) std::uint8_t[length];
        if (!copy) return false;
        std::memcpy(copy, bytes, length);
    }
    // The old buffer goes only after the copy is made, so an integer can even be assigned from its
    // own bytes.
    Clear();
    bytes_ = copy;
    length_ = length;
    return true;
}

void Integer::Clear() {
    if (bytes_) {
        SecureZero(bytes_, length_);
        delete[] bytes_;
    }
    bytes_ = nullptr;
    length_ = 0;
}

std::size_t Integer::Bits() const {
    if (length_ == 0) return 0;
    // Counts the bytes below the top one in full, then the top byte's used bits: 01 00 01 gives 16
    // + 1 = 17.
    std::size_t bits = 8 * (length_ - 1);
    for (std::uint8_t top = bytes_[0]; top; top >>= 1) ++bits;
    return bits;
}

bool Integer::WriteTo(std::uint8_t* out, std::size_t width) const {
    if (length_ > width) return false;
    std::memset(out, 0, width - length_);
    if (length_ > 0) std::memcpy(out + width - length_, bytes_, length_);
    return true;
}

int Compare(const Integer& a, const std::uint8_t* b, std::size_t length) {
    while (length > 0 && *b == 0) ++b, --length;
    // Without leading zeros the longer number is the larger one. At equal length, byte order is
    // numeric order, so memcmp decides.
    if (a.length() != length) return a.length() < length ? -1 : 1;
    return length == 0 ? 0 : std::memcmp(a.bytes(), b, length);
}

int Compare(const Integer& a, const Integer& b) {
    return Compare(a, b.bytes(), b.length());
}

}  // namespace tessl
