// SPDX-License-Identifier: Apache-2.0
// The SHA-256 digest of a whole file, read in pieces.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/result.h"

namespace vesk2::spki {

// Size of the pieces in which a file is read and hashed.
constexpr std::uint32_t kFileDigestChunk = 32768;

// Writes the SHA-256 of the file at `path` to `output`. *length is the
// room at `output` on entry (0: enough) and the digest length on return.
// VESK2_ERR_INVALID_PARAM for a null argument; VESK2_ERR_BUFFER_OVERFLOW
// when the room is too small (nothing changes); VESK2_ERR_FILE_OPEN when the
// file cannot be opened; a read or crypto failure after opening
// returns its code with *length 0. `crypto` points to the crypto handle or
// is null.
vesk2::platform::Result FileDigest(const char16_t* path, std::uint8_t* output,
                                   std::uint32_t* length, const std::uint64_t* crypto);

// A file size that no declaration gives: the file is read to its end.
constexpr std::uint64_t kUndeclaredSize = UINT64_MAX;

// FileDigest of a file declared to hold exactly `size` bytes (or
// kUndeclaredSize: FileDigest itself). A file whose size at opening differs
// is not read, and no more than `size` bytes are hashed; one more is asked
// for only to confirm the end, since some system files report a size that
// is not their length. A file of another size (at opening, or found while
// it is read) gives VESK2_ERR_HASH_MISMATCH with *length 0.
vesk2::platform::Result SizedFileDigest(const char16_t* path, std::uint64_t size,
                                        std::uint8_t* output, std::uint32_t* length,
                                        const std::uint64_t* crypto);

// The same digest of a file already in memory (its `size` bytes), fed in
// the same pieces: writes 32 bytes to `output`; 0 or the crypto code.
vesk2::platform::Result LoadedFileDigest(const std::uint8_t* bytes, std::size_t size,
                                         std::uint8_t* output, const std::uint64_t* crypto);

}  // namespace vesk2::spki
