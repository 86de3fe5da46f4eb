// SPDX-License-Identifier: Apache-2.0
// TimeStamp: an atom holding a UTC date and time as the 19 characters
// "YYYY-MM-DD_hh:mm:ss".
#pragma once

#include <cstdint>

#include "platform/result.h"
#include "sexp/byte_string.h"

namespace vesk2::sexp {

class TimeStamp : public ByteString {
  public:
    static constexpr std::uint32_t kTextLength = 19;

    explicit TimeStamp(Vesk2Context* context) : ByteString(context) {}

    // Writes the stamp of `seconds` since 1970 (UTC). 0;
    // Result::TimeOutOfRange() (0xFFFFFFFF to callers) when the time lies
    // outside the years 0 to 9999; VESK2_ERR_MEM_ALLOC for memory.
    vesk2::platform::Result SetTime(std::int64_t seconds);
    // The instant the stamp names, read as UTC in every time zone. -1 when
    // the atom is shorter than 19 bytes or a digit position holds anything
    // but an ASCII digit (separators are not checked). Out-of-range fields
    // carry over as in calendar arithmetic (month 13 is next January).
    std::int64_t ToTime() const;
};

// Converts a broken-down UTC date and time to seconds since 1970 with plain
// calendar arithmetic (no time zone, no daylight saving). The year, after
// the months' carry, lies within -32767..32767 (std::chrono's years; a
// stamp's four digits and two-digit month give at most 10007).
std::int64_t UtcToSeconds(std::int64_t year, std::int64_t month, std::int64_t day,
                          std::int64_t hour, std::int64_t minute, std::int64_t second);

// Compares the first 19 bytes of `text` with those of `other`: true when the
// text's date is earlier (later, when `later` is set) or, with `orEqual`,
// equal. Shorter texts compare as their prefix. False when `other` is null.
bool CompareDates(const char* text, const TimeStamp* other, bool later, bool orEqual);

}  // namespace vesk2::sexp
