// SPDX-License-Identifier: Apache-2.0
// The three readers of S-expression text. Each leaves *out null on failure
// and releases what it built; on success *out is a new list (count 1).
// Nesting deeper than kMaxReaderNesting lists is refused with
// VESK2_ERR_INVALID_S_EXPRESSION.
#pragma once

#include <cstdint>

#include "platform/result.h"
#include "vesk2.h"

namespace vesk2::sexp {
class ByteSource;
}

namespace vesk2::sexp {

class SExpression;

// The deepest nesting of lists the readers accept. The engine keeps a
// lower limit of its own (engine/reader.h, kMaxEngineNesting).
constexpr int kMaxReaderNesting = 1024;

// Stream reader: strict canonical encoding with display hints, starting at
// the source's position and stopping after the closing parenthesis of the
// outermost list. *out must be null (else VESK2_ERR_INVALID_PARAM);
// VESK2_ERR_INVALID_PARAM for a null source.
vesk2::platform::Result ReadList(SExpression** out, vesk2::sexp::ByteSource* source,
                                 Vesk2Context* context);

// Counted-text reader: canonical encoding without hints in text[0..length),
// whitespace allowed between elements; the text may also end at a NUL where
// an element is expected (atom bytes are taken by count, zeros included).
// Reads from *position and leaves it after the list's ")" (unchanged on
// failure). *out must be null (else VESK2_ERR_INVALID_PARAM);
// VESK2_ERR_INVALID_PARAM for null text or position or a position outside
// the text.
vesk2::platform::Result ParseCanonical(SExpression** out, const char* text, std::int32_t length,
                                       std::int32_t* position, Vesk2Context* context);

// Plain-text reader: whitespace-separated tokens and parentheses, wrapped in
// an outer list whose first element is `name`. *out must be null (else
// VESK2_ERR_INVALID_PARAM); VESK2_ERR_INVALID_PARAM for null text.
vesk2::platform::Result ParsePlain(SExpression** out, const char* text, const char* name,
                                   Vesk2Context* context);

}  // namespace vesk2::sexp
