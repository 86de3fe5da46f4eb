// SPDX-License-Identifier: Apache-2.0
// Dates as the 19-character UTC text the signed objects carry,
// "YYYY-MM-DD_hh:mm:ss".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk2::producer {

// The text of a time in seconds since 1970 (UTC).
std::string FormatTime(std::int64_t seconds);
// The current time as text.
std::string Now();
// Accepts the 19-character form, ISO 8601 ("2070-01-01T00:00:00", an
// optional trailing "Z"), a bare date ("2070-01-01", midnight) or "now", and
// returns the 19-character form. Throws Error on anything else.
std::string ParseTime(std::string_view text);

}  // namespace vesk2::producer
