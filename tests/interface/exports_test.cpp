// SPDX-License-Identifier: Apache-2.0
// The shared library's dynamic symbol table holds the exports and nothing
// else.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/run_command.h"

namespace {

// Every export exists: the table must hold exactly the exports. (Setting
// this while an export is being rebuilt lets the table lack some of them;
// VESK2_REQUIRE_ALL_EXPORTS=1 then asks for the full set nonetheless.)
constexpr bool kAllowMissingExports = false;

// The project's cmake folder, beside the tests folder that holds the data.
std::filesystem::path CmakeFolder() {
    return std::filesystem::path(VESK2_TEST_DATA).parent_path().parent_path() / "cmake";
}

std::set<std::string> ReadExportNames() {
    std::ifstream in(CmakeFolder() / "exports.txt");
    std::set<std::string> names;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) names.insert(line);
    }
    return names;
}

std::set<std::string> DefinedDynamicSymbols(const std::string& library) {
    const vesk2test::CommandRun run = vesk2test::RunCommand(
        "nm -D --defined-only " + vesk2test::ShellQuote(library) + " 2>/dev/null");
    std::set<std::string> names;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name) names.insert(name.substr(0, name.find('@')));
    }
    return names;
}

TEST(Exports, DynamicSymbolTableHoldsOnlyTheExports) {
    const std::set<std::string> exports = ReadExportNames();
    ASSERT_EQ(exports.size(), 71u);
    const std::set<std::string> defined =
        DefinedDynamicSymbols(std::string(VESK2_BIN_DIR) + "/libvesk2.so");
    ASSERT_FALSE(defined.empty()) << "nm found no symbols in libvesk2.so";
    for (const auto& name : defined) EXPECT_TRUE(exports.count(name)) << "not an export: " << name;

    std::string missing;
    for (const auto& name : exports) {
        if (!defined.count(name)) missing += " " + name;
    }
    const char* requireAll = std::getenv("VESK2_REQUIRE_ALL_EXPORTS");
    if (kAllowMissingExports && !(requireAll && *requireAll == '1')) {
        if (!missing.empty()) std::printf("exports not yet defined:%s\n", missing.c_str());
    } else {
        EXPECT_EQ(missing, "") << "exports missing from libvesk2.so";
    }
}

TEST(Exports, VersionScriptListsTheSameNames) {
    std::ifstream in(CmakeFolder() / "vesk2.map");
    std::set<std::string> listed;
    bool global = false;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;
        if (word == "global:")
            global = true;
        else if (word == "local:")
            global = false;
        else if (global && word.back() == ';')
            listed.insert(word.substr(0, word.size() - 1));
    }
    EXPECT_EQ(listed.size(), 71u);
    EXPECT_EQ(listed, ReadExportNames());
}

}  // namespace
