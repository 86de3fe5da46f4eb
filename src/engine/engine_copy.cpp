// SPDX-License-Identifier: Apache-2.0
#include "engine/engine_copy.h"

#include "engine/errors.h"
#include "engine/reader.h"
#include "sexp/s_expression.h"

namespace vesk2::engine {
using sexp::SExpression;

// Encodes an expression canonically and passes the bytes to the reader's ToEngine, which builds
// the node copy. If encoding fails, its code is returned and the output is already null.
std::int32_t ToEngine(SpkiContext* context, const SExpression* expression, SpkiNode** out) {
    if (!context || !expression || !out) return SPKI_ERR_NULL_PARAM;
    *out = nullptr;
    std::uint8_t* buffer = nullptr;
    std::uint32_t length = 0;
    const platform::Result rc = expression->ToCanonical(&buffer, &length);
    if (!rc.ok()) return static_cast<std::int32_t>(rc.Code());
    return ToEngine(context, buffer, length, out);
}

}  // namespace vesk2::engine
