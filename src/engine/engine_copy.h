// SPDX-License-Identifier: Apache-2.0
// Engine copies of the object model's lists.
#pragma once

#include <cstdint>

#include "engine/records.h"

namespace vesk2::sexp {
class SExpression;
}

namespace vesk2::engine {

// Writes the list's canonical encoding (ToCanonical) and reads it into the
// context: 0 and the copy, a code of ToCanonical unchanged, or an engine
// code of the reader. The copy keeps the encoding until DropEngineCopy.
std::int32_t ToEngine(SpkiContext* context, const sexp::SExpression* expression, SpkiNode** out);

}  // namespace vesk2::engine
