// SPDX-License-Identifier: Apache-2.0
// Random bytes on libgcrypt.
#include "producer/random.h"

#include "gcrypt/support.h"

namespace vesk2::producer {

void RandomBytes(unsigned char* out, std::size_t length) {
    gc::Ready();
    gcry_randomize(out, length, GCRY_STRONG_RANDOM);
}

}  // namespace vesk2::producer
