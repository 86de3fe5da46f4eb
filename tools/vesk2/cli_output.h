// SPDX-License-Identifier: Apache-2.0
// Text and JSON output of the vesk2 tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "vesk2.h"

namespace vesk2::cli {

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t c);

using Json = nlohmann::ordered_json;

// The version of the JSON output's schema (docs/json.md).
inline constexpr int kJsonSchema = 1;

// How the tool writes: --json, -q, -v.
struct OutputMode {
    bool json = false;
    bool quiet = false;
    bool verbose = false;
};
OutputMode& Output();

// The store folders as the command line or the environment names them
// (empty: the library's own default).
struct StoreFolders {
    std::string home;
    std::string global;
};
StoreFolders& Stores();

// One of the library's lists in the one form the output needs, in the
// library's order. The texts of every entry lie one after another in one
// block (one allocation per list, not one per entry): an entry's name, a
// "/" after a folder's, the name's bytes in hex when one was undecodable
// (JSON only), and the manifest's spelling when the library says the name
// matched only without regard to case.
//   Text: control characters and undecodable bytes escaped (ShownName).
//   JSON: the name itself, an undecodable byte as \xNN (ExactName).
class EntryList {
  public:
    std::size_t size() const { return entries_.size(); }
    std::string_view Name(std::size_t i) const {
        return {text_.data() + entries_[i].at, entries_[i].nameSize};
    }
    // The name with "/" after a folder: how the text output shows and
    // sorts it.
    std::string_view Key(std::size_t i) const {
        return {text_.data() + entries_[i].at, entries_[i].nameSize + entries_[i].isDirectory};
    }
    std::string_view NameHex(std::size_t i) const {
        return {text_.data() + entries_[i].at + entries_[i].nameSize + entries_[i].isDirectory,
                entries_[i].hexSize};
    }
    std::string_view ListedAs(std::size_t i) const {
        return {text_.data() + entries_[i].at + entries_[i].nameSize + entries_[i].isDirectory +
                    entries_[i].hexSize,
                entries_[i].listedSize};
    }
    bool IsDirectory(std::size_t i) const { return entries_[i].isDirectory; }

  private:
    friend EntryList ReadList(const FileItem* first, bool exact);
    struct Entry {
        std::size_t at;
        std::uint32_t nameSize, hexSize, listedSize;
        bool isDirectory;
    };
    std::string text_;
    std::vector<Entry> entries_;
};

struct Outcome {
    std::uint32_t code = 0;
    bool withTime = false;
    std::int64_t timeOfSigning = 0;
    EntryList lists[4];  // valid, invalid, missing, extra
};

// The message of a code, as the library gives it.
std::string Message(std::uint32_t code);
// The trust engine's codes are negative numbers carried in the unsigned
// result: they are shown as such.
long long Shown(std::uint32_t code);

// A name from the library (UTF-16) as shown: control characters as \n, \t,
// \xNN (and the C1 controls as \u0080..), a backslash as \\, and a lone
// surrogate U+DC80..U+DCFF, which stands for an undecodable byte NN of the
// file name, as \xNN. *hex receives the name's bytes when one was.
std::string ShownName(const char16_t* name, std::string* hex);
void AppendShownName(std::string& out, const char16_t* name, std::string* hex);
// The name as UTF-8 with only the undecodable bytes written as \xNN (JSON
// escapes the rest itself).
std::string ExactName(const char16_t* name);
void AppendExactName(std::string& out, const char16_t* name);
// The same escaping for UTF-8 text (names from the command line or files).
std::string ShownText(const std::string& text);
// A sentence of the library, whose names and tags show their control
// characters escaped already: the C1 controls and anything else a terminal
// would act on are escaped too, a backslash is left alone.
std::string ShownSentence(const char* text);

// The entries of a list in the form of the output: exact for --json,
// shown otherwise.
EntryList ReadList(const FileItem* first, bool exact);

// {"schema": 1, "command": ..., "code": ..., "message": ..., "explanation": ...}
Json ResultJson(const char* command, std::uint32_t code);
// A time as {"seconds": N, "iso": "YYYY-MM-DDTHH:MM:SSZ"}, or null for 0.
Json TimeJson(std::int64_t seconds);

// Prints the outcome of a verification or comparison: the lists sorted by
// shown name (text), or in the library's order (JSON, with the reasons and
// the failure's fields); each entry once.
void PrintOutcome(const char* command, const Outcome& outcome,
                  const std::vector<std::string>& reasons, const Json& failure);
// "result: CODE MESSAGE", or the result object with --json.
void PrintResult(const char* command, std::uint32_t code, const std::vector<std::string>& reasons,
                 const Json& failure);
// Prints one JSON object on its own line.
void PrintJson(const Json& object);

}  // namespace vesk2::cli
