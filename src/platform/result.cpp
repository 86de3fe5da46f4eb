// SPDX-License-Identifier: Apache-2.0
#include "platform/result.h"

#include <cstdio>
#include <cstdlib>
#include <ostream>

namespace vesk2::platform {

void PrintTo(const Result& result, std::ostream* out) {
    // Indexed by the numeric value of Space, so the names must keep the order of its enumerators;
    // a new space needs an entry here and in ReportUnnoticedExhaustion.
    static constexpr const char* kSpaces[] = {"library", "binding", "engine", "crypto"};
    *out << kSpaces[static_cast<int>(result.space())] << ' ' << result.value();
}

void ReportUnnoticedExhaustion(const Result& result) {
    static constexpr const char* kSpaces[] = {"library", "binding", "engine", "crypto"};
    std::fprintf(stderr, "an allocation failed unnoticed: the entry returned %s %d\n",
                 kSpaces[static_cast<int>(result.space())], static_cast<int>(result.value()));
    // Ends the process at once, as the [[noreturn]] declaration promises RunEntry.
    std::abort();
}

}  // namespace vesk2::platform
