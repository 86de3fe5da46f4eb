// SPDX-License-Identifier: Apache-2.0
#include "stores/crl_item_index.h"

#include <algorithm>
#include <cstring>

#include "sexp/byte_string.h"
#include "sexp/s_expression.h"
#include "spki/hash.h"
#include "vesk2.h"

namespace vesk2::stores {
using sexp::ChildNode;
using sexp::DExpression;
using sexp::kHashRmd160;
using sexp::kHashSha1;
using sexp::kHashSha256;
using sexp::SExpression;
using spki::Hash;

// Sorts by algorithm, then length, then digest bytes, then place. The place makes the order total,
// so std::sort, which is not stable, still leaves items with the same hash in list order. Build
// sorts and Find searches with this function; a change here changes both.
bool CrlItemIndex::Before(const Entry& a, const Entry& b) {
    if (a.algorithm != b.algorithm) return a.algorithm < b.algorithm;
    if (a.length != b.length) return a.length < b.length;
    // An empty digest may come with a null pointer, which memcmp must not be given.
    const int order = a.length ? std::memcmp(a.value, b.value, a.length) : 0;
    if (order != 0) return order < 0;
    return a.place < b.place;
}

void CrlItemIndex::Build(const SExpression* items) {
    entries_.clear();
    built_ = false;
    std::size_t place = 0;
    // The walk starts after the list's name. The place counts from 0 and also advances over
    // skipped elements: in (list1 x A B), with x a bare atom, A has place 1.
    for (ChildNode* node = items && items->FirstNode() ? items->FirstNode()->next : nullptr; node;
         node = node->next, ++place) {
        const DExpression* element = node->element;
        if (!element->IsList()) continue;
        const auto* item = static_cast<const SExpression*>(element);
        if (item->Count() < 3) continue;
        ChildNode* hashNode = item->FirstNode()->next;
        const auto* hash = dynamic_cast<const Hash*>(hashNode->element);
        if (!hash || !hash->Value()) continue;
        const std::int32_t algorithm = hash->AlgorithmId();
        if (algorithm != kHashSha1 && algorithm != kHashSha256 && algorithm != kHashRmd160) {
            continue;
        }
        // The entry borrows the digest bytes and the time element, so the index must not outlive
        // the list.
        entries_.push_back({algorithm, hash->Value()->Data(), hash->Value()->Length(), place,
                            hashNode->next->element});
    }
    std::sort(entries_.begin(), entries_.end(), Before);
    built_ = true;
}

bool CrlItemIndex::Uses(std::int32_t algorithm) const {
    // The algorithm is the first sort key, so the entries are also ordered by it alone.
    auto at = std::lower_bound(entries_.begin(), entries_.end(), algorithm,
                               [](const Entry& e, std::int32_t a) { return e.algorithm < a; });
    return at != entries_.end() && at->algorithm == algorithm;
}

const DExpression* CrlItemIndex::Find(std::int32_t algorithm, const std::uint8_t* digest,
                                      std::uint32_t length, std::size_t* place) const {
    // The first entry of this hash is the earliest in the list: entries of
    // one hash are ordered by place.
    const Entry key{algorithm, digest, length, 0, nullptr};
    // With place 0 the key sorts no later than any entry of its hash: for one digest at places 2
    // and 5, the search stops at 2.
    auto at = std::lower_bound(entries_.begin(), entries_.end(), key, Before);
    // For an absent hash lower_bound gives the next larger entry or the end, hence the full
    // comparison. The place is written only on a match.
    if (at == entries_.end() || at->algorithm != algorithm || at->length != length ||
        (length && std::memcmp(at->value, digest, length) != 0)) {
        return nullptr;
    }
    *place = at->place;
    return at->time;
}

}  // namespace vesk2::stores
