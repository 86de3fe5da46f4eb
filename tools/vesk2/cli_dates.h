// SPDX-License-Identifier: Apache-2.0
// Dates on the command line: "YYYY-MM-DD_HH:MM:SS" (the library's own form),
// ISO 8601 "YYYY-MM-DDTHH:MM:SS" with an optional "Z", or "YYYY-MM-DD"; all UTC.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vesk2::cli {

std::optional<std::int64_t> ParseDate(const std::string& text);
std::string FormatDate(std::int64_t seconds);     // "YYYY-MM-DD HH:MM:SS UTC"
std::string FormatIsoDate(std::int64_t seconds);  // "YYYY-MM-DDTHH:MM:SSZ"
// The present time in seconds since 1970.
std::int64_t Now();

}  // namespace vesk2::cli
