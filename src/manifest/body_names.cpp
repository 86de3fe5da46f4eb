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
        char16_t x = FoldName(*a), y = FoldName(*b);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

bool NameLess(const char16_t* a, const char16_t* b) {
    int order = CompareNames(a, b);
    if (order != 0 || !a || !b) return order < 0;
    for (; *a && *a == *b; ++a, ++b) {
    }
    return *a < *b;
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

std::vector<std::ptrdiff_t> PairNames(const std::vector<const char16_t*>& left,
                                      const std::vector<const char16_t*>& right,
                                      std::vector<bool>* rightTaken) {
    std::vector<std::ptrdiff_t> partner(left.size(), -1);
    rightTaken->assign(right.size(), false);
    auto caseless = [](const char16_t* a, const char16_t* b) { return CompareNames(a, b) < 0; };
    // Both passes look only at the run of `right` equal to the name.
    auto run = [&](const char16_t* name) {
        return std::equal_range(right.begin(), right.end(), name, caseless);
    };
    for (std::size_t i = 0; i < left.size(); ++i) {
        auto [first, last] = run(left[i]);
        for (auto it = first; it != last; ++it) {
            std::size_t j = std::size_t(it - right.begin());
            if (!(*rightTaken)[j] && !NameLess(*it, left[i]) && !NameLess(left[i], *it)) {
                partner[i] = std::ptrdiff_t(j);
                (*rightTaken)[j] = true;
                break;
            }
        }
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (partner[i] >= 0) continue;
        auto [first, last] = run(left[i]);
        std::ptrdiff_t only = -1;
        int count = 0;
        for (auto it = first; it != last; ++it) {
            std::size_t j = std::size_t(it - right.begin());
            if (!(*rightTaken)[j]) {
                only = std::ptrdiff_t(j);
                ++count;
            }
        }
        if (count != 1) continue;
        // The counterpart must have no other claimant left either.
        auto [from, to] = std::equal_range(left.begin(), left.end(), left[i], caseless);
        int claimants = 0;
        for (auto it = from; it != to; ++it) {
            if (partner[std::size_t(it - left.begin())] < 0) ++claimants;
        }
        if (claimants != 1) continue;
        partner[i] = only;
        (*rightTaken)[std::size_t(only)] = true;
    }
    return partner;
}

void SortNames(IgnoreArray& names) {
    std::stable_sort(names.begin(), names.end(), [](const WideText& a, const WideText& b) {
        return NameLess(a.get(), b.get());
    });
}

}  // namespace KvVesk2
