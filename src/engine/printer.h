// SPDX-License-Identifier: Apache-2.0
// The engine's canonical printer and hasher.
#pragma once

#include <cstdint>

#include "engine/digest.h"
#include "engine/records.h"

namespace vesk2::engine {

// Exact number of bytes PrintExpression writes for the list.
std::uint64_t PrintedLength(const SpkiNode* head);

// Writes the canonical text of the list at *position and advances it.
void PrintExpression(const SpkiNode* head, std::uint8_t** position);

// The canonical text of one atom, as the printer writes it (hint included).
std::uint64_t PrintedAtomLength(const SpkiString* string);
void PrintAtom(const SpkiString* string, std::uint8_t** position);

// Feeds a whole list's canonical text into each open hash (either may be
// null): its source text when it has one, else the list printed, where a
// nested list that carries its source text is fed as that text.
std::int32_t HashList(const SpkiNode* head, SpkiHash* first, SpkiHash* second,
                      std::uint64_t crypto);

}  // namespace vesk2::engine
