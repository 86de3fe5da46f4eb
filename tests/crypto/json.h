// A small JSON reader for the test vector files: objects, arrays, strings
// (with the escapes they use), numbers, true, false and null.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vesk2test {

struct Json {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> fields;

    // The field, or a null value when absent (or this is not an object).
    const Json& operator[](const std::string& name) const;
    const std::string& str() const { return text; }
};

// Parses a whole document; throws std::runtime_error with the offset on
// malformed input.
Json ParseJson(const std::string& document);
// Reads and parses a whole file.
Json ReadJsonFile(const std::filesystem::path& path);

}  // namespace vesk2test
