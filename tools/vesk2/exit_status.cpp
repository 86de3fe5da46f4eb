// SPDX-License-Identifier: Apache-2.0
// The exit status and the explanation of each result code, built from the
// table of codes (vesk2_code_table.h).
#include "exit_status.h"

#include <cstddef>
#include <iterator>

#include "vesk2.h"

namespace vesk2::cli {
namespace {

struct CodeFacts {
    std::uint32_t value;
    ExitStatus status;
    const char* sentence;
};

// The rows of the table, indexed by the code.
constexpr CodeFacts kTable[] = {
#define VESK2_CODE(value, name, message, status, python, sentence) {value, kExit##status, sentence},
#include "vesk2_code_table.h"
#undef VESK2_CODE
};

constexpr CodeFacts kOutside[] = {
#define VESK2_OUTSIDE_CODE(value, name, status, python, sentence) {value, kExit##status, sentence},
#include "vesk2_code_table.h"
#undef VESK2_OUTSIDE_CODE
};

constexpr bool RowsInOrder() {
    for (std::size_t i = 0; i < std::size(kTable); ++i)
        if (kTable[i].value != i) return false;
    return std::size(kTable) == VESK2_MAX_ERROR;
}
static_assert(RowsInOrder(),
              "the table of codes is not the codes 0 to VESK2_MAX_ERROR - 1 in order");

constexpr CodeFacts kEngine{0, kExitUntrusted,
                            "The trust engine refused the reduction of the certificate chain."};
constexpr CodeFacts kUnknown{0, kExitFailure, "The code is not one of the library's."};

// The trust engine's codes are negative numbers: its reduction failed.
const CodeFacts& FactsOf(std::uint32_t code) {
    if (static_cast<std::int32_t>(code) < 0) return kEngine;
    if (code < std::size(kTable)) return kTable[code];
    for (const CodeFacts& row : kOutside)
        if (row.value == code) return row;
    return kUnknown;
}

}  // namespace

ExitStatus StatusOfCode(std::uint32_t code) {
    return FactsOf(code).status;
}

const char* Explain(std::uint32_t code) {
    return FactsOf(code).sentence;
}

}  // namespace vesk2::cli
