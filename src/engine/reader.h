// SPDX-License-Identifier: Apache-2.0
// The engine's strict reader of canonical text: a list at the top, no
// whitespace, no empty atoms, hints only as "[" length ":" bytes "]".
#pragma once

#include <cstdint>

#include "engine/records.h"

namespace vesk2::engine {

// Lists nested deeper than this are refused with SPKI_ERR_BAD_SEXP; below
// the S-expression readers' limit (kMaxReaderNesting), as the engine walks
// its trees recursively.
inline constexpr int kMaxEngineNesting = 256;

struct SpkiCursor {
    const std::uint8_t* position;
    const std::uint8_t* end;
};

// Reads one list at the cursor: 0 and its head node (count 1, the caller's)
// with the cursor after the ")", or an engine code with *out left null and
// nothing left behind. Atoms point into the text.
std::int32_t ParseExpression(SpkiContext* context, SpkiCursor* cursor, SpkiNode** out);

// Reads a static NUL-terminated text and clears the source of every node of
// the result, so that it never refers to the text.
std::int32_t ParseTemplate(SpkiContext* context, const char* text, SpkiNode** out);

// Reads a whole canonical buffer allocated with the library allocator and
// takes it over: on success the head's source is the buffer start and
// DropEngineCopy frees it; on failure the buffer is freed at once.
std::int32_t ToEngine(SpkiContext* context, std::uint8_t* canonical, std::uint32_t length,
                      SpkiNode** out);

// Frees the text an engine copy was read from, then releases the copy.
// Anything else made from the copy (a reduction result) must have been
// printed before, since its atoms point into that text.
void DropEngineCopy(SpkiContext* context, SpkiNode* copy);

}  // namespace vesk2::engine
