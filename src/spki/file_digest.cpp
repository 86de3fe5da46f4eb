#include "spki/file_digest.h"

#include "crypto/tessl.h"
#include "platform/file.h"
#include "sexp/expression.h"
#include "spki/hash.h"

namespace KvVesk2 {
namespace {

std::uint32_t HashFile(vesk2::File& file, std::uint8_t* output, std::uint64_t ctx) {
    // The piece lives on the stack: a heap block of this size per file made
    // the allocator merge its small free blocks every time.
    std::uint8_t piece[kFileDigestChunk];
    void* hash = nullptr;
    std::uint32_t result = tessl_HashAlloc(&hash, kHashSha256, ctx);
    if (result != 0) return result;
    for (;;) {
        std::int64_t got = file.Read(piece, kFileDigestChunk);
        if (got < 0) {
            result = VESK2_ERR_READ_FILE;
            break;
        }
        if (got == 0) break;
        result = tessl_HashUpdate(hash, piece, static_cast<std::uint32_t>(got), ctx);
        if (result != 0) break;
        // Read retries short reads until the end of the file, so a short
        // piece is the last one: asking again would only read 0 bytes.
        if (got < static_cast<std::int64_t>(kFileDigestChunk)) break;
    }
    if (result == 0) result = tessl_HashFinal(hash, output, ctx);
    tessl_HashFree(hash, ctx);
    return result;
}

}  // namespace

std::uint32_t FileDigest(const char16_t* path, std::uint8_t* output, std::uint32_t* length,
                         const std::uint64_t* crypto) {
    if (!path || !output || !length) return VESK2_ERR_INVALID_PARAM;
    std::uint32_t digestLength = 0;
    std::uint32_t result = HashDigestLength(kHashSha256, &digestLength);
    if (result != 0) return result;
    if (*length != 0 && *length < digestLength) return VESK2_ERR_BUFFER_OVERFLOW;
    *length = digestLength;

    vesk2::File file;
    if (!file.OpenRead(path)) return VESK2_ERR_FILE_OPEN;
    result = HashFile(file, output, crypto ? *crypto : 0);
    if (result != 0) *length = 0;
    return result;
}

std::uint32_t LoadedFileDigest(const std::uint8_t* bytes, std::size_t size, std::uint8_t* output,
                               const std::uint64_t* crypto) {
    if ((!bytes && size) || !output) return VESK2_ERR_INVALID_PARAM;
    const std::uint64_t ctx = crypto ? *crypto : 0;
    void* hash = nullptr;
    std::uint32_t result = tessl_HashAlloc(&hash, kHashSha256, ctx);
    if (result != 0) return result;
    for (std::size_t at = 0; at < size && result == 0; at += kFileDigestChunk) {
        const std::size_t piece = size - at < kFileDigestChunk ? size - at : kFileDigestChunk;
        result = tessl_HashUpdate(hash, bytes + at, static_cast<std::uint32_t>(piece), ctx);
    }
    if (result == 0) result = tessl_HashFinal(hash, output, ctx);
    tessl_HashFree(hash, ctx);
    return result;
}

}  // namespace KvVesk2
