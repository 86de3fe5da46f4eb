// SPDX-License-Identifier: Apache-2.0
// Validity windows: an optional not-before and an optional not-after date,
// ordered as byte strings. The engine has no clock; "now" arrives only as
// the caller's validity expression.
#pragma once

#include "engine/records.h"

namespace vesk2::engine {

// The later / earlier of two dates; with one absent, the other. Equal or
// incomparable dates give the second.
SpkiString* Later(SpkiString* a, SpkiString* b);
SpkiString* Earlier(SpkiString* a, SpkiString* b);

bool IsEmptyWindow(const SpkiString* notBefore, const SpkiString* notAfter);

// Applies a credential's own "not-before", "not-after" or "valid" field to
// the tuple: 0, SPKI_ERR_NOT_BEFORE_TWICE or SPKI_ERR_NOT_AFTER_TWICE for a
// second date of one kind, SPKI_ERR_NULL_PARAM for a null argument.
std::int32_t ReadValidityField(SpkiContext* context, SpkiTuple* tuple, const SpkiNode* field);

// Narrows the tuple's window by the caller's validity expression: 0,
// SPKI_ERR_DATE_INTERSECTION when the window ends empty, SPKI_ERR_NULL_PARAM
// for a null argument.
std::int32_t NarrowValidity(SpkiContext* context, SpkiTuple* tuple, const SpkiNode* validity);

}  // namespace vesk2::engine
