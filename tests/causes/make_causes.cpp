// SPDX-License-Identifier: Apache-2.0
// vesk2-causes DIR: lays out the fixtures of the table of causes in DIR
// (an empty or new folder), for the runners that check the table through
// the tools and the Python binding. Exit 0, or 1 with a message.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "cause_fixtures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vesk2-causes DIR\n");
        return 2;
    }
    try {
        const std::filesystem::path root(argv[1]);
        std::filesystem::create_directories(root);
        causes::LayOutCauses(root);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vesk2-causes: %s\n", e.what());
        return 1;
    }
    return 0;
}
