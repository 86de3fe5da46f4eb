// SPDX-License-Identifier: Apache-2.0
// The SPKI keywords the engine recognizes, at their fixed ids.
#pragma once

#include <cstdint>

namespace vesk2::engine {

enum SpkiKeyword : std::int32_t {
    kKwNone = -1,
    kKwStar = 1,
    kKwAcl = 3,
    kKwAlpha = 4,
    kKwBinary = 7,
    kKwCert = 11,
    kKwDate = 16,
    kKwEntry = 36,
    kKwG = 39,
    kKwGe = 40,
    kKwHash = 42,
    kKwIssuer = 48,
    kKwKOfN = 50,
    kKwL = 53,
    kKwLe = 54,
    kKwName = 64,
    kKwNotAfter = 67,
    kKwNotBefore = 68,
    kKwNumeric = 70,
    kKwPrefix = 79,
    kKwPropagate = 82,
    kKwPublicKey = 86,
    kKwRange = 89,
    kKwSequence = 105,
    kKwSet = 106,
    kKwSha1 = 108,
    kKwSubject = 117,
    kKwTag = 119,
    kKwTime = 121,
    kKwSha256 = 129,
    kKwAnd = 0x10000,
    kKwValid = 0x10003,
};

// The id of the keyword the bytes spell (read up to the length or the first
// zero byte), or -1.
std::int32_t LookupKeyword(const std::uint8_t* bytes, std::int32_t length);

// The name the printer writes for a keyword id: its text for ids below 128
// and for 0x10000 and 0x10003, "???" for every other id.
const char* KeywordName(std::int32_t id);

}  // namespace vesk2::engine
