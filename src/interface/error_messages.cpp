// SPDX-License-Identifier: Apache-2.0
// The message text of every result code, indexed by the code, built from the
// table of codes (vesk2_code_table.h), which also checks that the table and
// enum Vesk2ErrorCode of vesk2.h agree.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "crypto/tessl.h"
#include "engine/errors.h"
#include "vesk2.h"

namespace {

// Every row names its enumerator of vesk2.h with that enumerator's value,
// and every code outside the table the constant that gives it.
#define VESK2_CODE(value, name, message, status, python, sentence) \
    static_assert(name == (value), #name " differs from the table of codes");
#define VESK2_OUTSIDE_CODE(value, name, status, python, sentence) \
    static_assert(std::int64_t{name} == (value), #name " differs from the table of codes");
using namespace vesk2::engine;
#include "vesk2_code_table.h"
#undef VESK2_CODE
#undef VESK2_OUTSIDE_CODE

constexpr std::int32_t kValues[] = {
#define VESK2_CODE(value, name, message, status, python, sentence) value,
#include "vesk2_code_table.h"
#undef VESK2_CODE
};

// The rows run from 0 in order and end where the enum does, so the value of
// a code is the index of its row.
constexpr bool RowsInOrder() {
    for (std::size_t i = 0; i < std::size(kValues); ++i)
        if (kValues[i] != static_cast<std::int32_t>(i)) return false;
    return std::size(kValues) == VESK2_MAX_ERROR;
}
static_assert(RowsInOrder(),
              "the table of codes is not the codes 0 to VESK2_MAX_ERROR - 1 in order");

constexpr const char16_t* kMessages[] = {
#define VESK2_CODE(value, name, message, status, python, sentence) u"" message,
#include "vesk2_code_table.h"
#undef VESK2_CODE
};

}  // namespace

const char16_t* Vesk2ErrorMessage(int32_t code) {
    if (code < 0 || code >= VESK2_MAX_ERROR) return u"VESK_UNKNOWN_ERROR";
    return kMessages[code];
}
