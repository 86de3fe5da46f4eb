// SPDX-License-Identifier: Apache-2.0
// The items of one revocation list (list1 or list2) ordered by hash, so that
// the certificates of a manifest are each looked up in a list without
// reading all its items: a manifest of many certificates and a long list
// would otherwise cost the product of the two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk2::sexp {
class DExpression;
class SExpression;
}  // namespace vesk2::sexp

namespace vesk2::stores {

class CrlItemIndex {
  public:
    // Indexes the items of (list1 item...) or (list2 item...): every item
    // (item hash time ...) whose hash is a Hash of SHA-1, SHA-256 or
    // RIPEMD-160 with a value; others can match nothing. Raises
    // std::bad_alloc when the index cannot grow; it is then not built, and
    // a later Build starts afresh.
    void Build(const sexp::SExpression* items);
    bool Built() const { return built_; }

    // Whether some indexed item uses the algorithm.
    bool Uses(std::int32_t algorithm) const;
    // The revocation time (the third element) of the first item, in list
    // order, whose hash under `algorithm` is `digest`, and its place in the
    // list; null when none is.
    const sexp::DExpression* Find(std::int32_t algorithm, const std::uint8_t* digest,
                                  std::uint32_t length, std::size_t* place) const;

  private:
    struct Entry {
        std::int32_t algorithm;
        const std::uint8_t* value;
        std::uint32_t length;
        std::size_t place;
        const sexp::DExpression* time;
    };
    static bool Before(const Entry& a, const Entry& b);

    std::vector<Entry> entries_;
    bool built_ = false;
};

}  // namespace vesk2::stores
