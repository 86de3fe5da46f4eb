// SPDX-License-Identifier: Apache-2.0
// The comparison of two body trees, folder by folder.
#include <cstring>

#include "base/path_routines.h"
#include "manifest/body_checks.h"

namespace vesk2::manifest {
using base::DuplicateText;
using base::PathJoin;

namespace {

// One outcome of a merge of two sorted arrays: the pair (first, second), a
// name only in the first (second -1) or only in the second (first -1).
struct Step {
    std::ptrdiff_t first;
    std::ptrdiff_t second;
    const char16_t* name;
};

// The merge of two sorted name arrays in name order, equal names paired as
// PairNames pairs them: the names of the first in their order, and the
// unpaired names of the second among them, each after the names of the
// first that it does not sort before.
std::vector<Step> Merge(const std::vector<const char16_t*>& first,
                        const std::vector<const char16_t*>& second) {
    std::vector<bool> secondTaken;
    std::vector<std::ptrdiff_t> partner = PairNames(first, second, &secondTaken);
    std::vector<Step> steps;
    steps.reserve(first.size() + second.size());
    std::size_t j = 0;
    for (std::size_t i = 0; i < first.size(); ++i) {
        for (; j < second.size() && (secondTaken[j] || NameLess(second[j], first[i])); ++j) {
            if (!secondTaken[j]) steps.push_back({-1, std::ptrdiff_t(j), second[j]});
        }
        steps.push_back({std::ptrdiff_t(i), partner[i], first[i]});
    }
    for (; j < second.size(); ++j) {
        if (!secondTaken[j]) steps.push_back({-1, std::ptrdiff_t(j), second[j]});
    }
    return steps;
}

template <class T>
std::vector<const char16_t*> Names(const SortedArray<T>& array) {
    std::vector<const char16_t*> names;
    names.reserve(array.items.size());
    for (const auto& item : array.items) names.push_back(EntryName(item));
    return names;
}

bool SameDigest(const BodyFile& a, const BodyFile& b) {
    return std::memcmp(a.digest, b.digest, kBodyDigestLength) == 0;
}

}  // namespace

platform::Result CompareDirs(const BodyDirectory& first, const BodyDirectory& second,
                             BodyResults& results) {
    const std::size_t start = results.size();
    Vesk2Context* context = first.context;

    for (const Step& step : Merge(Names(first.files), Names(second.files))) {
        const BodyDirectory& owner = step.first >= 0 ? first : second;
        if (owner.IsIgnored(step.name, false)) continue;
        std::uint32_t status = kStatusExtra;
        if (step.first >= 0 && step.second >= 0) {
            status = SameDigest(first.files.items[std::size_t(step.first)],
                                second.files.items[std::size_t(step.second)])
                         ? kStatusValid
                         : kStatusInvalid;
        } else if (step.first >= 0) {
            status = kStatusMissing;
        }
        platform::Result r = RecordEntry(
            results, status, 0, PathJoin(nullptr, 0, owner.name.get(), step.name), context);
        if (!r.ok()) return r;
    }

    for (const Step& step : Merge(Names(first.subfolders), Names(second.subfolders))) {
        const BodyDirectory& owner = step.first >= 0 ? first : second;
        if (owner.IsIgnored(step.name, true)) continue;
        platform::Result r;
        if (step.first >= 0 && step.second >= 0) {
            const BodyDirectory& a = *first.subfolders.items[std::size_t(step.first)];
            const BodyDirectory& b = *second.subfolders.items[std::size_t(step.second)];
            r = CompareDirs(a, b, results);
            if (r.IsMemory()) return r;
            r = RecordEntry(results, r.ok() ? kStatusValid : kStatusInvalid, 1,
                            DuplicateText(a.name.get()), context);
        } else if (step.first >= 0) {
            r = RecordTree(results, kStatusMissing,
                           *first.subfolders.items[std::size_t(step.first)], context);
        } else {
            r = RecordTree(results, kStatusExtra,
                           *second.subfolders.items[std::size_t(step.second)], context);
        }
        if (!r.ok()) return r;
    }
    return platform::Result::Library(AggregateCode(results, start));
}

}  // namespace vesk2::manifest
