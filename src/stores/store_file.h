// SPDX-License-Identifier: Apache-2.0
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
// list. VESK2_ERR_INVALID_PARAM for null or for a Home or Global name
// without a file-name part, VESK2_ERR_MEM_ALLOC when memory runs out,
// VESK2_ERR_BUFFER_OVERFLOW when the path is too long.
vesk2::platform::Result SetStoreFile(sexp::SExpression& list, const char16_t* name);

// Writes the list's store file (file encoding), replacing it atomically.
// With a name, SetStoreFile(name) first; without, the path set earlier.
// VESK2_ERR_INVALID_PARAM for an empty name, VESK2_ERR_FIND_DIR for a bad
// location, VESK2_ERR_FILE_OPEN when the folder or file cannot be made,
// VESK2_ERR_WRITE_FILE when a write fails.
vesk2::platform::Result SaveToStore(sexp::SExpression& list, const char16_t* name);

}  // namespace vesk2::stores
