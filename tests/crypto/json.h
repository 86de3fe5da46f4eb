// SPDX-License-Identifier: Apache-2.0
// The test vector files are JSON, read with nlohmann/json.
#pragma once

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace vesk2test {

using Json = nlohmann::json;

// Reads and parses a whole file; throws nlohmann::json::parse_error on
// malformed input.
inline Json ReadJsonFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return Json::parse(text.str());
}

}  // namespace vesk2test
