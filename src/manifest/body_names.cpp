// SPDX-License-Identifier: Apache-2.0
#include "manifest/body_names.h"

#include <algorithm>

namespace vesk2::manifest {
using base::FoldAscii;
using base::WideText;

namespace {

// Compares, sorts and pairs entry names under one folding, applied unit by unit without copying
// the text. CompareNames decides equality under it, and NameLess adds an exact tie-break;
// PairNames relies on both and needs its arrays already in NameLess order.
char16_t FoldName(char16_t c) {
    return c == u'\\' ? u'/' : FoldAscii(c);
}

}  // namespace

int CompareNames(const char16_t* a, const char16_t* b) {
    if (!a || !b) return a == b ? 0 : (a ? -1 : 1);
    for (;; ++a, ++b) {
        // Equal units need no folding.
        if (*a == *b) {
            if (*a == 0) return 0;
            continue;
        }
        // The terminator is lower than any other unit, so "ab" sorts before "abc" and neither walk
        // passes its end.
        char16_t x = FoldName(*a), y = FoldName(*b);
        if (x != y) return x < y ? -1 : 1;
    }
}

bool NameLess(const char16_t* a, const char16_t* b) {
    if (!a || !b) return CompareNames(a, b) < 0;
    // One pass: the folded order decides, and between names equal under it
    // the first unit that differs.
    int tie = 0;
    for (;; ++a, ++b) {
        if (*a == *b) {
            if (*a == 0) return tie < 0;
            continue;
        }
        char16_t x = FoldName(*a), y = FoldName(*b);
        if (x != y) return x < y;
        // Only the first difference is kept: "File" sorts before "fILE" because 'F' is below 'f',
        // whatever follows.
        if (tie == 0) tie = *a < *b ? -1 : 1;
    }
}

bool SameUnits(const char16_t* a, const char16_t* b) {
    if (!a || !b) return a == b;
    for (; *a && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

bool HasPrefixNoCase(const char16_t* text, const char16_t* prefix, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        // A text that ends early fails here, before anything past its terminator is read.
        if (!text[i] || FoldName(text[i]) != FoldName(prefix[i])) return false;
    }
    return true;
}

bool HasSeparator(const char16_t* name) {
    for (; name && *name; ++name) {
        if (IsNameSeparator(*name)) return true;
    }
    return false;
}

std::size_t NameLength(const char16_t* name) {
    std::size_t n = 0;
    while (name && name[n]) ++n;
    return n;
}

std::vector<std::ptrdiff_t> PairNames(const std::vector<const char16_t*>& left,
                                      const std::vector<const char16_t*>& right,
                                      std::vector<bool>* rightTaken) {
    return PairNamesWith(left, right, rightTaken, NameOrder{});
}

void SortNames(IgnoreArray& names) {
    // Being stable, the sort leaves names that are equal unit for unit in their given order.
    std::stable_sort(names.begin(), names.end(), [](const WideText& a, const WideText& b) {
        return NameLess(a.get(), b.get());
    });
}

}  // namespace vesk2::manifest
