/*
 * Reads date options and formats dates, bytes and result codes for the commands, as text or as
 * JSON pieces that pass their strings through JsonString. A time of 0 means "none" in both
 * directions: DateValue returns it for an absent option, and the bound functions print it as "-"
 * or null.
 */
#include "command_support.h"

#include <cstdio>

#include "cli_dates.h"
#include "cli_output.h"

namespace vesk2cli {

std::int64_t DateValue(Args& args, const char* name) {
    auto text = args.Value(name);
    if (!text) return 0;
    auto value = ParseDate(*text);
    if (!value) throw UsageError{std::string("bad date for ") + name + ": " + *text};
    return *value;
}

std::string HexBytes(const void* bytes, std::size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        // Unsigned, so the shift cannot give a negative index: 0x3f yields digits 3 and 15, hence
        // "3f".
        unsigned char c = static_cast<const unsigned char*>(bytes)[i];
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

std::string BoundText(std::int64_t seconds) {
    return seconds ? FormatDate(seconds) : "-";
}

std::string BoundJson(std::int64_t seconds) {
    return seconds ? JsonString(FormatDate(seconds)) : "null";
}

std::string OptionalJson(const char* text) {
    return text ? JsonString(text) : "null";
}

int PrintResult(std::uint32_t code, bool json) {
    if (json) {
        std::printf("{\"code\": %u, \"message\": %s}\n", code, JsonString(Message(code)).c_str());
    } else {
        std::printf("result: %u %s\n", code, Message(code).c_str());
    }
    // The number of the code is lost in the exit status: any code but 0 gives 1.
    return code == 0 ? 0 : 1;
}

}  // namespace vesk2cli
