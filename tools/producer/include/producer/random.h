// SPDX-License-Identifier: Apache-2.0
// Random bytes from the crypto library's strong generator; throws Error
// when it has none.
#pragma once

#include <cstddef>

namespace vesk2::producer {

void RandomBytes(unsigned char* out, std::size_t length);

}  // namespace vesk2::producer
