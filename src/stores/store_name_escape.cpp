// SPDX-License-Identifier: Apache-2.0
#include "stores/store_name_escape.h"

#include <string>

#include "platform/file_name_chars.h"
#include "platform/memory.h"

namespace vesk2::stores {
namespace {

// Rewrites a name in two passes over the original text, both ruled by NeedsEscape: the first
// counts the escapes so that the buffer can be sized exactly, the second fills it. The passes must
// agree on each unit, or the second would overrun the buffer.
bool IsHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// Whether the unit at `text[i]` is written as "%XX".
bool NeedsEscape(const char16_t* text, std::size_t i) {
    if (platform::ForbiddenInFileName(text[i])) return true;
    // At the end of the text the first look-ahead meets the terminator, which is no hex digit, so
    // && stops before the second would read past it.
    return text[i] == u'%' && IsHexDigit(text[i + 1]) && IsHexDigit(text[i + 2]);
}

}  // namespace

base::WideText EscapedStoreName(base::WideText name) {
    if (!name || !platform::kFileNamesForbidCharacters) return name;
    const char16_t* text = name.get();
    std::size_t length = 0, escapes = 0;
    for (; text[length]; ++length) {
        if (NeedsEscape(text, length)) ++escapes;
    }
    if (escapes == 0) return name;
    // Each escape adds two units: "a:b" takes 3 + 2 + 1 = 6, the last for the terminator.
    const std::size_t size = length + 2 * escapes + 1;
    base::WideText out(static_cast<char16_t*>(platform::MemAlloc(size * sizeof(char16_t))));
    if (!out) return out;
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    char16_t* to = out.get();
    for (std::size_t i = 0; i < length; ++i) {
        // Escaped units are below 0x80.
        if (NeedsEscape(text, i)) {
            *to++ = u'%';
            *to++ = kHex[(text[i] >> 4) & 0xF];
            *to++ = kHex[text[i] & 0xF];
        } else {
            *to++ = text[i];
        }
    }
    *to = u'\0';
    return out;
}

}  // namespace vesk2::stores
