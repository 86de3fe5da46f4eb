// SPDX-License-Identifier: Apache-2.0
#include "sexp/crypto_calls.h"

#include <cstring>

#include "crypto/tessl.h"
#include "platform/memory.h"
#include "vesk2.h"

namespace vesk2::sexp::crypto {

// Wraps the tessl hash and Base64 calls and turns their numeric codes into platform::Result, with
// 0 taken as success. A hash runs through HashOpen, HashUpdate for each piece, HashFinish and
// HashClose on one handle; HashClose accepts the null that HashOpen stores before its call.
// HashLength looks up a digest size, and Base64 returns a new text that the caller frees with
// MemFree.
platform::Result HashOpen(HashHandle* hash, std::uint32_t algorithm, std::uint64_t ctx) {
    if (!hash) return VESK2_ERR_INVALID_PARAM;
    *hash = nullptr;
    return platform::Result::FromCrypto(tessl_HashAlloc(hash, algorithm, ctx));
}

platform::Result HashUpdate(HashHandle hash, const void* bytes, std::uint32_t length,
                            std::uint64_t ctx) {
    return platform::Result::FromCrypto(tessl_HashUpdate(hash, bytes, length, ctx));
}

platform::Result HashFinish(HashHandle hash, std::uint8_t* digest, std::uint64_t ctx) {
    return platform::Result::FromCrypto(tessl_HashFinal(hash, digest, ctx));
}

void HashClose(HashHandle hash, std::uint64_t ctx) {
    if (hash) tessl_HashFree(hash, ctx);
}

platform::Result HashLength(std::uint32_t algorithm, std::uint32_t* length) {
    if (!length) return VESK2_ERR_INVALID_PARAM;
    *length = 0;
    // The information block: its size in the first field, the digest length
    // in the field at byte 24.
    alignas(8) unsigned char info[32] = {};
    const std::uint32_t size = sizeof info;
    std::memcpy(info, &size, sizeof size);
    const std::uint32_t code = tessl_HashInfo(algorithm, info);
    // On a failure *length keeps the 0 set above.
    if (code == 0) std::memcpy(length, info + 24, sizeof *length);
    return platform::Result::FromCrypto(code);
}

platform::Result Base64(const std::uint8_t* bytes, std::uint32_t length, char** text,
                        std::uint32_t* textLength) {
    if (!text || !textLength) return VESK2_ERR_INVALID_PARAM;
    *text = nullptr;
    *textLength = 0;
    std::uint32_t room = 0;
    std::uint32_t code = tessl_GetBase64Length(length, &room, 0, nullptr);
    if (code != 0) return platform::Result::FromCrypto(code);
    // One byte beyond `room`, which is the limit given to the encoder, because the NUL goes at
    // `written` and that may equal `room`. Widening first keeps the sum from wrapping.
    auto* out = static_cast<char*>(vesk2::platform::MemAlloc(std::size_t{room} + 1));
    if (!out) return VESK2_ERR_MEM_ALLOC;
    std::uint32_t written = room;
    static const std::uint8_t kNothing = 0;
    // An empty atom may have null bytes, so for length 0 the encoder gets the address of a static
    // byte.
    code = tessl_EncodeBase64(length ? bytes : &kNothing, length, out, &written, 0, nullptr);
    if (code != 0) {
        vesk2::platform::MemFree(out);
        return platform::Result::FromCrypto(code);
    }
    out[written] = '\0';
    *text = out;
    *textLength = written;
    return vesk2::platform::kOk;
}

}  // namespace vesk2::sexp::crypto
