// SPDX-License-Identifier: Apache-2.0
// How the folder checks compare names and paths: without regard to ASCII
// letter case, with '/' and '\' alike, as the file system the manifests were
// made for matches them.
#pragma once

#include <cstddef>
#include <vector>

#include "base/text_routines.h"

namespace vesk2::manifest {

// Negative, 0 or positive as `a` sorts before, with or after `b`, comparing
// UTF-16 units with the ASCII letters folded and '\' read as '/'. A null
// name sorts last.
int CompareNames(const char16_t* a, const char16_t* b);

// The order of every sorted array of the body checks: CompareNames, then the
// exact units, so that names differing only in case keep a fixed order and
// names equal under CompareNames stay next to each other.
bool NameLess(const char16_t* a, const char16_t* b);

// Whether two names are equal unit for unit (two null names are).
bool SameUnits(const char16_t* a, const char16_t* b);

// Whether the first `length` units of `text` equal `prefix` under
// CompareNames (the text must be at least that long).
bool HasPrefixNoCase(const char16_t* text, const char16_t* prefix, std::size_t length);

// Whether a unit separates the parts of an ignored name or a body path:
// '/' and '\' alike, on both systems (the context's rule for ignored names;
// a name of a body holds neither).
inline bool IsNameSeparator(char16_t c) {
    return c == u'/' || c == u'\\';
}

// Whether a name holds '/' or '\'.
bool HasSeparator(const char16_t* name);

std::size_t NameLength(const char16_t* name);

// The two orders PairNames works with: CompareNames, and NameLess inside a
// run of names that CompareNames finds equal.
struct NameOrder {
    int Folded(const char16_t* a, const char16_t* b) const { return CompareNames(a, b); }
    bool Less(const char16_t* a, const char16_t* b) const { return NameLess(a, b); }
};

// Pairs the names of two sorted arrays (NameLess order) that CompareNames
// finds equal, each name with at most one of the other array: first the
// names that are equal unit for unit (the k-th copy of a name on the left
// with its k-th copy on the right), then, among those left in a run of
// names equal without regard to case, the one name left on each side when
// there is exactly one on each. Returns for every name of `left` the index
// of its partner in `right`, or -1; `rightTaken` marks the names of `right`
// that found a partner.
//
// Linear in the number of names whatever they are: one merge walk over
// both arrays, and within a run of equal names, whose names stand in exact
// order, one more merge walk. A body may list a name any number of times.
template <class Order>
std::vector<std::ptrdiff_t> PairNamesWith(const std::vector<const char16_t*>& left,
                                          const std::vector<const char16_t*>& right,
                                          std::vector<bool>* rightTaken, const Order& order);

std::vector<std::ptrdiff_t> PairNames(const std::vector<const char16_t*>& left,
                                      const std::vector<const char16_t*>& right,
                                      std::vector<bool>* rightTaken);

// The ignored entries in the form the body checks use: full paths (or, for a
// comparison, relative names), sorted with NameLess.
using IgnoreArray = std::vector<base::WideText>;

// Sorts an ignore array.
void SortNames(IgnoreArray& names);

template <class Order>
std::vector<std::ptrdiff_t> PairNamesWith(const std::vector<const char16_t*>& left,
                                          const std::vector<const char16_t*>& right,
                                          std::vector<bool>* rightTaken, const Order& order) {
    std::vector<std::ptrdiff_t> partner(left.size(), -1);
    rightTaken->assign(right.size(), false);
    std::size_t i = 0, j = 0;
    while (i < left.size() && j < right.size()) {
        int folded = order.Folded(left[i], right[j]);
        if (folded < 0) {
            ++i;
            continue;
        }
        if (folded > 0) {
            ++j;
            continue;
        }
        // A run: left[i, iEnd) and right[j, jEnd), all equal without regard
        // to case, each side in exact order.
        std::size_t iEnd = i + 1, jEnd = j + 1;
        while (iEnd < left.size() && order.Folded(left[iEnd], left[i]) == 0) ++iEnd;
        while (jEnd < right.size() && order.Folded(right[jEnd], right[j]) == 0) ++jEnd;
        std::size_t leftAlone = iEnd - i, rightAlone = jEnd - j;
        for (std::size_t a = i, b = j; a < iEnd && b < jEnd;) {
            if (order.Less(left[a], right[b])) {
                ++a;
            } else if (order.Less(right[b], left[a])) {
                ++b;
            } else {
                partner[a++] = std::ptrdiff_t(b);
                (*rightTaken)[b++] = true;
                --leftAlone;
                --rightAlone;
            }
        }
        // One name left on each side pairs without regard to case.
        if (leftAlone == 1 && rightAlone == 1) {
            std::size_t a = i, b = j;
            while (partner[a] >= 0) ++a;
            while ((*rightTaken)[b]) ++b;
            partner[a] = std::ptrdiff_t(b);
            (*rightTaken)[b] = true;
        }
        i = iEnd;
        j = jEnd;
    }
    return partner;
}

}  // namespace vesk2::manifest
