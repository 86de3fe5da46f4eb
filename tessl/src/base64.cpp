// SPDX-License-Identifier: Apache-2.0
// Base64 of RFC 4648 (standard alphabet, '=' padding, no line breaks).
#include "internal.h"

namespace {

// Encodes bytes as padded Base64 into a buffer the caller provides. The text length is worked out
// first, and a missing or short buffer gets that length back instead of text. No terminating zero
// is written or counted.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The text length of n bytes, or false when it exceeds 32 bits.
bool TextLength(uint32_t n, uint32_t* out) {
    // Rounds up to whole groups of three: 4 bytes give 6 / 3 * 4 = 8 characters, and 0 bytes give
    // 0. The 64-bit sum cannot wrap for a large n.
    uint64_t length = (static_cast<uint64_t>(n) + 2) / 3 * 4;
    if (length > UINT32_MAX) return false;
    *out = static_cast<uint32_t>(length);
    return true;
}

}  // namespace

TESSL_EXPORT uint32_t tessl_GetBase64Length(uint32_t input_length, uint32_t* output_length,
                                            uint32_t, const void*) {
    if (!output_length) return TESSL_ERR_NULL_ARG;
    return TextLength(input_length, output_length) ? TESSL_OK : TESSL_ERR_BAD_LENGTH;
}

TESSL_EXPORT uint32_t tessl_EncodeBase64(const void* input, uint32_t input_length, char* output,
                                         uint32_t* output_length, uint32_t, const void*) {
    if (!output_length || (!input && input_length > 0)) return TESSL_ERR_NULL_ARG;
    uint32_t needed;
    if (!TextLength(input_length, &needed)) return TESSL_ERR_BAD_LENGTH;
    // Empty input needs no room, so it succeeds even with a null output.
    if (needed > 0 && (!output || *output_length < needed)) {
        *output_length = needed;
        return TESSL_ERR_BUFFER_TOO_SMALL;
    }
    const auto* in = static_cast<const uint8_t*>(input);
    char* out = output;
    uint32_t i = 0;
    // The length check limits input_length to 3221225469, so i + 3 cannot wrap.
    for (; i + 3 <= input_length; i += 3) {
        // Packs three bytes into 24 bits and cuts them into four 6-bit indexes: "Man" is 0x4D616E,
        // which gives 19, 22, 5, 46 and so "TWFu".
        uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
        *out++ = kAlphabet[v >> 18];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = kAlphabet[(v >> 6) & 63];
        *out++ = kAlphabet[v & 63];
    }
    uint32_t rest = input_length - i;
    if (rest > 0) {
        // The missing bytes count as zero bits: "M" becomes "TQ==" and "Ma" becomes "TWE=".
        uint32_t v = uint32_t{in[i]} << 16;
        if (rest == 2) v |= uint32_t{in[i + 1]} << 8;
        *out++ = kAlphabet[v >> 18];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        *out++ = '=';
    }
    *output_length = needed;
    return TESSL_OK;
}
