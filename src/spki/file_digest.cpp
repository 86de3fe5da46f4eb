// SPDX-License-Identifier: Apache-2.0
#include "spki/file_digest.h"

#include "crypto/tessl.h"
#include "platform/file.h"
#include "sexp/expression.h"
#include "spki/hash.h"

namespace vesk2::spki {
using sexp::kHashSha256;

namespace {

// SHA-256 of what `feed` puts into the open hash (it returns a result).
template <class Feed>
platform::Result Sha256(std::uint8_t* output, std::uint64_t ctx, Feed feed) {
    void* hash = nullptr;
    platform::Result result =
        platform::Result::FromCrypto(tessl_HashAlloc(&hash, kHashSha256, ctx));
    if (!result.ok()) return result;
    result = feed(hash);
    if (result.ok()) result = platform::Result::FromCrypto(tessl_HashFinal(hash, output, ctx));
    tessl_HashFree(hash, ctx);
    return result;
}

// Hashes the file to its end, or with a declared `size` exactly that many
// bytes; *sizeDiffers is set when the file turns out longer or shorter.
platform::Result HashFile(vesk2::platform::File& file, std::uint64_t size, std::uint8_t* output,
                          std::uint64_t ctx, bool* sizeDiffers) {
    return Sha256(output, ctx, [&](void* hash) -> platform::Result {
        // The piece lives on the stack: a heap block of this size per file
        // made the allocator merge its small free blocks every time.
        std::uint8_t piece[kFileDigestChunk];
        std::uint64_t left = size;
        const bool declared = size != kUndeclaredSize;
        for (;;) {
            // With a declared size, the read that takes the last declared
            // bytes asks for one more: what it gets also tells whether the
            // file ends there, without a read of its own.
            const std::size_t asked = declared && left < kFileDigestChunk
                                          ? static_cast<std::size_t>(left) + 1
                                          : kFileDigestChunk;
            const std::int64_t got = file.Read(piece, asked);
            if (got < 0) return VESK2_ERR_READ_FILE;
            if (declared) {
                if (static_cast<std::uint64_t>(got) > left) {
                    *sizeDiffers = true;  // longer than declared
                    return platform::kOk;
                }
                left -= static_cast<std::uint64_t>(got);
            }
            if (got > 0) {
                platform::Result r = platform::Result::FromCrypto(
                    tessl_HashUpdate(hash, piece, static_cast<std::uint32_t>(got), ctx));
                if (!r.ok()) return r;
            }
            // Read retries short reads until the end of the file, so a short
            // piece is the last one: asking again would only read 0 bytes.
            if (got < static_cast<std::int64_t>(asked)) {
                if (declared && left != 0) *sizeDiffers = true;  // shorter
                return platform::kOk;
            }
        }
    });
}

}  // namespace

platform::Result FileDigest(const char16_t* path, std::uint8_t* output, std::uint32_t* length,
                            const std::uint64_t* crypto) {
    return SizedFileDigest(path, kUndeclaredSize, output, length, crypto);
}

platform::Result SizedFileDigest(const char16_t* path, std::uint64_t size, std::uint8_t* output,
                                 std::uint32_t* length, const std::uint64_t* crypto) {
    if (!path || !output || !length) return VESK2_ERR_INVALID_PARAM;
    std::uint32_t digestLength = 0;
    platform::Result result = HashDigestLength(kHashSha256, &digestLength);
    if (!result.ok()) return result;
    if (*length != 0 && *length < digestLength) return VESK2_ERR_BUFFER_OVERFLOW;
    *length = digestLength;

    vesk2::platform::File file;
    if (!file.OpenRead(path)) return VESK2_ERR_FILE_OPEN;
    // A file of another size than declared cannot hold the signed bytes:
    // it is not read at all (a sparse file may claim terabytes).
    if (size != kUndeclaredSize &&
        (file.OpenedSize() < 0 || static_cast<std::uint64_t>(file.OpenedSize()) != size)) {
        *length = 0;
        return VESK2_ERR_HASH_MISMATCH;
    }
    bool sizeDiffers = false;
    result = HashFile(file, size, output, crypto ? *crypto : 0, &sizeDiffers);
    if (result.ok() && sizeDiffers) result = VESK2_ERR_HASH_MISMATCH;
    if (!result.ok()) *length = 0;
    return result;
}

platform::Result LoadedFileDigest(const std::uint8_t* bytes, std::size_t size, std::uint8_t* output,
                                  const std::uint64_t* crypto) {
    if ((!bytes && size) || !output) return VESK2_ERR_INVALID_PARAM;
    const std::uint64_t ctx = crypto ? *crypto : 0;
    return Sha256(output, ctx, [&](void* hash) -> platform::Result {
        platform::Result r;
        for (std::size_t at = 0; at < size && r.ok(); at += kFileDigestChunk) {
            const std::size_t piece = size - at < kFileDigestChunk ? size - at : kFileDigestChunk;
            r = platform::Result::FromCrypto(
                tessl_HashUpdate(hash, bytes + at, static_cast<std::uint32_t>(piece), ctx));
        }
        return r;
    });
}

}  // namespace vesk2::spki
