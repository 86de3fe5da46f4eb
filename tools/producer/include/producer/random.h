// Random bytes from the crypto library's strong generator; throws Error
// when it has none.
#pragma once

#include <cstddef>

namespace producer {

void RandomBytes(unsigned char* out, std::size_t length);

}  // namespace producer
