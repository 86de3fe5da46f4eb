// SPDX-License-Identifier: Apache-2.0
#include "base/path_routines.h"

#include <cstring>

#include "platform/memory.h"
#include "platform/path_separator.h"

namespace vesk2::base {
namespace {

std::size_t Length(const char16_t* text) {
    std::size_t n = 0;
    while (text[n]) ++n;
    return n;
}

}  // namespace

char16_t* PathJoin(char16_t* target, std::size_t capacity, const char16_t* a, const char16_t* b,
                   const char16_t* c, const char16_t* d) {
    const char16_t* parts[] = {a, b, c, d};
    // For "ab" and "c" the lengths add up to 3 and the two parts add 2, so 5 units are needed: a,
    // b, separator, c, terminator. With no parts at all it is 1, for the terminator alone.
    std::size_t needed = 0, count = 0;
    for (const char16_t* part : parts) {
        if (!part) continue;
        needed += Length(part);
        ++count;
    }
    // One unit per part: the separators between them and the terminator.
    needed += count == 0 ? 1 : count;
    if (!target) {
        target = static_cast<char16_t*>(vesk2::platform::MemAlloc(needed * sizeof(char16_t)));
        if (!target) return nullptr;
    } else if (capacity < needed) {
        return nullptr;
    }
    std::size_t at = 0;
    bool first = true;
    for (const char16_t* part : parts) {
        if (!part) continue;
        if (!first) target[at++] = vesk2::platform::kPathSeparator;
        first = false;
        std::size_t n = Length(part);
        std::memcpy(target + at, part, n * sizeof(char16_t));
        at += n;
    }
    target[at] = u'\0';
    return target;
}

unsigned CopyWide(char16_t* target, std::size_t capacity, const char16_t* source) {
    if (!target || capacity == 0) return kInvalidArgument;
    if (!source) {
        target[0] = u'\0';
        return kInvalidArgument;
    }
    std::size_t n = 0;
    while (n < capacity && source[n]) ++n;
    // No terminator was met within capacity units, so the text and its own terminator cannot both
    // fit: a capacity of 4 takes at most 3 units.
    if (n == capacity) {
        target[0] = u'\0';
        return kInvalidArgument;
    }
    std::memmove(target, source, n * sizeof(char16_t));
    target[n] = u'\0';
    return 0;
}

unsigned AppendWide(char16_t* target, std::size_t /*capacity*/, const char16_t* source) {
    if (!target) return kInvalidArgument;
    std::size_t at = 0;
    while (at < kMaxPath && target[at]) ++at;
    if (at == kMaxPath || !source) {
        target[0] = u'\0';
        return kInvalidArgument;
    }
    std::size_t n = 0;
    while (at + n < kMaxPath && source[n]) ++n;
    // With 250 units in the target, 9 more still fit, making 259 plus the terminator; a tenth
    // brings the sum to 260 and empties the target.
    if (at + n == kMaxPath) {
        target[0] = u'\0';
        return kInvalidArgument;
    }
    std::memmove(target + at, source, n * sizeof(char16_t));
    target[at + n] = u'\0';
    return 0;
}

const char16_t* FileNamePart(const char16_t* path) {
    if (!path || !path[0]) return nullptr;
    const char16_t* name = path;
    const char16_t* p = path;
    for (; *p; ++p) {
        if (IsSeparator(*p)) name = p + 1;
    }
    return *name ? name : nullptr;
}

const char16_t* FindExtension(const char16_t* path) {
    if (!path) return nullptr;
    std::size_t n = Length(path);
    if (n < 2) return nullptr;
    // Scanning backwards meets the last dot first, so x.tar.gz yields .gz; a separator met before
    // any dot ends the search, as in a.b/c.
    for (std::size_t i = n; i-- > 0;) {
        if (IsSeparator(path[i])) return nullptr;
        if (path[i] == u'.') {
            if (i == 0 || IsSeparator(path[i - 1])) return nullptr;
            return path + i;
        }
    }
    return nullptr;
}

}  // namespace vesk2::base
