// SPDX-License-Identifier: Apache-2.0
#include "engine/printer.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "engine/errors.h"
#include "engine/keywords.h"

namespace vesk2::engine {
namespace {

// Writes lists as canonical text into a buffer, or feeds that text to one or two hashes. Printing
// takes two passes: PrintedLength measures the list, then PrintExpression fills a buffer that the
// caller has made at least that big, as no end is checked while writing. ElementLength and
// PrintElement treat the node kinds alike, so a change to one needs the same change in the other.
// HashList needs no buffer: Feeder passes on source text where a list has it and walks the nodes
// otherwise.
std::uint64_t DecimalDigits(std::uint64_t value) {
    // Starting at 1 counts zero as the single digit "0"; 120 goes to 12 and then to 1, which makes
    // 3.
    std::uint64_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// A length prefix: decimal digits and ":".
std::uint64_t PrefixLength(std::uint64_t length) {
    return DecimalDigits(length) + 1;
}

void Put(std::uint8_t** position, const void* bytes, std::size_t length) {
    if (length == 0) return;
    std::memcpy(*position, bytes, length);
    *position += length;
}

void PutPrefix(std::uint8_t** position, std::int32_t length) {
    // The longest case, "-2147483648:", takes 12 characters and a NUL, so the text is not cut and
    // the returned count is what was written.
    char text[16];
    int written = std::snprintf(text, sizeof(text), "%d:", length);
    Put(position, text, static_cast<std::size_t>(written));
}

std::uint64_t ElementLength(const SpkiNode* node) {
    switch (node->kind) {
        case kKeywordHead: {
            std::uint64_t length = std::strlen(KeywordName(node->keyword));
            return PrefixLength(length) + length;
        }
        case kNameHead:
        case kAtom:
            return node->string ? PrintedAtomLength(node->string) : 0;
        default:
            return node->list ? PrintedLength(node->list) : 2;
    }
}

void PrintElement(const SpkiNode* node, std::uint8_t** position) {
    switch (node->kind) {
        case kKeywordHead: {
            const char* name = KeywordName(node->keyword);
            std::int32_t length = static_cast<std::int32_t>(std::strlen(name));
            PutPrefix(position, length);
            Put(position, name, static_cast<std::size_t>(length));
            break;
        }
        case kNameHead:
        case kAtom:
            if (node->string) PrintAtom(node->string, position);
            break;
        default:
            if (node->list) {
                // Source text is not used here: the list is printed as its nodes now stand, with
                // one level of recursion for each level of nesting.
                PrintExpression(node->list, position);
            } else {
                Put(position, "()", 2);
            }
    }
}

class Feeder {
  public:
    Feeder(SpkiHash* first, SpkiHash* second, std::uint64_t crypto)
        : first_(first), second_(second), crypto_(crypto) {}

    std::int32_t Feed(const void* bytes, std::size_t length) {
        if (length == 0 || !bytes) return SPKI_OK;
        auto* data = static_cast<const std::uint8_t*>(bytes);
        for (SpkiHash* hash : {first_, second_}) {
            if (!hash) continue;
            // The hashes are fed in turn, so when the second fails the first has already taken
            // these bytes and the two no longer stand for the same text.
            std::int32_t rc = MapCryptoResult(HashFeed(hash, data, length, crypto_));
            if (rc) return rc;
        }
        return SPKI_OK;
    }

    std::int32_t FeedPrefix(std::int32_t length) {
        char text[16];
        int written = std::snprintf(text, sizeof(text), "%d:", length);
        return Feed(text, static_cast<std::size_t>(written));
    }

    std::int32_t FeedAtom(const SpkiString* string) {
        if (!string || !string->bytes) return SPKI_OK;
        std::int32_t rc = SPKI_OK;
        if (string->hintLength > 0) {
            // Each assignment hands its code to the || chain, which stops at the first failure
            // with that code in rc. An atom "bc" with the hint "a" is fed as [1:a]2:bc.
            if ((rc = Feed("[", 1)) || (rc = FeedPrefix(string->hintLength)) ||
                (rc = Feed(string->hint, static_cast<std::size_t>(string->hintLength))) ||
                (rc = Feed("]", 1))) {
                return rc;
            }
        }
        if ((rc = FeedPrefix(string->length))) return rc;
        return Feed(string->bytes, static_cast<std::size_t>(string->length));
    }

    std::int32_t FeedList(const SpkiNode* head) {
        std::int32_t rc = Feed("(", 1);
        // A failed feed ends the walk through the loop condition, and the closing ")" is then left
        // out too.
        for (const SpkiNode* node = head; node && !rc; node = node->next) {
            switch (node->kind) {
                case kKeywordHead: {
                    const char* name = KeywordName(node->keyword);
                    std::int32_t length = static_cast<std::int32_t>(std::strlen(name));
                    if (!(rc = FeedPrefix(length)))
                        rc = Feed(name, static_cast<std::size_t>(length));
                    break;
                }
                case kNameHead:
                case kAtom:
                    rc = FeedAtom(node->string);
                    break;
                default:
                    if (!node->list) {
                        rc = Feed("()", 2);
                    } else if (node->list->source) {
                        // Whoever alters a nested list must clear its source as well, or the hash
                        // would still be that of the text it was read from.
                        rc = Feed(node->list->source,
                                  static_cast<std::size_t>(node->list->sourceLength));
                    } else {
                        rc = FeedList(node->list);
                    }
            }
        }
        return rc ? rc : Feed(")", 1);
    }

  private:
    SpkiHash* first_;
    SpkiHash* second_;
    std::uint64_t crypto_;
};

}  // namespace

std::uint64_t PrintedAtomLength(const SpkiString* string) {
    std::uint64_t length = PrefixLength(static_cast<std::uint64_t>(string->length)) +
                           static_cast<std::uint64_t>(string->length);
    if (string->hintLength > 0) {
        // The 2 stands for the brackets: for [1:a]2:bc the atom gives 2 + 2 and the hint adds 2 +
        // 2 + 1, 9 bytes in all.
        length += 2 + PrefixLength(static_cast<std::uint64_t>(string->hintLength)) +
                  static_cast<std::uint64_t>(string->hintLength);
    }
    return length;
}

void PrintAtom(const SpkiString* string, std::uint8_t** position) {
    if (string->hintLength > 0) {
        Put(position, "[", 1);
        PutPrefix(position, string->hintLength);
        Put(position, string->hint, static_cast<std::size_t>(string->hintLength));
        Put(position, "]", 1);
    }
    PutPrefix(position, string->length);
    Put(position, string->bytes, static_cast<std::size_t>(string->length));
}

std::uint64_t PrintedLength(const SpkiNode* head) {
    std::uint64_t length = 2;
    for (const SpkiNode* node = head; node; node = node->next) length += ElementLength(node);
    return length;
}

void PrintExpression(const SpkiNode* head, std::uint8_t** position) {
    Put(position, "(", 1);
    for (const SpkiNode* node = head; node; node = node->next) PrintElement(node, position);
    Put(position, ")", 1);
}

std::int32_t HashList(const SpkiNode* head, SpkiHash* first, SpkiHash* second,
                      std::uint64_t crypto) {
    // Null is an error here, though PrintedLength and PrintExpression take it as the empty list.
    if (!head) return SPKI_ERR_NULL_PARAM;
    Feeder feeder(first, second, crypto);
    if (head->source)
        return feeder.Feed(head->source, static_cast<std::size_t>(head->sourceLength));
    return feeder.FeedList(head);
}

}  // namespace vesk2::engine
