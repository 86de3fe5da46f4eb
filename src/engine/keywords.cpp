// SPDX-License-Identifier: Apache-2.0
#include "engine/keywords.h"

#include <cstring>

#include "engine/bytes.h"

namespace vesk2::engine {
namespace {

// Turns keyword spellings into fixed numeric ids and back. LookupKeyword searches a sorted
// constant table by halving, while KeywordName goes the other way through an array indexed by id,
// filled from the same table on first use. The two ids above 0xffff have no slot in that array and
// are answered by separate tests.
struct Keyword {
    const char* text;
    std::int32_t length;
    std::int32_t id;
};

// In ascending byte order, for the binary search.
constexpr Keyword kKeywords[] = {
    {"*", 1, 1},
    {"a", 1, 2},
    {"acl", 3, 3},
    {"alpha", 5, 4},
    {"and", 3, 65536},
    {"b", 1, 5},
    {"binary", 6, 7},
    {"c", 1, 9},
    {"canceled", 8, 10},
    {"cert", 4, 11},
    {"comment", 7, 12},
    {"crl", 3, 13},
    {"d", 1, 15},
    {"date", 4, 16},
    {"delta-crl", 9, 26},
    {"display", 7, 29},
    {"do", 2, 30},
    {"dsa-sha1", 8, 32},
    {"e", 1, 33},
    {"entry", 5, 36},
    {"g", 1, 39},
    {"ge", 2, 40},
    {"hash", 4, 42},
    {"issuer", 6, 48},
    {"issuer-info", 11, 49},
    {"k-of-n", 6, 50},
    {"keyholder", 9, 52},
    {"l", 1, 53},
    {"le", 2, 54},
    {"md5", 3, 61},
    {"n", 1, 63},
    {"name", 4, 64},
    {"not-after", 9, 67},
    {"not-before", 10, 68},
    {"null", 4, 69},
    {"numeric", 7, 70},
    {"object-hash", 11, 71},
    {"one-time", 8, 72},
    {"online", 6, 73},
    {"p", 1, 75},
    {"prefix", 6, 79},
    {"private-key", 11, 80},
    {"propagate", 9, 82},
    {"public-key", 10, 86},
    {"q", 1, 88},
    {"range", 5, 89},
    {"reval", 5, 90},
    {"rsa-pkcs1", 9, 99},
    {"rsa-pkcs1-md5", 13, 100},
    {"rsa-pkcs1-sha1", 14, 101},
    {"rsa-pkcs1-sig", 13, 102},
    {"sequence", 8, 105},
    {"set", 3, 106},
    {"sha1", 4, 108},
    {"sha256", 6, 129},
    {"signature", 9, 113},
    {"subject", 7, 117},
    {"subject-info", 12, 118},
    {"tag", 3, 119},
    {"time", 4, 121},
    {"uri", 3, 122},
    {"valid", 5, 65539},
    {"version", 7, 123},
};

// A new row must raise this count too. The assertion checks neither the sort order nor the stored
// lengths, and the search depends on both.
static_assert(sizeof(kKeywords) / sizeof(kKeywords[0]) == 63);

// The id-to-name table: ids below 128 by index, and the two high ids.
struct NameTable {
    const char* low[128] = {};
    NameTable() {
        for (const Keyword& k : kKeywords) {
            if (k.id >= 0 && k.id < 128) low[k.id] = k.text;
        }
    }
};

// The table is built on the first call, once even when several threads arrive together.
const NameTable& Names() {
    static const NameTable table;
    return table;
}

}  // namespace

std::int32_t LookupKeyword(const std::uint8_t* bytes, std::int32_t length) {
    if (!bytes || length < 0) return kKwNone;
    int low = 0;
    int high = static_cast<int>(sizeof(kKeywords) / sizeof(kKeywords[0])) - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        const Keyword& k = kKeywords[middle];
        // The input is the left operand, so kBytesLess sends the search to the lower half. For
        // "rsa-pkcs1", index 31 holds "name", which sorts before it, so low becomes 32; the next
        // middle, (32 + 62) / 2 = 47, holds the match and gives id 99.
        int order =
            CompareBytes(bytes, length, reinterpret_cast<const std::uint8_t*>(k.text), k.length);
        if (order == kBytesEqual) return k.id;
        if (order == kBytesLess) {
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    return kKwNone;
}

const char* KeywordName(std::int32_t id) {
    // An id that no row uses, such as 6, has a null slot and falls through to the question marks.
    if (id >= 0 && id < 128 && Names().low[id]) return Names().low[id];
    if (id == kKwAnd) return "and";
    if (id == kKwValid) return "valid";
    return "???";
}

}  // namespace vesk2::engine
