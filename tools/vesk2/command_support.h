// Small pieces shared by the commands.
#pragma once

#include <cstdint>
#include <string>

#include "cli_args.h"

namespace vesk2cli {

// The value of a date option in seconds since 1970 (UTC), 0 when absent;
// UsageError for a date that does not read.
std::int64_t DateValue(Args& args, const char* name);

// Lowercase hexadecimal digits of bytes.
std::string HexBytes(const void* bytes, std::size_t length);

// A bound of a validity period as text: the date, or "-" for 0 (none).
std::string BoundText(std::int64_t seconds);
// The same in JSON: the date text in quotes, or null.
std::string BoundJson(std::int64_t seconds);

// A text that may be null, in JSON.
std::string OptionalJson(const char* text);

// "result: CODE MESSAGE", or {"code": CODE, "message": ...} with --json;
// returns the exit status for the code.
int PrintResult(std::uint32_t code, bool json);

}  // namespace vesk2cli
