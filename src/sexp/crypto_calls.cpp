#include "sexp/crypto_calls.h"

#include <cstring>

#include "crypto/tessl.h"
#include "platform/memory.h"
#include "vesk2.h"

namespace vesk2::sexp::crypto {

std::uint32_t HashOpen(HashHandle* hash, std::uint32_t algorithm, std::uint64_t ctx) {
    if (!hash) return VESK2_ERR_INVALID_PARAM;
    *hash = nullptr;
    return tessl_HashAlloc(hash, algorithm, ctx);
}

std::uint32_t HashUpdate(HashHandle hash, const void* bytes, std::uint32_t length,
                         std::uint64_t ctx) {
    return tessl_HashUpdate(hash, bytes, length, ctx);
}

std::uint32_t HashFinish(HashHandle hash, std::uint8_t* digest, std::uint64_t ctx) {
    return tessl_HashFinal(hash, digest, ctx);
}

void HashClose(HashHandle hash, std::uint64_t ctx) {
    if (hash) tessl_HashFree(hash, ctx);
}

std::uint32_t HashLength(std::uint32_t algorithm, std::uint32_t* length) {
    if (!length) return VESK2_ERR_INVALID_PARAM;
    *length = 0;
    // The information block: its size in the first field, the digest length
    // in the field at byte 24.
    alignas(8) unsigned char info[32] = {};
    const std::uint32_t size = sizeof info;
    std::memcpy(info, &size, sizeof size);
    std::uint32_t code = tessl_HashInfo(algorithm, info);
    if (code == 0) std::memcpy(length, info + 24, sizeof *length);
    return code;
}

std::uint32_t Base64(const std::uint8_t* bytes, std::uint32_t length, char** text,
                     std::uint32_t* textLength) {
    if (!text || !textLength) return VESK2_ERR_INVALID_PARAM;
    *text = nullptr;
    *textLength = 0;
    std::uint32_t room = 0;
    std::uint32_t code = tessl_GetBase64Length(length, &room, 0, nullptr);
    if (code != 0) return code;
    auto* out = static_cast<char*>(vesk2::platform::MemAlloc(std::size_t{room} + 1));
    if (!out) return VESK2_ERR_MEM_ALLOC;
    std::uint32_t written = room;
    static const std::uint8_t kNothing = 0;
    code = tessl_EncodeBase64(length ? bytes : &kNothing, length, out, &written, 0, nullptr);
    if (code != 0) {
        vesk2::platform::MemFree(out);
        return code;
    }
    out[written] = '\0';
    *text = out;
    *textLength = written;
    return 0;
}

}  // namespace vesk2::sexp::crypto
