// SPDX-License-Identifier: Apache-2.0
// A non-negative integer as big-endian bytes without leading zeros (zero
// has none), in a buffer of its own that is cleared before it is freed. The
// shared code keeps key integers in this form; the back-ends turn them into
// their library's numbers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessl {

class Integer {
  public:
    Integer() = default;
    Integer(const Integer&) = delete;
    Integer& operator=(const Integer&) = delete;
    ~Integer() { Clear(); }

    // Takes the value of `length` bytes, most significant first; false
    // (and the value unchanged) when no memory is left.
    bool Assign(const std::uint8_t* bytes, std::size_t length);
    bool Assign(const Integer& other) { return Assign(other.bytes_, other.length_); }
    // Zero, with the buffer cleared and freed.
    void Clear();

    const std::uint8_t* bytes() const { return bytes_; }
    std::size_t length() const { return length_; }
    std::size_t Bits() const;
    bool IsOdd() const { return length_ > 0 && (bytes_[length_ - 1] & 1); }
    bool IsZero() const { return length_ == 0; }
    bool IsOne() const { return length_ == 1 && bytes_[0] == 1; }
    // Writes the value into `width` bytes, zeros in front; false when it
    // does not fit.
    bool WriteTo(std::uint8_t* out, std::size_t width) const;

  private:
    std::uint8_t* bytes_ = nullptr;
    std::size_t length_ = 0;
};

// <0, 0 or >0 as a is below, equal to or above b.
int Compare(const Integer& a, const Integer& b);
// The same with b as `length` big-endian bytes (leading zeros allowed).
int Compare(const Integer& a, const std::uint8_t* b, std::size_t length);

// Clears memory in a way the compiler keeps.
void SecureZero(void* bytes, std::size_t length);

}  // namespace tessl
