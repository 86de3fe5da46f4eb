// SPDX-License-Identifier: Apache-2.0
// The module exports exactly the entries of its interface.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "support/run_command.h"

namespace {

// Compares the symbol names that nm finds defined in the module with the comma-separated entry
// list from the build, as sets, so a surplus name fails as well as an absent one.
TEST(CryptoModule, ExportsExactlyTheEntries) {
    std::set<std::string> expected;
    std::stringstream list(TESSL_ENTRY_LIST);
    for (std::string name; std::getline(list, name, ',');) expected.insert(name);
    // A name given twice collapses in the set and shows up here as a lower count.
    ASSERT_EQ(expected.size(), 18u);

    const std::string command = "nm -D --defined-only " + vesk2test::ShellQuote(TESSL_MODULE_PATH);
    const vesk2test::CommandRun run = vesk2test::RunCommand(command);
    ASSERT_EQ(run.status, 0) << command;
    std::set<std::string> defined;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name) defined.insert(name);
    }
    EXPECT_EQ(defined, expected);
}

}  // namespace
