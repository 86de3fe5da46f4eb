// SPDX-License-Identifier: Apache-2.0
// Pairing of two sorted name arrays, as the folder check and the comparison
// use it.
#include "manifest/body_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<const char16_t*> Names(const std::vector<std::u16string>& texts) {
    std::vector<const char16_t*> names;
    for (const auto& t : texts) names.push_back(t.c_str());
    return names;
}

// Names order without regard to ASCII case, separators alike; names equal
// that way order by their first differing unit; a null name sorts last.
TEST(NameLess, OrderTable) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool less;
    } cases[] = {
        {u"a", u"B", true},       {u"B", u"a", false},    {u"A", u"a", true},
        {u"a", u"A", false},      {u"a", u"a", false},    {u"ab", u"a", false},
        {u"a", u"ab", true},      {u"Ab", u"aa", false},  {u"a/b", u"a\\b", true},
        {u"a\\b", u"a/b", false}, {nullptr, u"a", false}, {u"a", nullptr, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(vesk2::manifest::NameLess(cases[i].a, cases[i].b), cases[i].less) << "case " << i;
}

TEST(PairNames, PairsTable) {
    struct Case {
        const char* what;
        std::vector<std::u16string> left, right;  // each sorted with NameLess
        std::vector<std::ptrdiff_t> partner;
    } cases[] = {
        {"empty sides", {}, {u"a"}, {}},
        {"disjoint names interleaved", {u"a", u"c", u"e"}, {u"b", u"c", u"d", u"f"}, {-1, 1, -1}},
        {"a lone name of another case", {u"A.TXT"}, {u"a.txt"}, {0}},
        {"exact matches before case-blind ones", {u"A", u"a"}, {u"a"}, {-1, 0}},
        {"both cases on both sides", {u"A", u"a"}, {u"A", u"a"}, {0, 1}},
        {"two claimants for one name", {u"AB", u"Ab"}, {u"aB"}, {-1, -1}},
        {"one claimant, two candidates", {u"B"}, {u"b", u"b"}, {-1}},
        {"leftovers pair when alone", {u"Ab", u"ab"}, {u"AB", u"ab"}, {0, 1}},
        {"runs then a tail", {u"X", u"x", u"y"}, {u"X", u"y", u"z"}, {0, -1, 1}},
        {"a separator folds", {u"d\\e"}, {u"d/e"}, {0}},
    };
    for (const Case& c : cases) {
        std::vector<bool> taken;
        auto partner = vesk2::manifest::PairNames(Names(c.left), Names(c.right), &taken);
        EXPECT_EQ(partner, c.partner) << c.what;
        ASSERT_EQ(taken.size(), c.right.size()) << c.what;
        for (std::size_t j = 0; j < taken.size(); ++j) {
            bool claimed =
                std::find(partner.begin(), partner.end(), std::ptrdiff_t(j)) != partner.end();
            EXPECT_EQ(taken[j], claimed) << c.what << " right " << j;
        }
    }
}

// The pairing rule spelled out name by name: every name of the left takes
// the first untaken name of the right equal to it unit for unit; then,
// within a run of names equal without regard to case, the one name left on
// each side pairs when there is exactly one on each.
std::vector<std::ptrdiff_t> PairOneByOne(const std::vector<std::u16string>& left,
                                         const std::vector<std::u16string>& right) {
    std::vector<std::ptrdiff_t> partner(left.size(), -1);
    std::vector<bool> taken(right.size(), false);
    for (std::size_t a = 0; a < left.size(); ++a) {
        for (std::size_t b = 0; b < right.size(); ++b) {
            if (!taken[b] && left[a] == right[b]) {
                partner[a] = std::ptrdiff_t(b);
                taken[b] = true;
                break;
            }
        }
    }
    auto folded = [](const std::u16string& x, const std::u16string& y) {
        return vesk2::manifest::CompareNames(x.c_str(), y.c_str()) == 0;
    };
    for (std::size_t a = 0; a < left.size(); ++a) {
        if (partner[a] >= 0) continue;
        std::vector<std::size_t> lefts, rights;
        for (std::size_t c = 0; c < left.size(); ++c) {
            if (partner[c] < 0 && folded(left[c], left[a])) lefts.push_back(c);
        }
        for (std::size_t b = 0; b < right.size(); ++b) {
            if (!taken[b] && folded(right[b], left[a])) rights.push_back(b);
        }
        if (lefts.size() == 1 && rights.size() == 1) {
            partner[a] = std::ptrdiff_t(rights[0]);
            taken[rights[0]] = true;
        }
    }
    return partner;
}

std::vector<std::u16string> RandomSortedNames(std::mt19937& random) {
    static const char16_t kUnits[] = {u'a', u'A', u'b', u'B', u'/', u'\\'};
    std::vector<std::u16string> names(random() % 12);
    for (auto& name : names) {
        std::size_t length = 1 + random() % 3;
        for (std::size_t k = 0; k < length; ++k) name.push_back(kUnits[random() % 6]);
    }
    std::stable_sort(names.begin(), names.end(), [](const auto& x, const auto& y) {
        return vesk2::manifest::NameLess(x.c_str(), y.c_str());
    });
    return names;
}

// Repeated names and case variants of few units, so that runs of equal
// names, exact copies on both sides and lone leftovers all occur.
TEST(PairNames, AgreesWithTheRuleNameByName) {
    std::mt19937 random(20);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::u16string> left = RandomSortedNames(random);
        std::vector<std::u16string> right = RandomSortedNames(random);
        std::vector<bool> taken;
        auto partner = vesk2::manifest::PairNames(Names(left), Names(right), &taken);
        ASSERT_EQ(partner, PairOneByOne(left, right)) << "round " << round;
    }
}

// An order that counts the comparisons it makes.
struct CountingOrder {
    std::size_t* count;
    int Folded(const char16_t* a, const char16_t* b) const {
        ++*count;
        return vesk2::manifest::CompareNames(a, b);
    }
    bool Less(const char16_t* a, const char16_t* b) const {
        ++*count;
        return vesk2::manifest::NameLess(a, b);
    }
};

// Bodies that repeat one name in both cases thousands of times are paired
// with a few comparisons per name, not one per pair of names.
TEST(PairNames, ComparisonsGrowLinearlyWithRepeatedNames) {
    struct Case {
        const char* what;
        std::size_t leftUpper, leftLower, rightUpper, rightLower;
    } cases[] = {
        {"both cases on both sides", 20000, 20000, 20000, 20000},
        {"only one case on the right", 20000, 20000, 0, 30000},
        {"one name against many copies", 0, 1, 40000, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::u16string> left(c.leftUpper, u"A"), right(c.rightUpper, u"A");
        left.resize(c.leftUpper + c.leftLower, u"a");
        right.resize(c.rightUpper + c.rightLower, u"a");
        std::size_t count = 0;
        std::vector<bool> taken;
        auto partner = vesk2::manifest::PairNamesWith(Names(left), Names(right), &taken,
                                                      CountingOrder{&count});
        EXPECT_LE(count, 4 * (left.size() + right.size())) << c.what;
        std::size_t paired = std::count(taken.begin(), taken.end(), true);
        EXPECT_EQ(paired, std::min(c.leftUpper, c.rightUpper) + std::min(c.leftLower, c.rightLower))
            << c.what;
    }
}

}  // namespace
