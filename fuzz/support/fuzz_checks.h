// SPDX-License-Identifier: Apache-2.0
// Small checks the targets share: a finding aborts with a message, so that
// libFuzzer keeps the input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/memory.h"
#include "sexp/s_expression.h"

namespace fuzzsupport {

[[noreturn]] inline void Finding(const char* what) {
    std::fprintf(stderr, "FINDING: %s\n", what);
    std::abort();
}

inline void Check(bool holds, const char* what) {
    if (!holds) Finding(what);
}

// The hint-free canonical encoding of a list; a failure is a finding.
inline std::string CanonicalOf(const vesk2::sexp::SExpression& list) {
    std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    Check(list.ToCanonical(&bytes, &length).ok(), "ToCanonical failed on a list read");
    Check(length == list.CanonicalLength(), "CanonicalLength differs from ToCanonical");
    std::string text(reinterpret_cast<char*>(bytes), length);
    vesk2::platform::MemFree(bytes);
    return text;
}

}  // namespace fuzzsupport
