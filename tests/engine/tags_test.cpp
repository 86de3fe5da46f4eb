// SPDX-License-Identifier: Apache-2.0
// Comparison and intersection of tags, their elements and ordered values.
#include "engine/tags.h"

#include "engine/bytes.h"
#include "engine/keywords.h"
#include "engine/ordered.h"
#include "engine_fixture.h"

namespace vesk2::engine::tests {
namespace {

using TagTest = EngineTest;

// The relation is that of a as seen from b: REL_SUBSET means that b covers all that a covers.
// Swapping a and b therefore swaps REL_SUBSET and REL_SUPERSET, and several pairs appear in both
// orders to pin this down.
struct RelationCase {
    const char* a;
    const char* b;
    int relation;
};

TEST_F(TagTest, CompareElements) {
    const RelationCase cases[] = {
        // atoms, hints, keyword heads
        {"a", "a", REL_EQUAL},
        {"a", "b", REL_DISJOINT},
        {"[h]a", "a", REL_DISJOINT},
        {"(read)", "(write)", REL_DISJOINT},
        // all
        {"a", "(*)", REL_SUBSET},
        {"(*)", "(*)", REL_EQUAL},
        {"(*)", "(file a)", REL_SUPERSET},
        // sets
        {"a", "(* set a b)", REL_SUBSET},
        {"c", "(* set a b)", REL_DISJOINT},
        {"(* set a b)", "a", REL_SUPERSET},
        {"(* set a b)", "(* set a b)", REL_OVERLAP},
        {"a", "(* set)", REL_DISJOINT},
        {"(file a)", "(* set (file) b)", REL_SUBSET},
        {"(* set a xyz)", "(* prefix xy)", REL_OVERLAP},
        {"(* set a b)", "(* prefix xy)", REL_DISJOINT},
        // a member narrower than the other side: an overlap, in either order
        {"(post)", "(* set (post ged) b)", REL_OVERLAP},
        {"(* set (post ged) b)", "(post)", REL_OVERLAP},
        {"(* set (post a) (post b))", "(* set (ged c) (post))", REL_OVERLAP},
        {"(* set (ged c) (post))", "(* set (post a) (post b))", REL_OVERLAP},
        {"(post)", "(* set (ged c) b)", REL_DISJOINT},
        // prefixes
        {"ab", "(* prefix ab)", REL_SUBSET},
        {"abc", "(* prefix ab)", REL_SUBSET},
        {"a", "(* prefix ab)", REL_DISJOINT},
        {"[h]abc", "(* prefix ab)", REL_DISJOINT},
        {"[h]abc", "(* prefix [h]ab)", REL_SUBSET},
        {"(* prefix ab)", "abz", REL_SUPERSET},
        {"(* prefix abc)", "(* prefix ab)", REL_SUBSET},
        {"(* prefix ab)", "(* prefix abc)", REL_SUPERSET},
        {"(* prefix ab)", "(* prefix b)", REL_DISJOINT},
        {"(* prefix ab)", "(* range alpha (ge a) (l b))", REL_SUBSET},
        {"(* range alpha (ge a) (l b))", "(* prefix ab)", REL_SUPERSET},
        {"(* prefix ab)", "(* range alpha (ge abb))", REL_OVERLAP},
        {"(* prefix ab)", "(* range numeric (ge 1))", REL_DISJOINT},
        {"(* prefix ab)", "(* range numeric)", REL_DISJOINT},
        {"(* prefix #ffff)", "(* range alpha (ge #ff))", REL_SUBSET},
        {"(* prefix #ffff)", "(* range alpha (l #ff))", REL_DISJOINT},
        {"(* prefix #61ff)", "(* range alpha (l c))", REL_SUBSET},
        {"(* prefix #61ff)", "(* range alpha (l #61ffff))", REL_OVERLAP},
        {"(* set (* prefix a))", "(* prefix abc)", REL_OVERLAP},
        {"(* prefix abc)", "(* set (* prefix a))", REL_OVERLAP},
        // numeric ranges
        {"10", "(* range numeric (ge 9))", REL_SUBSET},
        {"010", "(* range numeric (ge 9))", REL_DISJOINT},
        {"010", "(* range numeric)", REL_DISJOINT},
        {"0", "(* range numeric)", REL_SUBSET},
        {"-5", "(* range numeric (l 3))", REL_SUBSET},
        {"-0", "(* range numeric (l 0))", REL_SUBSET},
        {"0", "(* range numeric (l 0))", REL_DISJOINT},
        {"-12", "(* range numeric (l -3))", REL_SUBSET},
        {"-2", "(* range numeric (l -3))", REL_DISJOINT},
        {"+7", "(* range numeric (g 6) (le 7))", REL_SUBSET},
        {"-", "(* range numeric (l 0))", REL_SUBSET},
        {"[h]5", "(* range numeric)", REL_DISJOINT},
        {"5", "(* range numeric (ge [h]1))", REL_DISJOINT},
        {"(* range numeric (ge 9))", "10", REL_SUPERSET},
        // binary and alpha ranges
        {"#0005", "(* range binary (ge #04) (le #05))", REL_SUBSET},
        {"#06", "(* range binary (ge #04) (le #05))", REL_DISJOINT},
        {"b", "(* range alpha (g a) (l c))", REL_SUBSET},
        {"c", "(* range alpha (g a) (l c))", REL_DISJOINT},
        {"a", "(* range bogus)", REL_DISJOINT},
        {"a", "(* range alpha (ge))", REL_DISJOINT},
        // dates
        {"2024-02-29", "(* range date (ge 2024-01-01))", REL_SUBSET},
        {"2023-02-29", "(* range date (ge 2023-01-01))", REL_DISJOINT},
        {"2000-02-29", "(* range date)", REL_SUBSET},
        {"1900-02-29", "(* range date)", REL_DISJOINT},
        {"2024-04-31", "(* range date)", REL_DISJOINT},
        {"2024-12-31", "(* range date)", REL_SUBSET},
        {"2024-07", "(* range date)", REL_SUBSET},
        {"2024", "(* range date)", REL_SUBSET},
        {"202", "(* range date)", REL_DISJOINT},
        {"2024-", "(* range date)", REL_DISJOINT},
        {"2024-13", "(* range date)", REL_DISJOINT},
        {"2024-01-01_23:59:59", "(* range date)", REL_SUBSET},
        {"2024-01-01_24:00:00", "(* range date)", REL_DISJOINT},
        {"2024-01-01_12:00:60", "(* range date)", REL_DISJOINT},
        {"2024-01-01T12", "(* range date)", REL_DISJOINT},
        // times
        {"23:59:59", "(* range time)", REL_SUBSET},
        {"24:00", "(* range time)", REL_DISJOINT},
        {"12", "(* range time)", REL_SUBSET},
        {"12:6", "(* range time)", REL_DISJOINT},
        {"12:60", "(* range time)", REL_DISJOINT},
        {"08:30", "(* range time (ge 08:00) (l 09))", REL_SUBSET},
        // ranges against ranges
        {"(* range numeric (ge 1) (le 5))", "(* range numeric (ge 0))", REL_SUBSET},
        {"(* range numeric (ge 0))", "(* range numeric (ge 1) (le 5))", REL_SUPERSET},
        {"(* range numeric (ge 1))", "(* range numeric (le 5))", REL_OVERLAP},
        {"(* range numeric (ge 5))", "(* range numeric (le 5))", REL_OVERLAP},
        {"(* range numeric (g 5))", "(* range numeric (le 5))", REL_DISJOINT},
        {"(* range numeric (ge 6))", "(* range numeric (le 5))", REL_DISJOINT},
        {"(* range numeric (ge 1))", "(* range alpha (ge 1))", REL_DISJOINT},
        {"(* range numeric)", "(* range alpha)", REL_DISJOINT},
        {"(* range numeric)", "(* range numeric)", REL_EQUAL},
        {"(* range bogus)", "(* range bogus)", REL_DISJOINT},
        // plain lists
        {"(file a)", "(file)", REL_SUBSET},
        {"(file)", "(file a)", REL_SUPERSET},
        {"(file a)", "(file b)", REL_DISJOINT},
        {"(file a)", "(file a)", REL_EQUAL},
        {"(file (* set a b))", "(file a)", REL_SUPERSET},
        {"(file a b)", "(file (* set a b) b)", REL_SUBSET},
        {"(file a (x))", "(file (*))", REL_SUBSET},
        {"(file a)", "(file (* set a b) c)", REL_OVERLAP},
        {"(* other)", "(* other)", REL_EQUAL},
        {"(* other)", "(*)", REL_SUBSET},
    };
    for (const RelationCase& c : cases) {
        EXPECT_EQ(c.relation, CompareElements(&context_, Element(c.a), Element(c.b)))
            << c.a << " vs " << c.b;
    }
    SpkiNode* same = Element("(file a)");
    EXPECT_EQ(REL_EQUAL, CompareElements(&context_, same, same));
    EXPECT_EQ(REL_DISJOINT, CompareElements(&context_, same, nullptr));
}

TEST_F(TagTest, CompareTags) {
    // A tag narrows with each further element, just as an inner list does. In (tag (read a))
    // against (tag (read (* set a b)) y), the first element is narrower on the left, but y narrows
    // the right side, so the two directions combine to REL_OVERLAP. The pair (tag (read a) x) and
    // (tag (read) x y) does the same with the inner list (read a) against the shorter (read).
    const RelationCase cases[] = {
        {"(tag (*))", "(tag (read a))", REL_SUPERSET},
        {"(tag (read a))", "(tag (*))", REL_SUBSET},
        {"(tag (read a))", "(tag (read a))", REL_EQUAL},
        {"(tag (read a) x)", "(tag (read a))", REL_SUBSET},
        {"(tag (read a))", "(tag (read (* set a b)))", REL_SUBSET},
        {"(tag (read a))", "(tag (read (* set a b)) y)", REL_OVERLAP},
        {"(tag (read a))", "(tag (write a))", REL_DISJOINT},
        {"(tag (read a) x)", "(tag (read) x y)", REL_OVERLAP},
    };
    for (const RelationCase& c : cases) {
        EXPECT_EQ(c.relation, CompareLists(&context_, Parse(c.a), Parse(c.b)))
            << c.a << " vs " << c.b;
    }
}

// Results are compared as printed text, so the order of set members and of range bounds is part of
// the expectation, not just the meaning.
struct IntersectCase {
    const char* a;
    const char* b;
    const char* result;  // "" for empty
};

TEST_F(TagTest, IntersectTags) {
    const IntersectCase cases[] = {
        {"(tag (*))", "(tag (read a))", "(tag (read a))"},
        {"(tag (file a))", "(tag (file))", "(tag (file a))"},
        {"(tag (file))", "(tag (file a))", "(tag (file a))"},
        {"(tag (file a))", "(tag (file b))", ""},
        {"(tag (* set a b c))", "(tag (* set c a))", "(tag (* set a c))"},
        {"(tag (* set a b))", "(tag (* set a b))", "(tag (* set a b))"},
        {"(tag (* set a b))", "(tag (* set b x))", "(tag b)"},
        {"(tag (* set))", "(tag a)", ""},
        {"(tag (* set a b))", "(tag (* prefix a))", "(tag a)"},
        {"(tag (file (* set a b)))", "(tag (file (* set b c)))", "(tag (file b))"},
        {"(tag (* set (* prefix a) (* prefix ab)))", "(tag (* prefix abc))",
         "(tag (* prefix abc))"},
        {"(tag (* set (* set a b) c))", "(tag (* set b c d))", "(tag (* set b c))"},
        {"(tag (post))", "(tag (* set (post a) (ged)))", "(tag (post a))"},
        {"(tag (* set (post a) (ged) (post b)))", "(tag (* set (ged c) (post)))",
         "(tag (* set (post a) (ged c) (post b)))"},
        {"(tag (* prefix ab))", "(tag (* prefix abc))", "(tag (* prefix abc))"},
        {"(tag (* prefix ab))", "(tag (* prefix b))", ""},
        {"(tag (* prefix ab))", "(tag (* range alpha (ge aa)))", "(tag (* prefix ab))"},
        {"(tag (* prefix ab))", "(tag (* range alpha (ge abb)))",
         "(tag (* range alpha (ge abb) (l ac)))"},
        {"(tag (* range alpha (ge abb)))", "(tag (* prefix ab))",
         "(tag (* range alpha (ge abb) (l ac)))"},
        {"(tag (* prefix #ff))", "(tag (* range alpha (l #ff02)))",
         "(tag (* range alpha (ge #ff) (l #ff02)))"},
        {"(tag (* prefix #61ff))", "(tag (* range alpha (g #61ff00)))",
         "(tag (* range alpha (g #61ff00) (l b)))"},
        {"(tag (* prefix ab))", "(tag (* range date))", ""},
        {"(tag (* range numeric (ge 1) (le 9)))", "(tag (* range numeric (g 3)))",
         "(tag (* range numeric (g 3) (le 9)))"},
        {"(tag (* range numeric (ge 5)))", "(tag (* range numeric (le 5)))",
         "(tag (* range numeric (ge 5) (le 5)))"},
        {"(tag (* range numeric (g 5)))", "(tag (* range numeric (le 5)))", ""},
        {"(tag (* range numeric (ge 1)))", "(tag (* range date (ge 2024)))", ""},
        {"(tag (* range numeric))", "(tag (* range numeric))", "(tag (* range numeric))"},
        {"(tag (f a b) c)", "(tag (f (* set a z)) c d)", "(tag (f a b) c d)"},
        {"(tag (* other))", "(tag (*))", "(tag (* other))"},
        {"(tag (* other))", "(tag (* other x))", "(tag (* other x))"},
    };
    for (const IntersectCase& c : cases) {
        SpkiNode* a = Parse(c.a);
        SpkiNode* b = Parse(c.b);
        SpkiNode* result = Keep(IntersectLists(&context_, a, b));
        std::string expected = *c.result ? Canon(c.result) : "";
        EXPECT_EQ(expected, Print(result)) << c.a << " and " << c.b;
        // The inputs are left as they were.
        EXPECT_EQ(Canon(c.a), Print(a));
        EXPECT_EQ(Canon(c.b), Print(b));
    }
}

// With 20000 elements per list, code that recursed once per element would go that many calls deep,
// both while intersecting and while releasing.
TEST_F(TagTest, LongListsIntersectAndRelease) {
    std::string a = "(tag", b = "(tag";
    for (int i = 0; i < 20000; ++i) {
        a += " a" + std::to_string(i);
        b += " a" + std::to_string(i);
    }
    // The tails differ on purpose, so the end of the long lists still has work to do: the set x y
    // meets x and leaves x, and z exists only in the second list and is carried over.
    a += " (* set x y))";
    b += " x z)";
    SpkiNode* result = Keep(IntersectLists(&context_, Parse(a), Parse(b)));
    // The expected text is the first list with its closing set cut off and the tail x z put in its
    // place; the 20000 equal atoms before it stay in order.
    std::string expected = a.substr(0, a.size() - std::string(" (* set x y))").size()) + " x z)";
    EXPECT_EQ(Canon(expected), Print(result));
}

// The strings are built by hand on the stack, so this test needs neither a context nor the parser.
TEST(OrderedValues, CompareOrdered) {
    // The order is that of a relative to b and depends on the type: 10 is above 9 as a number, and
    // -3 is above -12. Binary values ignore leading zero bytes, so 01 equals 00 01. Alpha compares
    // bytes from the left and not lengths first, which puts b above ab. A date that stops early
    // sorts before a longer one that continues it. A keyword that names no ordered type, such as
    // kKwPrefix, gives kBytesUnknown even for equal strings.
    struct Case {
        const char* a;
        const char* b;
        std::int32_t type;
        int order;
    } cases[] = {
        {"-5", "3", kKwNumeric, kBytesLess},      {"-0", "0", kKwNumeric, kBytesLess},
        {"-3", "-12", kKwNumeric, kBytesGreater}, {"+4", "4", kKwNumeric, kBytesEqual},
        {"10", "9", kKwNumeric, kBytesGreater},   {"\x01", "\x00\x01", kKwBinary, kBytesEqual},
        {"b", "ab", kKwAlpha, kBytesGreater},     {"2024-01", "2024-01-01", kKwDate, kBytesLess},
        {"a", "a", kKwPrefix, kBytesUnknown},
    };
    for (const Case& c : cases) {
        std::string a = c.a, b = c.b;
        // Building b from a plain C string stops at its leading zero byte and leaves it empty, so
        // the binary case sets both bytes with an explicit length.
        if (c.type == kKwBinary) b = std::string("\x00\x01", 2);
        // The last two values are the byte count and a pointer into a, so a must stay alive and
        // unchanged while x is in use. Taking the count from the string keeps zero bytes inside
        // it.
        SpkiString x{1,
                     0,
                     -1,
                     0,
                     nullptr,
                     static_cast<std::int32_t>(a.size()),
                     reinterpret_cast<const std::uint8_t*>(a.data())};
        SpkiString y{1,
                     0,
                     -1,
                     0,
                     nullptr,
                     static_cast<std::int32_t>(b.size()),
                     reinterpret_cast<const std::uint8_t*>(b.data())};
        EXPECT_EQ(c.order, CompareOrdered(&x, &y, c.type)) << c.a << " vs " << c.b;
    }
}

// IsDate's calendar check against the leap-year rule written out, for
// every year the four digits hold, every month and the days near its end.
TEST(OrderedValues, DatesAreCalendarDatesInEveryYear) {
    auto leap = [](int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); };
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    char text[16];
    for (int year = 0; year <= 9999; ++year) {
        for (int month = 1; month <= 12; ++month) {
            const int last = kDays[month - 1] + (month == 2 && leap(year) ? 1 : 0);
            for (int day : {0, 1, 28, 29, 30, 31, 32, 99}) {
                std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
                SpkiString date{
                    1, 0, -1, 0, nullptr, 10, reinterpret_cast<const std::uint8_t*>(text)};
                ASSERT_EQ(IsDate(&date), day >= 1 && day <= last) << text;
            }
        }
    }
}

}  // namespace
}  // namespace vesk2::engine::tests
