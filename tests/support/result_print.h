// Prints a vesk2::platform::Result in test failures as its space and value, so that
// a failing row shows which code space the result came from.
#pragma once

#include <ostream>

#include "platform/result.h"

namespace vesk2::platform {

inline void PrintTo(const Result& result, std::ostream* out) {
    static constexpr const char* kSpaces[] = {"library", "binding", "engine", "crypto"};
    *out << kSpaces[static_cast<int>(result.space())] << " code " << result.value();
}

}  // namespace vesk2::platform
