// Human-readable and JSON output of the vesk2 command-line tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vesk2.h"

namespace vesk2cli {

struct Entry {
    std::string name;
    bool isDirectory;
};

struct Outcome {
    std::uint32_t code = 0;
    std::int64_t timeOfSigning = 0;
    std::vector<Entry> lists[4];  // valid, invalid, missing, extra
};

std::string Message(std::uint32_t code);
std::vector<Entry> ReadList(const FileItem* first);
std::string JsonString(const std::string& text);

void PrintOutcome(const Outcome& outcome, bool json, bool withTime);

}  // namespace vesk2cli
