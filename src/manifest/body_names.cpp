#include "manifest/body_names.h"

#include <algorithm>

namespace KvVesk2 {
namespace {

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
        if (!text[i] || FoldName(text[i]) != FoldName(prefix[i])) return false;
    }
    return true;
}

bool HasSeparator(const char16_t* name) {
    for (; name && *name; ++name) {
        if (*name == u'/' || *name == u'\\') return true;
    }
    return false;
}

std::size_t NameLength(const char16_t* name) {
    std::size_t n = 0;
    while (name && name[n]) ++n;
    return n;
}

namespace {

// Pairs the names within one run: left[i, iEnd) and right[j, jEnd), all
// equal under CompareNames.
void PairRun(const std::vector<const char16_t*>& left, std::size_t i, std::size_t iEnd,
             const std::vector<const char16_t*>& right, std::size_t j, std::size_t jEnd,
             std::vector<std::ptrdiff_t>& partner, std::vector<bool>& rightTaken) {
    // First the names that are equal unit for unit.
    for (std::size_t a = i; a < iEnd; ++a) {
        for (std::size_t b = j; b < jEnd; ++b) {
            if (!rightTaken[b] && SameUnits(left[a], right[b])) {
                partner[a] = std::ptrdiff_t(b);
                rightTaken[b] = true;
                break;
            }
        }
    }
    // Then a name left alone on both sides.
    for (std::size_t a = i; a < iEnd; ++a) {
        if (partner[a] >= 0) continue;
        std::ptrdiff_t only = -1;
        int count = 0;
        for (std::size_t b = j; b < jEnd; ++b) {
            if (!rightTaken[b]) {
                only = std::ptrdiff_t(b);
                ++count;
            }
        }
        if (count != 1) continue;
        int claimants = 0;
        for (std::size_t c = i; c < iEnd; ++c) {
            if (partner[c] < 0) ++claimants;
        }
        if (claimants != 1) continue;
        partner[a] = only;
        rightTaken[std::size_t(only)] = true;
    }
}

}  // namespace

std::vector<std::ptrdiff_t> PairNames(const std::vector<const char16_t*>& left,
                                      const std::vector<const char16_t*>& right,
                                      std::vector<bool>* rightTaken) {
    std::vector<std::ptrdiff_t> partner(left.size(), -1);
    rightTaken->assign(right.size(), false);
    // One merge walk over both sorted arrays, a run of names equal without
    // regard to case at a time.
    std::size_t i = 0, j = 0;
    while (i < left.size() && j < right.size()) {
        int order = CompareNames(left[i], right[j]);
        if (order < 0) {
            ++i;
        } else if (order > 0) {
            ++j;
        } else {
            std::size_t iEnd = i + 1, jEnd = j + 1;
            while (iEnd < left.size() && CompareNames(left[iEnd], left[i]) == 0) ++iEnd;
            while (jEnd < right.size() && CompareNames(right[jEnd], right[j]) == 0) ++jEnd;
            PairRun(left, i, iEnd, right, j, jEnd, partner, *rightTaken);
            i = iEnd;
            j = jEnd;
        }
    }
    return partner;
}

void SortNames(IgnoreArray& names) {
    std::stable_sort(names.begin(), names.end(), [](const WideText& a, const WideText& b) {
        return NameLess(a.get(), b.get());
    });
}

}  // namespace KvVesk2
