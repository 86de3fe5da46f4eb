// The crypto-module calls of the S-expression layer, in one place.
#pragma once

#include <cstdint>

#include "sexp/expression.h"

namespace vesk2::sexp::crypto {

std::uint32_t HashOpen(HashHandle* hash, std::uint32_t algorithm, std::uint64_t ctx);
std::uint32_t HashUpdate(HashHandle hash, const void* bytes, std::uint32_t length,
                         std::uint64_t ctx);
std::uint32_t HashFinish(HashHandle hash, std::uint8_t* digest, std::uint64_t ctx);
void HashClose(HashHandle hash, std::uint64_t ctx);
// The digest length of an algorithm, from the module's information block.
std::uint32_t HashLength(std::uint32_t algorithm, std::uint32_t* length);
// Base64 of `length` bytes into a new MemAlloc text (*text, *textLength
// without terminator); the caller frees it.
std::uint32_t Base64(const std::uint8_t* bytes, std::uint32_t length, char** text,
                     std::uint32_t* textLength);

}  // namespace vesk2::sexp::crypto
