// SPDX-License-Identifier: Apache-2.0
// SDSI names: definitions (issuer (name K N)) and uses (subject (name K N
// ...)) meet through two indexes keyed by SHA-256 of (K's digest, N), so
// they can arrive in any order.
#pragma once

#include "engine/graph.h"

namespace vesk2::engine {

std::int32_t AddNameDefinition(SpkiContext* context, SpkiTuple* definition);
std::int32_t AddNameUse(SpkiContext* context, SpkiTuple* use);
// The use with its first name replaced by what the definition names.
std::int32_t ResolveName(SpkiContext* context, SpkiTuple* definition, SpkiTuple* use);
// One step of a name frame.
std::int32_t NameStep(SpkiContext* context, SpkiFrame* frame);

}  // namespace vesk2::engine
