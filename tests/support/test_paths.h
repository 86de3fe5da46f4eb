// SPDX-License-Identifier: Apache-2.0
// Where the tests find the kept test data and what the build made.
#pragma once

#include <string>

namespace vesk2test {

// A file of the kept keys: tests/data/keys/<file>.
std::string KeyPath(const std::string& file);

// A program or library of the build: <bin>/<name>, where <bin> is the folder
// named by VESK2_TEST_BIN (set by ctest) or else the build's own bin folder.
std::string BinPath(const std::string& name);

}  // namespace vesk2test
