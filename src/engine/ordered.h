// SPDX-License-Identifier: Apache-2.0
// Ordered atom values of ranges: validation and comparison per ordering type
// (alpha, binary, date, numeric, time).
#pragma once

#include "engine/records.h"

namespace vesk2::engine {

// An optional sign, then digits without a leading zero (a lone "0" is fine);
// no display hint.
bool IsNumeric(const SpkiString* value);
// "####-##-##_##:##:##" cut after the 4th, 7th, 10th, 13th, 16th or 19th
// byte, with a real calendar date and clock time; no display hint.
bool IsDate(const SpkiString* value);
// "##:##:##" cut after the 2nd, 5th or 8th byte; no display hint.
bool IsTime(const SpkiString* value);

// True for the keyword ids of the five ordering types.
bool IsOrderingType(std::int32_t type);
// True when the value may stand in a range of that type.
bool IsValidFor(const SpkiString* value, std::int32_t type);

// A BytesOrder (engine/bytes.h): kBytesEqual, kBytesLess, kBytesGreater,
// or kBytesUnknown when the values are not comparable.
int CompareOrdered(const SpkiString* a, const SpkiString* b, std::int32_t type);

}  // namespace vesk2::engine
