// Human-readable and JSON output of the vesk2 command-line tool.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vesk2.h"

namespace vesk2cli {

// An item of one of the library's lists; the name lies in the list, which
// must outlive the entry.
struct Entry {
    std::string_view name;
    bool isDirectory;
};

struct Outcome {
    std::uint32_t code = 0;
    std::int64_t timeOfSigning = 0;
    std::vector<Entry> lists[4];  // valid, invalid, missing, extra
};

std::string Message(std::uint32_t code);
std::vector<Entry> ReadList(const FileItem* first);
std::string JsonString(std::string_view text);

void PrintOutcome(const Outcome& outcome, bool json, bool withTime);

}  // namespace vesk2cli
