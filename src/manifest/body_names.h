// How the folder checks compare names and paths: without regard to ASCII
// letter case, with '/' and '\' alike, as the file system the manifests were
// made for matches them.
#pragma once

#include <cstddef>
#include <vector>

#include "base/text_routines.h"

namespace KvVesk2 {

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

// Whether a name holds '/' or '\'.
bool HasSeparator(const char16_t* name);

std::size_t NameLength(const char16_t* name);

// Pairs the names of two sorted arrays (NameLess order) that CompareNames
// finds equal, each name with at most one of the other array: first the
// names that are equal unit for unit, then, among those left, a name that
// has exactly one counterpart left. Returns for every name of `left` the
// index of its partner in `right`, or -1; `rightTaken` marks the names of
// `right` that found a partner.
std::vector<std::ptrdiff_t> PairNames(const std::vector<const char16_t*>& left,
                                      const std::vector<const char16_t*>& right,
                                      std::vector<bool>* rightTaken);

// The ignored entries in the form the body checks use: full paths (or, for a
// comparison, relative names), sorted with NameLess.
using IgnoreArray = std::vector<WideText>;

// Sorts an ignore array.
void SortNames(IgnoreArray& names);

}  // namespace KvVesk2
