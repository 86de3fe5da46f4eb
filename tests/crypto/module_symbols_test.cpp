// The module exports exactly the entries of its interface.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

TEST(CryptoModule, ExportsExactlyTheEntries) {
    std::set<std::string> expected;
    std::stringstream list(TESSL_ENTRY_LIST);
    for (std::string name; std::getline(list, name, ',');) expected.insert(name);
    ASSERT_EQ(expected.size(), 18u);

    const std::string command = std::string("nm -D --defined-only '") + TESSL_MODULE_PATH + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> defined;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name) defined.insert(name);
    }
    ASSERT_EQ(pclose(pipe), 0) << command;
    EXPECT_EQ(defined, expected);
}

}  // namespace
