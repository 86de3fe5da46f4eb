// SPDX-License-Identifier: Apache-2.0
#include "stores/file_digest_text.h"

#include <cstdint>

#include "base/text_routines.h"
#include "spki/file_digest.h"

namespace vesk2::stores {
using base::HexText;
using base::NarrowText;
using spki::FileDigest;

std::string FileDigestHex(const char16_t* path, Vesk2Context* context) {
    std::uint8_t digest[32];
    std::uint32_t length = sizeof digest;
    std::uint64_t crypto = context ? context->cryptoHandle : 0;
    if (!FileDigest(path, digest, &length, &crypto).ok() || length == 0) return std::string();
    NarrowText hex(HexText(digest, length));
    return hex ? std::string(hex.get()) : std::string();
}

void AppendNamedDigest(std::string& items, const char* name, const std::string& digest) {
    items.append("\"").append(name).append("\": \"").append(digest).append("\"");
}

}  // namespace vesk2::stores
