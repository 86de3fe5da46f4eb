// Comparison and intersection of tags, their elements and ordered values.
#include "engine/tags.h"

#include "engine/keywords.h"
#include "engine/ordered.h"
#include "engine_fixture.h"

namespace KvVesk2::Engine::Testing {
namespace {

using TagTest = EngineTest;

struct RelationCase {
    const char* a;
    const char* b;
    int relation;
};

TEST_F(TagTest, CompareElements) {
    const RelationCase cases[] = {
        // atoms, hints, keyword heads
        {"a", "a", 0},
        {"a", "b", 3},
        {"[h]a", "a", 3},
        {"(read)", "(write)", 3},
        // all
        {"a", "(*)", 1},
        {"(*)", "(*)", 0},
        {"(*)", "(file a)", 2},
        // sets
        {"a", "(* set a b)", 1},
        {"c", "(* set a b)", 3},
        {"(* set a b)", "a", 2},
        {"(* set a b)", "(* set a b)", 4},
        {"a", "(* set)", 3},
        {"(file a)", "(* set (file) b)", 1},
        {"(* set a xyz)", "(* prefix xy)", 4},
        {"(* set a b)", "(* prefix xy)", 3},
        // prefixes
        {"ab", "(* prefix ab)", 1},
        {"abc", "(* prefix ab)", 1},
        {"a", "(* prefix ab)", 3},
        {"[h]abc", "(* prefix ab)", 3},
        {"[h]abc", "(* prefix [h]ab)", 1},
        {"(* prefix ab)", "abz", 2},
        {"(* prefix abc)", "(* prefix ab)", 1},
        {"(* prefix ab)", "(* prefix abc)", 2},
        {"(* prefix ab)", "(* prefix b)", 3},
        {"(* prefix ab)", "(* range alpha (ge a) (l b))", 1},
        {"(* range alpha (ge a) (l b))", "(* prefix ab)", 2},
        {"(* prefix ab)", "(* range alpha (ge abb))", 4},
        {"(* prefix ab)", "(* range numeric (ge 1))", 3},
        {"(* prefix ab)", "(* range numeric)", 3},
        {"(* prefix #ffff)", "(* range alpha (ge #ff))", 1},
        {"(* prefix #ffff)", "(* range alpha (l #ff))", 3},
        {"(* prefix #61ff)", "(* range alpha (l c))", 1},
        {"(* prefix #61ff)", "(* range alpha (l #61ffff))", 4},
        {"(* set (* prefix a))", "(* prefix abc)", 4},
        {"(* prefix abc)", "(* set (* prefix a))", 4},
        // numeric ranges
        {"10", "(* range numeric (ge 9))", 1},
        {"010", "(* range numeric (ge 9))", 3},
        {"010", "(* range numeric)", 3},
        {"0", "(* range numeric)", 1},
        {"-5", "(* range numeric (l 3))", 1},
        {"-0", "(* range numeric (l 0))", 1},
        {"0", "(* range numeric (l 0))", 3},
        {"-12", "(* range numeric (l -3))", 1},
        {"-2", "(* range numeric (l -3))", 3},
        {"+7", "(* range numeric (g 6) (le 7))", 1},
        {"-", "(* range numeric (l 0))", 1},
        {"[h]5", "(* range numeric)", 3},
        {"5", "(* range numeric (ge [h]1))", 3},
        {"(* range numeric (ge 9))", "10", 2},
        // binary and alpha ranges
        {"#0005", "(* range binary (ge #04) (le #05))", 1},
        {"#06", "(* range binary (ge #04) (le #05))", 3},
        {"b", "(* range alpha (g a) (l c))", 1},
        {"c", "(* range alpha (g a) (l c))", 3},
        {"a", "(* range bogus)", 3},
        {"a", "(* range alpha (ge))", 3},
        // dates
        {"2024-02-29", "(* range date (ge 2024-01-01))", 1},
        {"2023-02-29", "(* range date (ge 2023-01-01))", 3},
        {"2000-02-29", "(* range date)", 1},
        {"1900-02-29", "(* range date)", 3},
        {"2024-04-31", "(* range date)", 3},
        {"2024-12-31", "(* range date)", 1},
        {"2024-07", "(* range date)", 1},
        {"2024", "(* range date)", 1},
        {"202", "(* range date)", 3},
        {"2024-", "(* range date)", 3},
        {"2024-13", "(* range date)", 3},
        {"2024-01-01_23:59:59", "(* range date)", 1},
        {"2024-01-01_24:00:00", "(* range date)", 3},
        {"2024-01-01_12:00:60", "(* range date)", 3},
        {"2024-01-01T12", "(* range date)", 3},
        // times
        {"23:59:59", "(* range time)", 1},
        {"24:00", "(* range time)", 3},
        {"12", "(* range time)", 1},
        {"12:6", "(* range time)", 3},
        {"12:60", "(* range time)", 3},
        {"08:30", "(* range time (ge 08:00) (l 09))", 1},
        // ranges against ranges
        {"(* range numeric (ge 1) (le 5))", "(* range numeric (ge 0))", 1},
        {"(* range numeric (ge 0))", "(* range numeric (ge 1) (le 5))", 2},
        {"(* range numeric (ge 1))", "(* range numeric (le 5))", 4},
        {"(* range numeric (ge 5))", "(* range numeric (le 5))", 4},
        {"(* range numeric (g 5))", "(* range numeric (le 5))", 3},
        {"(* range numeric (ge 6))", "(* range numeric (le 5))", 3},
        {"(* range numeric (ge 1))", "(* range alpha (ge 1))", 3},
        {"(* range numeric)", "(* range alpha)", 3},
        {"(* range numeric)", "(* range numeric)", 0},
        {"(* range bogus)", "(* range bogus)", 3},
        // plain lists
        {"(file a)", "(file)", 1},
        {"(file)", "(file a)", 2},
        {"(file a)", "(file b)", 3},
        {"(file a)", "(file a)", 0},
        {"(file (* set a b))", "(file a)", 2},
        {"(file a b)", "(file (* set a b) b)", 1},
        {"(file a (x))", "(file (*))", 1},
        {"(file a)", "(file (* set a b) c)", 4},
        {"(* other)", "(* other)", 0},
        {"(* other)", "(*)", 1},
    };
    for (const RelationCase& c : cases) {
        EXPECT_EQ(c.relation, CompareElements(&context_, Element(c.a), Element(c.b)))
            << c.a << " vs " << c.b;
    }
    SpkiNode* same = Element("(file a)");
    EXPECT_EQ(0, CompareElements(&context_, same, same));
    EXPECT_EQ(3, CompareElements(&context_, same, nullptr));
}

TEST_F(TagTest, CompareTags) {
    const RelationCase cases[] = {
        {"(tag (*))", "(tag (read a))", 2},
        {"(tag (read a))", "(tag (*))", 1},
        {"(tag (read a))", "(tag (read a))", 0},
        {"(tag (read a) x)", "(tag (read a))", 1},
        {"(tag (read a))", "(tag (read (* set a b)))", 1},
        {"(tag (read a))", "(tag (read (* set a b)) y)", 4},
        {"(tag (read a))", "(tag (write a))", 3},
        {"(tag (read a) x)", "(tag (read) x y)", 4},
    };
    for (const RelationCase& c : cases) {
        EXPECT_EQ(c.relation, CompareLists(&context_, Parse(c.a), Parse(c.b)))
            << c.a << " vs " << c.b;
    }
}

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

TEST_F(TagTest, LongListsIntersectAndRelease) {
    std::string a = "(tag", b = "(tag";
    for (int i = 0; i < 20000; ++i) {
        a += " a" + std::to_string(i);
        b += " a" + std::to_string(i);
    }
    a += " (* set x y))";
    b += " x z)";
    SpkiNode* result = Keep(IntersectLists(&context_, Parse(a), Parse(b)));
    std::string expected = a.substr(0, a.size() - std::string(" (* set x y))").size()) + " x z)";
    EXPECT_EQ(Canon(expected), Print(result));
}

TEST(OrderedValues, CompareOrdered) {
    struct Case {
        const char* a;
        const char* b;
        std::int32_t type;
        int order;
    } cases[] = {
        {"-5", "3", kKwNumeric, 1},   {"-0", "0", kKwNumeric, 1},
        {"-3", "-12", kKwNumeric, 2}, {"+4", "4", kKwNumeric, 0},
        {"10", "9", kKwNumeric, 2},   {"\x01", "\x00\x01", kKwBinary, 0},
        {"b", "ab", kKwAlpha, 2},     {"2024-01", "2024-01-01", kKwDate, 1},
        {"a", "a", kKwPrefix, 3},
    };
    for (const Case& c : cases) {
        std::string a = c.a, b = c.b;
        if (c.type == kKwBinary) b = std::string("\x00\x01", 2);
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

}  // namespace
}  // namespace KvVesk2::Engine::Testing
