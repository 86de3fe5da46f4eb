// SPDX-License-Identifier: Apache-2.0
#include "support/test_paths.h"

#include <cstdlib>

namespace vesk2test {

std::string KeyPath(const std::string& file) {
    return std::string(VESK2_TEST_DATA) + "/keys/" + file;
}

std::string BinPath(const std::string& name) {
    const char* bin = std::getenv("VESK2_TEST_BIN");
    return std::string(bin && *bin ? bin : VESK2_BIN_DIR) + "/" + name;
}

}  // namespace vesk2test
