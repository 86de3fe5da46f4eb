// SPDX-License-Identifier: Apache-2.0
#include "platform/result.h"

#include <ostream>

namespace vesk2::platform {

void PrintTo(const Result& result, std::ostream* out) {
    static constexpr const char* kSpaces[] = {"library", "binding", "engine", "crypto"};
    *out << kSpaces[static_cast<int>(result.space())] << ' ' << result.value();
}

}  // namespace vesk2::platform
