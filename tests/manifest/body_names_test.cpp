// Pairing of two sorted name arrays, as the folder check and the comparison
// use it.
#include "manifest/body_names.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        EXPECT_EQ(KvVesk2::NameLess(cases[i].a, cases[i].b), cases[i].less) << "case " << i;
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
        auto partner = KvVesk2::PairNames(Names(c.left), Names(c.right), &taken);
        EXPECT_EQ(partner, c.partner) << c.what;
        ASSERT_EQ(taken.size(), c.right.size()) << c.what;
        for (std::size_t j = 0; j < taken.size(); ++j) {
            bool claimed =
                std::find(partner.begin(), partner.end(), std::ptrdiff_t(j)) != partner.end();
            EXPECT_EQ(taken[j], claimed) << c.what << " right " << j;
        }
    }
}

}  // namespace
