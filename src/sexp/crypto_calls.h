// SPDX-License-Identifier: Apache-2.0
// The crypto-module calls of the S-expression layer, in one place.
#pragma once

#include <cstdint>

#include "platform/result.h"
#include "sexp/expression.h"

namespace vesk2::sexp::crypto {

vesk2::platform::Result HashOpen(HashHandle* hash, std::uint32_t algorithm, std::uint64_t ctx);
vesk2::platform::Result HashUpdate(HashHandle hash, const void* bytes, std::uint32_t length,
                                   std::uint64_t ctx);
vesk2::platform::Result HashFinish(HashHandle hash, std::uint8_t* digest, std::uint64_t ctx);
void HashClose(HashHandle hash, std::uint64_t ctx);
// The digest length of an algorithm, from the module's information block.
vesk2::platform::Result HashLength(std::uint32_t algorithm, std::uint32_t* length);
// Base64 of `length` bytes into a new MemAlloc text (*text, *textLength
// without terminator); the caller frees it.
vesk2::platform::Result Base64(const std::uint8_t* bytes, std::uint32_t length, char** text,
                               std::uint32_t* textLength);

}  // namespace vesk2::sexp::crypto
