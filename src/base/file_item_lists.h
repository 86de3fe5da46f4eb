// SPDX-License-Identifier: Apache-2.0
// Releasing FileItem lists, the form in which names cross the interface.
// Every item and text of such a list comes from the library's allocator.
// This sits below every layer that holds these lists: the manifest context
// frees the lists it owns with it, and the export FreeFileItemList is this.
#pragma once

#include <cstdint>

#include "vesk2.h"

namespace vesk2::base {

// Frees every item of the list from `first` on with its texts (the reserved
// ones too); null is an empty list. Returns the number of items freed.
std::uint32_t FreeFileItems(FileItem* first);

}  // namespace vesk2::base
