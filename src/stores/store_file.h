// A list's store file: the path made for it at its location, and saving the
// list there. A list keeps its location and path (sexp/s_expression.h); the
// path rule and the folders are the store's.
#pragma once

#include <cstdint>

#include "platform/result.h"

namespace vesk2::sexp {
class SExpression;
}

namespace vesk2::stores {

// Makes the path of the store file for `name` at the list's location
// (CalcPath with the list's store folder and extension) and gives it to the
// list. 2 for null, 3 when the path cannot be made, 30 when it is too long.
vesk2::platform::Result SetStoreFile(sexp::SExpression& list, const char16_t* name);

// Writes the list's store file (file encoding), replacing it atomically.
// With a name, SetStoreFile(name) first; without, the path set earlier.
// 2 for an empty name, 26 for a bad location, 7 when the folder or file
// cannot be made, 76 when a write fails.
vesk2::platform::Result SaveToStore(sexp::SExpression& list, const char16_t* name);

}  // namespace vesk2::stores
