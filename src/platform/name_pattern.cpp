// SPDX-License-Identifier: Apache-2.0
// Matching of listed names against a search pattern ('*' and '?', ASCII
// letters without regard to case), the same on both systems.
#include "platform/directory_search.h"

namespace vesk2::platform {
namespace {

char16_t Fold(char16_t c) {
    return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
}

}  // namespace

bool MatchesPattern(const char16_t* name, const char16_t* pattern) {
    // Greedy matching with one backtrack point: the last "*" seen.
    const char16_t* star = nullptr;
    const char16_t* resume = nullptr;
    while (*name) {
        if (*pattern == u'*') {
            star = pattern++;
            resume = name;
        } else if (*pattern && (*pattern == u'?' || Fold(*pattern) == Fold(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == u'*') ++pattern;
    return *pattern == u'\0';
}

}  // namespace vesk2::platform
