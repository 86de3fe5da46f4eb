// SPDX-License-Identifier: Apache-2.0
// Random bytes on libcrypto.
#include <openssl/rand.h>

#include <climits>

#include "producer/error.h"
#include "producer/random.h"

namespace vesk2::producer {

// Fills the buffer from libcrypto's generator, refusing lengths beyond INT_MAX because RAND_bytes
// takes an int count.
void RandomBytes(unsigned char* out, std::size_t length) {
    if (length > INT_MAX || RAND_bytes(out, static_cast<int>(length)) != 1) {
        throw Error("no random bytes");
    }
}

}  // namespace vesk2::producer
