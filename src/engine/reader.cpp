// SPDX-License-Identifier: Apache-2.0
#include "engine/reader.h"

#include <cstring>

#include "engine/errors.h"
#include "engine/keywords.h"
#include "engine/refcount.h"
#include "platform/memory.h"

namespace vesk2::engine {
namespace {

// Reads canonical text into a tree of nodes by recursive descent, moving one cursor forward
// through the text. ReadList takes the head atom, then elements up to the ")", and calls itself
// for inner lists; ReadAtom and ReadLength supply the atoms and their lengths. Strings and list
// heads keep pointers into the text instead of copies, so the text must outlive the tree. ToEngine
// therefore ties the buffer to the tree until DropEngineCopy, while ParseTemplate counts on text
// that stays in place.
bool IsLeadDigit(std::uint8_t c) {
    return c >= '1' && c <= '9';
}

std::size_t Remaining(const SpkiCursor* cursor) {
    return static_cast<std::size_t>(cursor->end - cursor->position);
}

std::int32_t ReadLength(SpkiCursor* cursor, std::uint32_t* out) {
    if (Remaining(cursor) == 0) return SPKI_ERR_SEXP_NOT_CLOSED;
    // Refusing a leading zero gives each length a single spelling, and it also rules out "0:", the
    // empty atom.
    if (!IsLeadDigit(*cursor->position)) return SPKI_ERR_BAD_LTH_FORMAT;
    std::uint32_t value = static_cast<std::uint32_t>(*cursor->position++ - '0');
    while (Remaining(cursor) > 0 && *cursor->position >= '0' && *cursor->position <= '9') {
        // Tested before the multiplication: the largest value that can come out is 214748364 * 10
        // + 9 = 2147483649, which still fits uint32_t.
        if (value > 214748364u) return SPKI_ERR_LTH_TOO_BIG;
        value = value * 10 + static_cast<std::uint32_t>(*cursor->position++ - '0');
    }
    if (Remaining(cursor) == 0 || *cursor->position != ':') return SPKI_ERR_COLON_EXPECTED;
    ++cursor->position;
    *out = value;
    return SPKI_OK;
}

std::int32_t ReadAtom(SpkiContext* context, SpkiCursor* cursor, SpkiString** out) {
    const std::uint8_t* hint = nullptr;
    std::uint32_t hintLength = 0;
    if (Remaining(cursor) > 0 && *cursor->position == '[') {
        ++cursor->position;
        std::int32_t rc = ReadLength(cursor, &hintLength);
        if (rc) return rc;
        // The hint, its "]" and at least one byte after it must be there.
        if (static_cast<std::uint64_t>(hintLength) + 1 >= Remaining(cursor)) {
            return SPKI_ERR_DISP_HINT_TOO_LONG;
        }
        hint = cursor->position;
        cursor->position += hintLength;
        // The length test above left at least two bytes after the hint, so this read stays inside
        // the text.
        if (*cursor->position++ != ']') return SPKI_ERR_DISP_HINT_NOT_CLOSED;
    }
    std::uint32_t length = 0;
    std::int32_t rc = ReadLength(cursor, &length);
    if (rc) return rc;
    if (length > Remaining(cursor)) return SPKI_ERR_STRING_TOO_LONG;
    SpkiString* string = NewString(context, cursor->position, static_cast<std::int32_t>(length));
    if (!string) return SPKI_ERR_NO_MEM;
    cursor->position += length;
    string->hint = hint;
    string->hintLength = static_cast<std::int32_t>(hintLength);
    // A hinted atom is never taken for a keyword, so as the head of a list it makes a name head.
    string->keyword = hint ? kKwNone : LookupKeyword(string->bytes, string->length);
    *out = string;
    return SPKI_OK;
}

std::int32_t ReadList(SpkiContext* context, SpkiCursor* cursor, int depth, SpkiNode** out) {
    if (Remaining(cursor) == 0 || *cursor->position != '(') {
        if (Remaining(cursor) > 0) ++cursor->position;
        return SPKI_ERR_BAD_SEXP_START;
    }
    // The outermost list has depth 1, so 256 levels are read and the 257th is refused before it
    // recurses.
    if (depth > kMaxEngineNesting) return SPKI_ERR_BAD_SEXP;
    const std::uint8_t* open = cursor->position++;
    SpkiString* headString = nullptr;
    std::int32_t rc = ReadAtom(context, cursor, &headString);
    if (rc) return rc;
    SpkiNode* head = headString->keyword >= 1 ? NewKeywordNode(context, headString->keyword)
                                              : NewNameHead(context, headString);
    // A name head has taken its own reference by now, and a keyword head needs no string.
    // Releasing before the null test covers the failure path too.
    Release(context, headString);
    if (!head) return SPKI_ERR_NO_MEM;
    head->source = open;

    SpkiNode* last = head;
    // Text that runs out leaves the loop with this code; the ")" branch is what turns it into
    // success.
    rc = SPKI_ERR_SEXP_NOT_CLOSED;
    while (Remaining(cursor) > 0) {
        std::uint8_t c = *cursor->position;
        SpkiNode* element = nullptr;
        if (c == ')') {
            ++cursor->position;
            // Both parentheses count: "(3:tag)" gives 7.
            head->sourceLength = static_cast<std::int32_t>(cursor->position - open);
            rc = SPKI_OK;
            break;
        }
        if (c == '(') {
            SpkiNode* inner = nullptr;
            rc = ReadList(context, cursor, depth + 1, &inner);
            if (rc) break;
            element = NewListNode(context, inner);
            Release(context, inner);
        } else if (IsLeadDigit(c) || c == '[') {
            SpkiString* string = nullptr;
            rc = ReadAtom(context, cursor, &string);
            if (rc) break;
            element = NewAtomNode(context, string);
            Release(context, string);
        } else {
            rc = SPKI_ERR_BAD_SEXP_FORMAT;
            break;
        }
        if (!element) {
            rc = SPKI_ERR_NO_MEM;
            break;
        }
        // The node's initial count of 1 passes to the chain, so there is no Retain here.
        last->next = element;
        last = element;
        // Reading the element left rc at 0; without this reset, text ending right after an element
        // would pass for a closed list.
        rc = SPKI_ERR_SEXP_NOT_CLOSED;
    }
    if (rc) {
        Release(context, head);
        return rc;
    }
    *out = head;
    return SPKI_OK;
}

// Clears the source of every node, without recursing per element; nesting
// is bounded by the reader.
void ClearSources(SpkiNode* node) {
    for (; node; node = node->next) {
        node->source = nullptr;
        node->sourceLength = 0;
        if (node->kind == kList) ClearSources(node->list);
    }
}

}  // namespace

std::int32_t ParseExpression(SpkiContext* context, SpkiCursor* cursor, SpkiNode** out) {
    if (!context || !cursor || !out || !cursor->position || !cursor->end) {
        return SPKI_ERR_NULL_PARAM;
    }
    *out = nullptr;
    return ReadList(context, cursor, 1, out);
}

std::int32_t ParseTemplate(SpkiContext* context, const char* text, SpkiNode** out) {
    if (!text) return SPKI_ERR_NULL_PARAM;
    auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
    SpkiCursor cursor{bytes, bytes + std::strlen(text)};
    std::int32_t rc = ParseExpression(context, &cursor, out);
    if (rc) return rc;
    // Without source text HashList prints the nodes themselves, so later edits to the result show
    // in its hash. The atoms still point into the text.
    ClearSources(*out);
    return SPKI_OK;
}

std::int32_t ToEngine(SpkiContext* context, std::uint8_t* canonical, std::uint32_t length,
                      SpkiNode** out) {
    if (!context || !canonical || !out) {
        vesk2::platform::MemFree(canonical);
        return SPKI_ERR_NULL_PARAM;
    }
    SpkiCursor cursor{canonical, canonical + length};
    std::int32_t rc = ParseExpression(context, &cursor, out);
    if (rc) vesk2::platform::MemFree(canonical);
    return rc;
}

void DropEngineCopy(SpkiContext* context, SpkiNode* copy) {
    if (!copy) return;
    // The "(" must be the first byte ToEngine reads, so the head's source is also the start of the
    // allocation. Freeing it before the nodes works because Release does not read the bytes of
    // parsed atoms.
    vesk2::platform::MemFree(const_cast<std::uint8_t*>(copy->source));
    copy->source = nullptr;
    Release(context, copy);
}

}  // namespace vesk2::engine
